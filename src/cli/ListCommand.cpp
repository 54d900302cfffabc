// tessarin-cli list: the category codes, base-document ids and record ids the other commands take.
#include "catalogue/BaseDocumentStore.h"
#include "catalogue/CategoryStore.h"
#include "catalogue/FieldStore.h"
#include "cli/Commands.h"
#include "cli/DataDirCommand.h"
#include "common/Namespaces.h"
#include "records/RecordCommands.h"
#include "storage/TDM.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace tess::cli {

namespace {

const char kListHelp[] = R"(Usage: tessarin-cli list --data-dir DIR [--category CODE]

Without --category, prints the category tree: one category per line, its code and its name,
indented by level. With --category, prints that category's base documents (id, type, title, and
whether a production run chooses it by default) and its records (id, then the values of its key
fields: the sort fields of the record list, else its first three short fields), one per line,
separated by tabs. DIR is the database directory holding ZYDB.db (or a data directory with such
a DB/ inside). Nothing is written.

Exit status: 0 when the list was printed, 1 when the data directory cannot be read or there is
no such category, 2 for wrong usage.
)";

// Fields shown beside each record: those the record list sorts by, else the first few that hold
// short values.
constexpr int kKeyFieldCount = 3;
// Records read per statement.
constexpr int kRowsPerStatement = 500;

// Chooses the fields shown beside each record: every field with a sort setting, in the order
// given. When no field has one, it takes the first kKeyFieldCount fields that are neither long
// text nor picture. For example, fields [long text, a, picture, b, c, d] with no sort field give
// [a, b, c]. A category with fewer short fields gives fewer keys, and an empty result leaves only
// the id column.
QList<FieldDefinition> keyFields(const QList<FieldDefinition>& fields) {
    QList<FieldDefinition> keys;
    for (const FieldDefinition& f : fields)
        if (f.IsSortField != kSortNone)
            keys << f;
    if (keys.isEmpty()) {
        for (const FieldDefinition& f : fields) {
            if (f.PropertyType == kTypeLongText || f.PropertyType == kTypePicture)
                continue;
            keys << f;
            if (keys.size() == kKeyFieldCount)
                break;
        }
    }
    return keys;
}

// A value on one line of the list.
QString oneLine(QString text) {
    // The "\r\n" pair is replaced first so that a Windows line break becomes one space, not two.
    // Tabs become spaces as well, because a tab separates the columns of a line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    return text;
}

class ListCommand : public DataDirCommand {
public:
    ListCommand() : DataDirCommand("list", kListHelp, {{"data-dir"}, {"category"}}, Access::Read) {}

protected:
    std::optional<int> checkUsage() override {
        if (const auto status = refuseExtraArguments())
            return status;
        return requireOptions({"data-dir"});
    }

    int runOn() override { return has("category") ? listCategory(value("category")) : listTree(); }

private:
    // Turns the flat category rows into a parent-to-children map, then prints the tree depth-first
    // from the empty parent. Siblings keep the order ReadAll returned them in.
    int listTree() {
        const QList<CategoryRow> rows = CategoryStore(dm()).ReadAll();
        QHash<QString, QList<const CategoryRow*>> children;
        QSet<QString> codes;
        for (const CategoryRow& row : rows)
            codes.insert(row.TypeCode);
        for (const CategoryRow& row : rows) // a parent that is gone leaves its children at the top
            children[codes.contains(row.ParTypeCode) ? row.ParTypeCode : QString()].append(&row);
        // With no categories at all, this line is the only output and the status is still kOk.
        if (rows.isEmpty())
            Out(QStringLiteral(u"没有分类"));
        const std::function<void(const QString&, int)> print = [&](const QString& parent, int depth) {
            for (const CategoryRow* row : children.value(parent)) {
                // A row listed as its own child is skipped, so it is not printed beneath itself.
                if (row->TypeCode == parent)
                    continue;
                // Each level indents by two spaces: a category at depth 2 gets four spaces, then
                // its code, a tab and its name on one line.
                Out(QString(depth * 2, u' ') + row->TypeCode + u'\t' + oneLine(row->TypeName));
                if (depth < 8) // codes are at most four levels deep; a loop in the table ends here
                    print(row->TypeCode, depth + 1);
            }
        };
        print(QString(), 0);
        return kOk;
    }

    // Prints three sections: the category heading, its base documents, then its records. An
    // unknown code makes categoryName yield nothing, and the command fails before printing
    // anything.
    int listCategory(const QString& code) {
        const auto name = categoryName(code);
        if (!name)
            return kFailed;
        Out(QStringLiteral(u"分类：%1\t%2").arg(code, oneLine(*name)));

        // DefaultSelect == 0 is printed as chosen by default. This is the same test produce uses
        // for "--documents default".
        Out(QStringLiteral(u"底版（编号\t类型\t名称\t默认生成）："));
        for (const BaseDocument& d : BaseDocumentStore(dm(), dbPath()).Load(code, true))
            Out(QStringLiteral("%1\t%2\t%3\t%4")
                    .arg(d.ID)
                    .arg(DocTypeLabel(d.DocType), oneLine(d.DocTitle),
                         d.DefaultSelect == 0 ? QStringLiteral(u"是") : QStringLiteral(u"否")));

        // Each key field adds its data column and a long-text flag to the query, in the same order
        // as the header. The rows read below rely on that order.
        const QList<FieldDefinition> keys = keyFields(FieldStore(dm()).Load(code));
        RecordListQuery query;
        query.TypeCode = code;
        QStringList header{QStringLiteral(u"编号")};
        for (const FieldDefinition& f : keys) {
            query.Columns << f.DataFieldA;
            query.LongText << (f.PropertyType == kTypeLongText);
            header << oneLine(f.PropertyName);
        }
        Out(QStringLiteral(u"记录（%1）：").arg(header.join(u'\t')));
        // Without sort keys the list is newest first; the command goes oldest first.
        std::vector<qint64> ids = ReadRecordListIds(dm().db(), query);
        // Reversing the ids also reverses the printed order when the list does have sort keys.
        std::reverse(ids.begin(), ids.end());
        // Ids are bound in batches of at most kRowsPerStatement parameters per statement. For
        // example, 1203 ids give statements for 500, 500 and 203 ids.
        for (size_t start = 0; start < ids.size(); start += kRowsPerStatement) {
            const int count = int(std::min<size_t>(kRowsPerStatement, ids.size() - start));
            Statement st = PrepareRecordListRows(dm().db(), query, count);
            for (int i = 0; i < count; ++i)
                st.bind(i + 1, ids[start + size_t(i)]);
            // Lines are keyed by id and printed in the order of ids, not in the order the
            // statement yields its rows. An id for which the statement returns no row prints as an
            // empty line.
            QHash<qint64, QString> lines;
            while (st.step()) {
                // Column 0 of a row is the record id; the key values start at column 2, so column
                // 1 is never printed.
                QStringList cells{QString::number(st.integer(0))};
                for (int c = 0; c < keys.size(); ++c)
                    cells << oneLine(st.text(c + 2));
                lines.insert(st.integer(0), cells.join(u'\t'));
            }
            for (int i = 0; i < count; ++i)
                Out(lines.value(ids[start + size_t(i)]));
        }
        return kOk;
    }
};

} // namespace

// The factory that main's command table calls for "list".
std::unique_ptr<Command> MakeListCommand() {
    return std::make_unique<ListCommand>();
}

} // namespace tess::cli
