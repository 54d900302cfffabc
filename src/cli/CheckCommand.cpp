// tessarin-cli check: the base documents of a category against its fields, as "检查底版" does,
// or its records, as the production window audits them before a run.
#include "cli/Commands.h"
#include "cli/DataDirCommand.h"
#include "common/Namespaces.h"
#include "produce/BaseDocumentCheck.h"
#include "records/RecordAudit.h"

namespace tess::cli {

namespace {

// Printed for -h/--help and with each usage error.
const char kCheckHelp[] =
    R"(Usage: tessarin-cli check --data-dir DIR --category CODE
       tessarin-cli check --data-dir DIR --category CODE --records all|ID,ID,... [--recompute]

Checks every base document of the category against its fields and detail tables, as "检查底版"
does: placeholders that name no field and no detail column ("[<表.列>]", "[<表.序号>]"; with the
closest name), placeholders filling never reaches (in footnotes, comments, charts, drawings,
field codes, formulas), detail placeholders whose row cannot be repeated per line (in a Word
document outside a table row; a row holding placeholders of two tables), base documents that
cannot be read, fields named like a detail column (the field fills such a placeholder), and the
fields and detail columns no base document uses. The report goes to stdout; the exit status is
0 when every base document is readable and free of unknown, unreachable and misplaced
placeholders (unused fields and columns and clashing names alone do not count), else 1.

With --records, checks the records instead, as the production window does before a run: every
computed field (capital and English amounts, Chinese dates, values from identity numbers, cut
texts, arithmetic) is recomputed from its sources and compared with the stored value, and the
values of fields with a check (身份证号, 统一社会信用代码, 银行卡号, ...) are checked. Each finding
goes to stdout on a line of its own, then the count; formula failures go to stderr.
--recompute stores the recomputed values (locked records are left as they are). The exit status
is 0 when nothing is left to report, else 1.
)";

class CheckCommand : public DataDirCommand {
public:
    // --recompute is a flag and the other three take values; access starts as read and is raised
    // in checkUsage.
    CheckCommand()
        : DataDirCommand("check", kCheckHelp, {{"data-dir"}, {"category"}, {"records"}, Flag("recompute")},
                         Access::Read) {}

protected:
    std::optional<int> checkUsage() override {
        if (const auto status = refuseExtraArguments())
            return status;
        if (const auto status = requireOptions({"data-dir", "category"}))
            return status;
        // The checks run in a fixed order: extra arguments, the two required options, a lone
        // --recompute, then the record list. The first problem found is the one reported.
        if (has("recompute") && !has("records"))
            return usageError(QStringLiteral(u"--recompute 只能与 --records 一起使用"));
        // The id list is parsed here, so a bad id is a usage error with status 2 before runOn:
        // "--records 3,x" reports x. With "all", m_recordIds stays empty and checkRecords asks for
        // every record.
        if (has("records") && value("records") != QStringLiteral("all")) {
            QString bad;
            const auto ids = IdList(value("records"), &bad);
            if (!ids)
                return usageError(QStringLiteral(u"不是记录编号：") + bad);
            m_recordIds = *ids;
        }
        // Only --recompute, which stores values, asks for write access.
        if (has("recompute"))
            setAccess(Access::Write);
        return std::nullopt;
    }

    int runOn() override {
        const QString category = value("category");
        // When categoryName gives nothing for the code, the command ends with kFailed.
        if (!categoryName(category))
            return kFailed;
        if (has("records"))
            return checkRecords(category);
        // Without --records, the category's base documents are checked and the exit status follows
        // check.clean().
        const CategoryCheck check = CheckCategory(dm(), dbPath(), category);
        Out(CategoryCheckText(check));
        return check.clean() ? kOk : kFailed;
    }

private:
    int checkRecords(const QString& category) {
        const bool all = value("records") == QStringLiteral("all");
        // A null list asks for every record of the category; when the ids cannot be resolved the
        // command ends with kFailed.
        const auto ids = chosenRecords(category, all ? nullptr : &m_recordIds);
        if (!ids)
            return kFailed;
        RecordAudit audit(dm(), dbPath());
        AuditResult result = audit.Run(category, *ids);
        // Formula failures go to stderr and do not stop the report.
        for (const QString& failure : result.formulaErrors)
            Err(failure);
        // The detailed report appears only when there are findings; the summary line always does.
        if (!result.clean())
            Out(result.Report(int(result.findings.size())));
        Out(result.Summary());
        // Saving happens only when asked and only when some value can be recomputed.
        if (has("recompute") && result.recomputable() > 0) {
            const int changed = audit.SaveRecomputed(category, result);
            Out(QStringLiteral(u"已重新计算并保存 %1 条记录").arg(changed));
            // The differences on unlocked records were just stored, so they leave the findings
            // before the final clean() check. Locked-record differences and all other findings
            // stay: 3 differences, 1 of them locked, plus 1 failed value check leave 2 findings.
            result.findings.removeIf(
                [](const AuditFinding& f) { return f.kind == AuditFinding::Difference && !f.Locked; });
        }
        return result.clean() ? kOk : kFailed;
    }

    QList<qint64> m_recordIds;
};

} // namespace

std::unique_ptr<Command> MakeCheckCommand() {
    return std::make_unique<CheckCommand>();
}

} // namespace tess::cli
