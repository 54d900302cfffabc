// tessarin-cli import: the rows of a worksheet as records of a category, as the import window does.
#include "cli/Commands.h"
#include "cli/DataDirCommand.h"
#include "common/Namespaces.h"
#include "import/ExcelImport.h"
#include "import/TXLSXReader.h"
#include "import/TXLSXWorksheet.h"

#include <algorithm>

namespace tess::cli {

namespace {

// This usage text is printed for the import command. Its exit statuses match runOn(): 0 after Run
// returns, even when formula failures were printed, and 1 on a refusal.
const char kImportHelp[] =
    R"(Usage: tessarin-cli import --data-dir DIR --category CODE --xlsx FILE [--sheet NAME|N]
                          [--key FIELD [--update]]

Imports the rows of a worksheet as records of the category CODE, as the import window does:
row 1 holds the headers, and each column whose header equals a field name (spaces and the
characters a file name cannot hold left out) fills that field; every further row with a value
in such a column becomes a record, with default values, calculated fields and bill numbers like
a new record of the record editor. The import is written completely or not at all. DIR is the
database directory holding ZYDB.db (or a data directory with such a DB/ inside).
  --sheet   the worksheet by name, or by its position from 1 (the default: the first sheet)
  --key     a field whose value identifies a record: a row whose key is already stored is
            skipped, and a row without a key is skipped
  --update  with --key: a row whose key is stored updates those records instead (locked
            records are never changed)
With --key, a further sheet named as a detail table of the category ("货物") brings lines: its
row 1 holds the key field and the table's columns, and each further row becomes a line of the
record with that key, in sheet order, replacing that record's lines of the table (a new record's,
or with --update an existing one's). A lines row whose key names no record, a value its column
cannot take or a header naming no column refuses the import. Without --key such sheets are not
imported, and the summary says so.
Prints the summary ("导入完成：新增 N 条，…") on stdout and each formula failure on stderr.

Exit status: 0 when the rows were imported, 1 when the import was refused (the reason is
printed on stderr; nothing was written), 2 for wrong usage.
)";

// The worksheet --sheet names: by name first (a sheet may be called "2"), else by its position
// from 1; the first sheet without --sheet. nullptr when there is no such sheet.
const TXLSXWorksheet* chosenSheet(const TXLSXReader& reader, const QString& spec) {
    // A null spec means --sheet was not given, because runOn() then passes QString(); the first
    // sheet is taken.
    if (spec.isNull())
        return reader.GetSheet(0);
    // Names are tried first, so a sheet called "2" wins over the second sheet.
    for (int i = 0; i < reader.GetSheetCount(); ++i)
        if (reader.GetSheet(i)->FName == spec)
            return reader.GetSheet(i);
    bool ok = false;
    const int position = spec.toInt(&ok);
    // Positions count from 1: "3" gives GetSheet(2). Zero, a negative number or a non-number gives
    // nullptr.
    return ok && position >= 1 ? reader.GetSheet(position - 1) : nullptr;
}

class ImportCommand : public DataDirCommand {
public:
    // Write access keeps the directory locked against other programs for the whole import.
    ImportCommand()
        : DataDirCommand("import", kImportHelp,
                         {{"data-dir"}, {"category"}, {"xlsx"}, {"sheet"}, {"key"}, Flag("update")},
                         Access::Write) {}

protected:
    std::optional<int> checkUsage() override {
        // These checks run before the directory is opened, so usage errors end with status 2
        // without locking or opening anything.
        if (const auto status = refuseExtraArguments())
            return status;
        if (const auto status = requireOptions({"data-dir", "category", "xlsx"}))
            return status;
        // --update needs a non-empty --key, since updating matches stored records by that key.
        if (has("update") && value("key").isEmpty())
            return usageError(QStringLiteral(u"--update 需要 --key"));
        return std::nullopt;
    }

    int runOn() override {
        const QString category = value("category");
        const QString workbook = value("xlsx");
        if (!CheckInputFile(workbook))
            return kFailed;
        TXLSXReader reader;
        // A workbook that fails to load is reported as having no worksheets.
        if (!reader.LoadFromFile(workbook)) {
            Err(QStringLiteral(u"工作簿中没有工作表：") + workbook);
            return kFailed;
        }
        const TXLSXWorksheet* sheet = chosenSheet(reader, has("sheet") ? value("sheet") : QString());
        if (!sheet) {
            // The error lists every sheet name so the user can correct --sheet.
            QStringList names;
            for (int i = 0; i < reader.GetSheetCount(); ++i)
                names.append(reader.GetSheet(i)->FName);
            Err(QStringLiteral(u"工作簿中没有工作表“%1”（有：%2）")
                    .arg(value("sheet"), names.join(QStringLiteral(u"、"))));
            return kFailed;
        }
        // categoryName() prints the error itself when the code names no category.
        if (!categoryName(category))
            return kFailed;
        ExcelImport import(dm(), dbPath(), category);
        ExcelImport::Options options;
        options.keyField = value("key");
        options.overwrite = has("update");
        // An unknown key field is refused before Run starts, so nothing is written.
        if (!options.keyField.isEmpty() &&
            std::none_of(import.Fields().begin(), import.Fields().end(),
                         [&](const RecordField& f) { return f.PropertyName == options.keyField; })) {
            Err(QStringLiteral(u"分类 %1 没有指标“%2”").arg(category, options.keyField));
            return kFailed;
        }
        // Columns are matched to fields by header through AutoMapping. Formula failures come back
        // in the summary and are printed, but they do not change the exit status of 0.
        const ExcelImport::Summary summary = import.Run(reader, *sheet, import.AutoMapping(*sheet), options);
        for (const QString& failure : summary.formulaErrors)
            Err(failure);
        Out(ExcelImport::SummaryText(summary));
        return kOk;
    }
};

} // namespace

std::unique_ptr<Command> MakeImportCommand() {
    return std::make_unique<ImportCommand>();
}

} // namespace tess::cli
