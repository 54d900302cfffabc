#pragma once

#include "common/Namespaces.h"
#include "produce/Placeholders.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

namespace tess::ooxml {
class OoxmlPackage;
} // namespace tess::ooxml

namespace tess::produce {

// The repeating lines of a record as a document is filled with them. A base document refers to
// a column of a detail table as "[<" + table + "." + column + ">]" and to the line's number
// (from 1) as "[<" + table + ".序号>]"; a row (a Word table row, a worksheet row) holding such
// placeholders of one table is repeated once per line. Repeating a row renames the detail
// placeholders of its copy n to LinePlaceholder(table, column, n), so that the lines are then
// filled as ordinary search texts (LinePairs), on the processors' path and on the compiled one
// alike.

// The pseudo-column of the line number.
QString LineNumberColumn(); // "序号"

// One detail table of one record.
struct DetailFill {
    QString table;                      // the table's name
    QStringList columns;                // column names in order
    std::vector<PlaceholderKind> kinds; // per column; number and date columns fill workbook cells typed
    QList<QStringList> lines;           // each line's values in column order
    // The money unit of amounts written in capitals ("[<货物.金额:大写>]"); empty: the session's.
    QString moneyUnit;
};
using DetailFills = std::vector<DetailFill>;

// How the rows of a base document are repeated: the tables with their columns and the number of
// lines each. A detail placeholder whose name is also a field's name stays the field's.
struct DetailShape {
    struct Table {
        QString name;
        QStringList columns; // the line number column is implied
        int lines = 0;
        bool operator==(const Table&) const = default;
    };
    std::vector<Table> tables;
    QSet<QString> fieldNames; // "表.列" names that are fields
    bool operator==(const DetailShape&) const = default;
    bool empty() const { return tables.empty(); }
};

// The shape of these tables; fieldNames are the names of the category's fields.
DetailShape ShapeOf(const DetailFills& details, const QSet<QString>& fieldNames);

// The search text of a detail column's value on line `line` (from 1) once its row is repeated.
// It holds a private-use character, so no base document holds it by itself.
QString LinePlaceholder(const QString& table, const QString& column, int line);
// That private-use character (U+E000) in UTF-8, after which a renamed placeholder carries its line.
inline const std::string kLineMarkU8 = "\xEE\x80\x80";

// Nodes repeated rows or sections may add to a part, all copies together: about the markup a
// package may hold, so that a record with a great many lines fails with a message instead of
// filling memory.
inline constexpr qint64 kMaxAddedNodes = 2'000'000;

// If name is the name of a detail placeholder of a table of shape ("表.列" or "表.序号",
// unless a field is so named, or either of them with a form the program knows, "表.列:大写"):
// that table's index in shape.tables, else -1. column receives the column's name, format the
// form (empty without one).
int DetailPlaceholderTable(const DetailShape& shape, const QString& name, QString* column = nullptr,
                           QString* format = nullptr);

// Whether name gives a column of a table of shape and a form the program does not know
// ("货物.金额:##x"), for the check; format receives the form.
bool HasUnknownLineFormat(const DetailShape& shape, const QString& name, QString* format);

// A detail column written in another form where a base document asks for it: "[<货物.金额:大写>]"
// (the forms of "[<field:form>]", see FormattedPlaceholders.h). Each line's copy is renamed as
// the plain detail placeholders are, and filled with the line's value in that form.
struct LineForm {
    QString name;   // as written between the markers: "货物.金额:#,##0.00"
    QString table;  // "货物"
    QString column; // "金额", or the line number column
    QString format; // "#,##0.00"
    bool operator==(const LineForm&) const = default;
};
// The forms on detail columns among names (a template's placeholder names), each once, in order.
std::vector<LineForm> LineFormsIn(const QStringList& names, const DetailShape& shape);

// The value of line `line` (from 0) of detail in a form: its column's value (the line number for
// the line number column) written in the form, or as stored when the form does not fit it (fits
// is then false). An empty value stays empty.
QString LineFormValue(const DetailFill& detail, qsizetype line, const QString& column, const QString& format,
                      bool* fits = nullptr);

// The search text of a detail placeholder (a form's too) renamed for line `line`: the line mark
// and number just before the closing marker ("[<货物.金额:大写" U+E000 "2>]").
QString LineSearchText(const QString& name, int line);

// The pairs (and kinds) the repeated rows are filled with: LinePlaceholder(table, column, n) ->
// the line's value (an empty value as " ", as for fields), and for the line number column the
// number n (a number); then, per line, the forms of its table (LineSearchText -> LineFormValue,
// as text). Appended to pairs and kinds.
void AppendLinePairs(const DetailFills& details, ReplacementList& pairs, PlaceholderKinds& kinds,
                     const std::vector<LineForm>& forms = {});

// The parts of a package with its detail rows repeated for shape: every row holding detail
// placeholders of one table is repeated once per line of that table (no line: the row goes) and
// the placeholders of copy n renamed to LinePlaceholder(…, n). Returns the changed parts by
// entry name (empty: nothing to repeat). Throws DocumentError.
std::map<std::string, QByteArray> RepeatDocxDetailRows(const OoxmlPackage& package, const DetailShape& shape);
std::map<std::string, QByteArray> RepeatXlsxDetailRows(const OoxmlPackage& package, const DetailShape& shape);

} // namespace tess::produce
