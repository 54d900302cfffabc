#pragma once

#include "common/Namespaces.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tess::storage {

class Database;

// Detail tables: the repeating lines of a record (a goods list, a payment schedule). A leaf
// category may have several, numbered from 1; each has typed columns in order. A record's lines
// of one table are stored one row per line, the values keyed by column id, so that a column
// renamed, moved or deleted leaves the other values where they are.

// TDetailColumn.ColType.
enum class DetailColumnType : int { Text = 0, Number = 1, Date = 2 };

struct DetailColumn {
    qint64 id = -1; // -1 for a column not stored yet
    QString name;
    DetailColumnType type = DetailColumnType::Text;
    QString format;  // number or date format, as a field's
    QString formula; // over the same line's columns: "[数量]*[单价]"; empty for a typed value
};

struct DetailTable {
    qint64 id = -1;
    QString typeCode;
    int number = 0; // from 1 within the category; [SUMDETAIL]{number:column} names it
    QString name;
    QList<DetailColumn> columns;

    // The index of the column of that name, or -1.
    int columnIndex(const QString& columnName) const;
};

// One line: a value per column of its table, in the table's column order.
using DetailLine = QStringList;
// A record's lines, by table id.
using RecordDetails = QHash<qint64, QList<DetailLine>>;

// Definitions and lines in the store. Each call that changes several rows runs inside the
// caller's transaction when there is one, else in one of its own. Throws DbError.
class DetailStore {
public:
    explicit DetailStore(Database& db) : m_db(db) {}

    // The category's tables with their columns, by number.
    QList<DetailTable> Tables(const QString& typeCode);
    // Adds a table with the next free number; its id.
    qint64 AddTable(const QString& typeCode, const QString& name);
    void RenameTable(qint64 tableId, const QString& name);
    // The table, its columns and every record's lines of it.
    void DeleteTable(qint64 tableId);
    // How many records have lines in the table.
    int RecordsWithLines(qint64 tableId);

    // Appends a column; its id.
    qint64 AddColumn(qint64 tableId, const DetailColumn& column);
    // Name, type, format and formula of a stored column.
    void UpdateColumn(const DetailColumn& column);
    // The column goes; the values of the other columns stay.
    void DeleteColumn(qint64 columnId);
    // Swaps the column with its neighbour (step -1 or +1); false at either end.
    bool MoveColumn(qint64 columnId, int step);

    // A record's lines of the given tables, in line order (tables without lines are absent).
    RecordDetails ReadLines(qint64 recordId, const QList<DetailTable>& tables);
    // Replaces the record's lines of one table.
    void WriteLines(qint64 recordId, const DetailTable& table, const QList<DetailLine>& lines);
    // Copies the lines of one record to another (a copied record).
    void CopyLines(qint64 fromRecord, qint64 toRecord);
    // Every line of these records.
    void DeleteLinesOf(const QList<qint64>& recordIds);
    // Copies the tables and columns of one category into another that has none of that name;
    // the number of tables copied.
    int CopyTables(const QString& fromTypeCode, const QString& toTypeCode);
    // Every table, column and line of the category.
    void DeleteCategory(const QString& typeCode);

private:
    Database& m_db;
};

} // namespace tess::storage
