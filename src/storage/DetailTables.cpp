/*
 * Reads and writes the definitions of a category's detail tables (TDetailTable, TDetailColumn) and
 * each record's lines of them (TDetailLine) through Database. A line is stored as one compact JSON
 * object keyed by column id: cellsJson builds it and lineOf reads it back in the table's current
 * column order. So ReadLines and WriteLines need a DetailTable as Tables returned it. Each change
 * spanning several statements goes through inTransaction, so it joins a transaction the caller
 * already holds rather than starting its own.
 */
#include "storage/DetailTables.h"

#include "common/Namespaces.h"
#include "storage/Database.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tess::storage {

namespace {

// Runs work in a transaction of its own unless the caller already holds one.
template <typename Work> void inTransaction(Database& db, Work&& work) {
    // Transaction refuses to nest, so work joins the caller's transaction, and the caller's commit
    // or rollback decides it.
    if (db.inTransaction()) {
        work();
        return;
    }
    // If work throws, tx's destructor rolls everything back before the exception leaves.
    Transaction tx(db);
    work();
    tx.commit();
}

// Ids go into IN lists a bounded number at a time.
constexpr qsizetype kIdsPerStatement = 500;

// A count of 3 gives "?,?,?"; the one caller passes a chunk that is never empty.
QString placeholders(qsizetype count) {
    QString out = QStringLiteral("?");
    for (qsizetype i = 1; i < count; ++i)
        out += QStringLiteral(",?");
    return out;
}

// Empty values are left out and values past the table's columns are dropped: with column ids 7 and
// 9, the line {"3", ""} is stored as {"7":"3"}.
QString cellsJson(const DetailTable& table, const DetailLine& line) {
    QJsonObject cells;
    for (int c = 0; c < table.columns.size(); ++c)
        if (c < line.size() && !line[c].isEmpty())
            cells.insert(QString::number(table.columns[c].id), line[c]);
    return QString::fromUtf8(QJsonDocument(cells).toJson(QJsonDocument::Compact));
}

// A key missing from the object, or a whole text that is not a JSON object, reads as empty values.
// Keys of deleted columns are ignored, and the line always has one value per column of the table.
DetailLine lineOf(const DetailTable& table, const QString& json) {
    const QJsonObject cells = QJsonDocument::fromJson(json.toUtf8()).object();
    DetailLine line;
    line.reserve(table.columns.size());
    for (const DetailColumn& column : table.columns)
        line << cells.value(QString::number(column.id)).toString();
    return line;
}

} // namespace

// The first column whose name matches exactly, letter case counting.
int DetailTable::columnIndex(const QString& columnName) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name == columnName)
            return i;
    return -1;
}

// Two queries: the tables first, then one column statement, prepared once and run again for each
// table.
QList<DetailTable> DetailStore::Tables(const QString& typeCode) {
    QList<DetailTable> tables;
    Statement st = m_db.prepare(QStringLiteral(
        "Select ID, TableNo, TableName from TDetailTable where MainTypeCode=? order by TableNo, ID"));
    st.bind(1, typeCode);
    while (st.step()) {
        DetailTable t;
        t.id = st.integer(0);
        t.typeCode = typeCode;
        t.number = int(st.integer(1));
        t.name = st.text(2);
        tables << t;
    }
    Statement cols =
        m_db.prepare(QStringLiteral("Select ID, ColName, ColType, FormatStr, CalcStr from TDetailColumn "
                                    "where TableID=? order by SortIdx, ID"));
    for (DetailTable& t : tables) {
        // Reset so the statement runs again; binding 1 replaces the previous table's id.
        cols.reset();
        cols.bind(1, t.id);
        while (cols.step()) {
            DetailColumn c;
            c.id = cols.integer(0);
            c.name = cols.text(1);
            const qint64 type = cols.integer(2);
            // ColType 1 is a number and 2 a date; any other value reads as text.
            c.type = type == 1   ? DetailColumnType::Number
                     : type == 2 ? DetailColumnType::Date
                                 : DetailColumnType::Text;
            c.format = cols.text(3);
            c.formula = cols.text(4);
            t.columns << c;
        }
    }
    return tables;
}

// The number is one past the highest in the category: 1 for a category with none, 4 when 1 and 3
// exist (gaps are not refilled). The transaction keeps the number and the insert together.
qint64 DetailStore::AddTable(const QString& typeCode, const QString& name) {
    qint64 id = -1;
    inTransaction(m_db, [&] {
        const int number =
            m_db.scalar(QStringLiteral(
                            "Select coalesce(max(TableNo), 0) + 1 from TDetailTable where MainTypeCode=?"),
                        {typeCode})
                .toInt();
        m_db.exec(
            QStringLiteral("Insert into TDetailTable (MainTypeCode, TableNo, TableName) values (?,?,?)"),
            {typeCode, number, name});
        id = m_db.lastInsertId();
    });
    return id;
}

void DetailStore::RenameTable(qint64 tableId, const QString& name) {
    m_db.exec(QStringLiteral("Update TDetailTable set TableName=? where ID=?"), {name, tableId});
}

// Lines, then columns, then the table, so no line or column is left pointing at a deleted table.
void DetailStore::DeleteTable(qint64 tableId) {
    inTransaction(m_db, [&] {
        m_db.exec(QStringLiteral("Delete from TDetailLine where TableID=?"), {tableId});
        m_db.exec(QStringLiteral("Delete from TDetailColumn where TableID=?"), {tableId});
        m_db.exec(QStringLiteral("Delete from TDetailTable where ID=?"), {tableId});
    });
}

// Counts distinct records, not lines: one record with five lines counts once.
int DetailStore::RecordsWithLines(qint64 tableId) {
    return m_db
        .scalar(QStringLiteral("Select count(distinct ContractID) from TDetailLine where TableID=?"),
                {tableId})
        .toInt();
}

// Appended after the highest SortIdx, like AddTable's number; column.id is ignored and the new key
// is returned.
qint64 DetailStore::AddColumn(qint64 tableId, const DetailColumn& column) {
    qint64 id = -1;
    inTransaction(m_db, [&] {
        const int sortIdx =
            m_db.scalar(
                    QStringLiteral("Select coalesce(max(SortIdx), 0) + 1 from TDetailColumn where TableID=?"),
                    {tableId})
                .toInt();
        m_db.exec(QStringLiteral(
                      "Insert into TDetailColumn (TableID, SortIdx, ColName, ColType, FormatStr, CalcStr) "
                      "values (?,?,?,?,?,?)"),
                  {tableId, sortIdx, column.name, int(column.type), column.format, column.formula});
        id = m_db.lastInsertId();
    });
    return id;
}

void DetailStore::UpdateColumn(const DetailColumn& column) {
    m_db.exec(
        QStringLiteral("Update TDetailColumn set ColName=?, ColType=?, FormatStr=?, CalcStr=? where ID=?"),
        {column.name, int(column.type), column.format, column.formula, column.id});
}

void DetailStore::DeleteColumn(qint64 columnId) {
    // Lines keep the column's key; it is no longer read and goes with the line's next write.
    m_db.exec(QStringLiteral("Delete from TDetailColumn where ID=?"), {columnId});
}

// Any step is accepted if it stays in range. Example: order [5,8,2], moving 2 by -1 gives at=2,
// to=1 and [5,2,8], renumbered 1,2,3. An unknown column reads TableID as 0, finds no rows and
// returns false.
bool DetailStore::MoveColumn(qint64 columnId, int step) {
    bool moved = false;
    inTransaction(m_db, [&] {
        const qint64 tableId =
            m_db.scalar(QStringLiteral("Select TableID from TDetailColumn where ID=?"), {columnId})
                .toLongLong();
        QList<qint64> order;
        Statement st =
            m_db.prepare(QStringLiteral("Select ID from TDetailColumn where TableID=? order by SortIdx, ID"));
        st.bind(1, tableId);
        while (st.step())
            order << st.integer(0);
        const qsizetype at = order.indexOf(columnId);
        const qsizetype to = at + step;
        // Returning leaves the lambda; the transaction then commits with nothing written.
        if (at < 0 || to < 0 || to >= order.size())
            return;
        order.swapItemsAt(at, to);
        // Renumbered 1..n, which also mends equal or missing positions.
        for (qsizetype i = 0; i < order.size(); ++i)
            m_db.exec(QStringLiteral("Update TDetailColumn set SortIdx=? where ID=?"),
                      {int(i + 1), order[i]});
        moved = true;
    });
    return moved;
}

// One statement, reset and rebound per table; ContractID holds the record id.
RecordDetails DetailStore::ReadLines(qint64 recordId, const QList<DetailTable>& tables) {
    RecordDetails out;
    Statement st = m_db.prepare(
        QStringLiteral("Select Cells from TDetailLine where ContractID=? and TableID=? order by LineNo, ID"));
    for (const DetailTable& t : tables) {
        st.reset();
        st.bind(1, recordId);
        st.bind(2, t.id);
        QList<DetailLine> lines;
        while (st.step())
            lines << lineOf(t, st.text(0));
        if (!lines.isEmpty())
            out.insert(t.id, lines);
    }
    return out;
}

// Every stored line of the record in this table is deleted, then the list is written with LineNo
// from 1 in list order. An empty list just removes the lines.
void DetailStore::WriteLines(qint64 recordId, const DetailTable& table, const QList<DetailLine>& lines) {
    inTransaction(m_db, [&] {
        m_db.exec(QStringLiteral("Delete from TDetailLine where ContractID=? and TableID=?"),
                  {recordId, table.id});
        Statement insert = m_db.prepare(
            QStringLiteral("Insert into TDetailLine (ContractID, TableID, LineNo, Cells) values (?,?,?,?)"));
        for (int i = 0; i < lines.size(); ++i) {
            insert.reset();
            insert.bindAll({recordId, table.id, i + 1, cellsJson(table, lines[i])});
            insert.exec();
        }
    });
}

// One statement copies the lines of every table, keeping their LineNo. Lines toRecord already has
// stay, and the copies are added to them.
void DetailStore::CopyLines(qint64 fromRecord, qint64 toRecord) {
    m_db.exec(
        QStringLiteral("Insert into TDetailLine (ContractID, TableID, LineNo, Cells) "
                       "Select ?, TableID, LineNo, Cells from TDetailLine where ContractID=? order by ID"),
        {toRecord, fromRecord});
}

// Ids go in chunks of kIdsPerStatement: 1200 ids run three deletes of 500, 500 and 200; an empty
// list runs none.
void DetailStore::DeleteLinesOf(const QList<qint64>& recordIds) {
    inTransaction(m_db, [&] {
        for (qsizetype start = 0; start < recordIds.size(); start += kIdsPerStatement) {
            const QList<qint64> chunk = recordIds.mid(start, kIdsPerStatement);
            QVariantList params;
            for (qint64 id : chunk)
                params << id;
            m_db.exec(QStringLiteral("Delete from TDetailLine where ContractID in (%1)")
                          .arg(placeholders(chunk.size())),
                      params);
        }
    });
}

// existing is read once before the loop, so a name is skipped only when the target had it
// beforehand. AddTable and AddColumn join this transaction. Copies get the target's next numbers;
// lines are not copied.
int DetailStore::CopyTables(const QString& fromTypeCode, const QString& toTypeCode) {
    int copied = 0;
    inTransaction(m_db, [&] {
        const QList<DetailTable> existing = Tables(toTypeCode);
        for (const DetailTable& t : Tables(fromTypeCode)) {
            if (std::any_of(existing.begin(), existing.end(),
                            [&](const DetailTable& e) { return e.name == t.name; }))
                continue;
            const qint64 id = AddTable(toTypeCode, t.name);
            for (const DetailColumn& c : t.columns)
                AddColumn(id, c);
            ++copied;
        }
    });
    return copied;
}

// The subquery finds the category's tables, so lines and columns go before the table rows it
// reads.
void DetailStore::DeleteCategory(const QString& typeCode) {
    inTransaction(m_db, [&] {
        const QString tables = QStringLiteral("(Select ID from TDetailTable where MainTypeCode=?)");
        m_db.exec(QStringLiteral("Delete from TDetailLine where TableID in ") + tables, {typeCode});
        m_db.exec(QStringLiteral("Delete from TDetailColumn where TableID in ") + tables, {typeCode});
        m_db.exec(QStringLiteral("Delete from TDetailTable where MainTypeCode=?"), {typeCode});
    });
}

} // namespace tess::storage
