// tessarin-cli check: the base documents of a category against its fields, as "检查底版" does.
#include "cli/Commands.h"
#include "cli/DataDirCommand.h"
#include "produce/BaseDocumentCheck.h"

namespace {

const char kHelp[] =
    R"(Usage: tessarin-cli check --data-dir DIR --category CODE

Checks every base document of the category against its fields, as "检查底版" does: placeholders
that name no field (with the closest field name), placeholders filling never reaches (in
footnotes, comments, charts, drawings, field codes, formulas), base documents that cannot be
read, and the fields no base document uses. The report goes to stdout; the exit status is 0
when every base document is readable and free of unknown and unreachable placeholders (unused
fields alone do not count), else 1.
)";

class CheckCommand : public DataDirCommand {
public:
    CheckCommand() : DataDirCommand("check", kHelp, {{"data-dir"}, {"category"}}, Access::Read) {}

protected:
    std::optional<int> checkUsage() override {
        if (const auto status = refuseExtraArguments())
            return status;
        return requireOptions({"data-dir", "category"});
    }

    int runOn() override {
        const QString category = value("category");
        if (!categoryName(category))
            return kFailed;
        const CategoryCheck check = CheckCategory(dm(), dbPath(), category);
        Out(CategoryCheckText(check));
        return check.clean() ? kOk : kFailed;
    }
};

} // namespace

std::unique_ptr<Command> MakeCheckCommand() {
    return std::make_unique<CheckCommand>();
}
