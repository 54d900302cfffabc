/*
 * Checks detail-table and detail-column definitions and imports missing tables from a structure
 * file. The checks work on DetailTable values in memory and return the message to show.
 * AddMissingDetailTables runs them against the category's stored tables, writes what passes
 * through DetailStore in one transaction, and collects the rest as notes.
 */
#include "catalogue/DetailDefinitions.h"

#include "common/Namespaces.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <algorithm>

namespace tess::catalogue {

namespace {
// True when text holds any single character of chars.
bool holdsAny(const QString& text, const QString& chars) {
    for (QChar c : chars)
        if (text.contains(c))
            return true;
    return false;
}
} // namespace

QString DetailTableNameError(const QList<DetailTable>& tables, const QString& name, qint64 selfId) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral(u"明细表名称不能为空！");
    if (holdsAny(trimmed, QStringLiteral("[].")))
        return QStringLiteral(u"明细表名称不能包含“[”、“]”、“.”！");
    // Skipping selfId lets a table being renamed keep its own name.
    for (const DetailTable& t : tables)
        if (t.id != selfId && t.name == trimmed)
            return QStringLiteral(u"名称为 [%1] 的明细表已经存在！").arg(trimmed);
    return QString();
}

QStringList FormulaColumnNames(const QString& formula) {
    QStringList names;
    qsizetype from = 0;
    while (true) {
        // Pairs each "[" with the next "]". "[数量]*[单价" yields only 数量, and "[[a]" yields "[a"; an
        // unclosed "[" ends the scan.
        const qsizetype open = formula.indexOf(u'[', from);
        if (open < 0)
            break;
        const qsizetype close = formula.indexOf(u']', open + 1);
        if (close < 0)
            break;
        names << formula.mid(open + 1, close - open - 1);
        from = close + 1;
    }
    return names;
}

QString DetailColumnError(const DetailTable& table, const DetailColumn& column) {
    const QString name = column.name.trimmed();
    if (name.isEmpty())
        return QStringLiteral(u"列名不能为空！");
    if (holdsAny(name, QStringLiteral("[].:")))
        return QStringLiteral(u"列名不能包含“[”、“]”、“.”、“:”！");
    for (const DetailColumn& c : table.columns)
        if (c.id != column.id && c.name == name)
            return QStringLiteral(u"名称为 [%1] 的列已经存在！").arg(name);
    const QString formula = column.formula.trimmed();
    if (formula.isEmpty())
        return QString();
    if (column.type != DetailColumnType::Number)
        return QStringLiteral(u"只有数值列可以有计算公式！");
    // Every "[" needs its "]", and no name may hold another "[".
    int depth = 0;
    // depth must stay at 0 or 1: "[[a]]" reaches 2 and "a]" drops below 0, and both are refused.
    for (QChar c : formula) {
        if (c == u'[')
            ++depth;
        else if (c == u']')
            --depth;
        if (depth < 0 || depth > 1)
            return QStringLiteral(u"公式中的“[”和“]”没有配对！");
    }
    if (depth != 0)
        return QStringLiteral(u"公式中的“[”和“]”没有配对！");
    for (const QString& ref : FormulaColumnNames(formula)) {
        if (ref == name)
            return QStringLiteral(u"公式不能引用本列“%1”！").arg(name);
        bool known = false;
        // A reference must name another column of the table; comparing ids keeps the column itself
        // from counting.
        for (const DetailColumn& c : table.columns)
            known = known || (c.id != column.id && c.name == ref);
        if (!known)
            return QStringLiteral(u"公式中的列“%1”不存在！").arg(ref);
    }
    return QString();
}

QString RenameInFormula(const QString& formula, const QString& oldName, const QString& newName) {
    QString out = formula;
    // The brackets are part of the match, so renaming a to x turns "[a]+[ab]" into "[x]+[ab]".
    return out.replace(u'[' + oldName + u']', u'[' + newName + u']');
}

QStringList ColumnsReferring(const DetailTable& table, const QString& columnName) {
    QStringList names;
    for (const DetailColumn& c : table.columns)
        if (c.name != columnName && FormulaColumnNames(c.formula).contains(columnName))
            names << c.name;
    return names;
}

QStringList DetailColumnTypeNames() {
    return {QStringLiteral(u"文本"), QStringLiteral(u"数值"), QStringLiteral(u"日期")};
}

QString DetailColumnTypeName(DetailColumnType type) {
    // value() gives an empty text for a type outside the list.
    return DetailColumnTypeNames().value(int(type));
}

DetailImportResult AddMissingDetailTables(TDM& dm, const QString& typeCode,
                                          const QList<DetailTable>& tables) {
    DetailImportResult result;
    DetailStore store(dm.db());
    Transaction tx(dm.db());
    QList<DetailTable> existing = store.Tables(typeCode);
    for (const DetailTable& t : tables) {
        const QString name = t.name.trimmed();
        // A table the category already has stays as it is.
        if (std::any_of(existing.begin(), existing.end(),
                        [&](const DetailTable& e) { return e.name == name; }))
            continue;
        const QString tableError = DetailTableNameError(existing, name, -1);
        if (!tableError.isEmpty()) {
            result.notes << QStringLiteral(u"明细表“%1”：%2").arg(t.name, tableError);
            continue;
        }
        // Columns are checked against the whole table of the file, so that a formula may name a
        // column to its right.
        DetailTable inFile = t;
        for (int i = 0; i < inFile.columns.size(); ++i) {
            // The ids -2, -3 and so on differ from each other and from -1, so the id comparisons
            // in DetailColumnError leave out only the column being checked.
            inFile.columns[i].id = -2 - i;
            inFile.columns[i].name = inFile.columns[i].name.trimmed();
        }
        DetailTable added;
        added.name = name;
        added.typeCode = typeCode;
        // The table is created before its columns are checked, so it is added even when every
        // column is left out.
        added.id = store.AddTable(typeCode, name);
        for (DetailColumn column : inFile.columns) {
            const QString error = DetailColumnError(inFile, column);
            if (!error.isEmpty()) {
                result.notes << QStringLiteral(u"明细表“%1”的列“%2”：%3").arg(name, column.name, error);
                continue;
            }
            // The stored column takes its new id; added collects only the columns actually
            // written.
            column.id = store.AddColumn(added.id, column);
            added.columns << column;
        }
        existing << added;
        ++result.added;
    }
    tx.commit();
    return result;
}

} // namespace tess::catalogue
