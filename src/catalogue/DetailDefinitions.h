#pragma once

#include "common/Namespaces.h"
#include "storage/DetailTables.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue {

// The rules a detail table's definition keeps, shared by the template window and the import of
// a field-structure file. Each check returns the Chinese message the clerk reads, or an empty
// text when the definition is fine.

// A table name: not empty, no "[", "]" or "." (they would break the placeholders "[<表.列>]"),
// and no other table of the category (id other than selfId) of the same name.
QString DetailTableNameError(const QList<DetailTable>& tables, const QString& name, qint64 selfId);

// A column of table (column.id says which one it replaces; -1 for a new one): a name that is not
// empty, holds none of "[", "]", ".", ":" and no other column of the table has; a formula only on
// a number column, naming only other columns of the table, each "[" closed.
QString DetailColumnError(const DetailTable& table, const DetailColumn& column);

// The column names a line formula refers to ("[数量]*[单价]" gives 数量, 单价), in order.
QStringList FormulaColumnNames(const QString& formula);

// The formula with every "[oldName]" written as "[newName]".
QString RenameInFormula(const QString& formula, const QString& oldName, const QString& newName);

// The names of the table's columns whose formula refers to the named column.
QStringList ColumnsReferring(const DetailTable& table, const QString& columnName);

// 文本, 数值, 日期 (index = DetailColumnType).
QStringList DetailColumnTypeNames();
QString DetailColumnTypeName(DetailColumnType type);

// Creates in the category the tables of a structure file that it has no table of that name for.
// A table or column that breaks the rules above is left out and named in notes. Throws DbError.
struct DetailImportResult {
    int added = 0;
    QStringList notes;
};
DetailImportResult AddMissingDetailTables(TDM& dm, const QString& typeCode, const QList<DetailTable>& tables);

} // namespace tess::catalogue
