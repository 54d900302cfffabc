// tessarin-cli placeholders: the placeholder names a template holds.
#include "cli/Command.h"
#include "cli/Commands.h"
#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/DocumentFiller.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

namespace tess::cli {

namespace {

const char kPlaceholdersHelp[] = R"(Usage: tessarin-cli placeholders TEMPLATE

Prints the field names of the placeholders "[<name>]" that a DOCX or XLSX template holds,
one per line in order of first appearance: body, tables, text boxes, headers and footers of a
DOCX (placeholders split over runs are repaired first), shared strings and cells of an XLSX.
)";

class PlaceholdersCommand : public Command {
public:
    PlaceholdersCommand() : Command("placeholders", kPlaceholdersHelp, {}) {}

protected:
    // Takes exactly one template. The package kind is decided by which part it contains, with
    // word/document.xml tested first, so a package holding both parts is read as a DOCX.
    int execute() override {
        if (positional().size() != 1)
            return usageError(QStringLiteral(u"placeholders 需要且只需要一个模板文件"));
        const QString templ = positional().first();
        if (!CheckInputFile(templ))
            return kFailed;
        // A DocumentError thrown while opening or reading the package ends in the catch below. Its
        // message is printed after the Chinese "cannot open file" prefix, and the status is
        // kFailed.
        try {
            DocumentFiller filler;
            const auto package = filler.Template(templ);
            QStringList names;
            if (package->find("word/document.xml")) {
                TDocXProcessor p;
                p.OpenDocX(package, templ);
                names = p.PlaceholderNames();
            } else if (package->find("xl/workbook.xml")) {
                TXLSXProcessor p;
                p.OpenXLSX(package, templ);
                names = p.PlaceholderNames();
            } else {
                // Neither a Word document nor a workbook: saying nothing would read as "no fields".
                Err(QStringLiteral(u"无法打开文件: 缺少 word/document.xml 或 xl/workbook.xml"));
                return kFailed;
            }
            // The names are printed one per line, in the order the processor returned them; a
            // template without placeholders prints nothing and still returns kOk.
            for (const QString& n : names)
                Out(n);
            return kOk;
        } catch (const DocumentError& e) {
            Err(QStringLiteral(u"无法打开文件: ") + e.message());
            return kFailed;
        }
    }
};

} // namespace

// The factory that main's command table calls for "placeholders".
std::unique_ptr<Command> MakePlaceholdersCommand() {
    return std::make_unique<PlaceholdersCommand>();
}

} // namespace tess::cli
