/*
 * Builds and runs the statements behind the record list: chunked deletes and lock changes, earlier
 * values of a column, the ordered ids of a list, the rows for a batch of those ids, and which ids
 * are locked. DeleteRecords, SetRecordsLocked and LockedAmong split ids into groups of
 * kIdsPerStatement. ReadRecordListIds decides the list order, and PrepareRecordListRows then reads
 * the shown columns for a batch of those ids. A column name reaches the SQL text only after
 * IsValueColumnName accepts it.
 */
#include "records/RecordCommands.h"

#include "common/Namespaces.h"
#include "records/BillNumbers.h"
#include "records/FormulaText.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tess::records {

namespace {
// Ids per statement; a long list in one statement would exceed the engine's limits.
constexpr qsizetype kIdsPerStatement = 500;

// Each statement is head + " where ID in (…)" with at most kIdsPerStatement ids written as number
// literals; 1200 ids give three statements of 500, 500 and 200 ids.
void runForIds(TDM& dm, const QList<qint64>& ids, const QString& head) {
    if (ids.isEmpty())
        return;
    // Inside the caller's transaction when there is one.
    std::optional<Transaction> transaction;
    // A transaction is opened and committed here only when none is open, so DeleteRecords' own
    // transaction covers its detail-line delete and every chunk together.
    if (!dm.db().inTransaction())
        transaction.emplace(dm.db());
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        QStringList part;
        for (qsizetype i = start; i < ids.size() && i < start + kIdsPerStatement; ++i)
            part.append(QString::number(ids[i]));
        dm.db().exec(head + QStringLiteral(u" where ID in (") + part.join(u',') + u')');
    }
    if (transaction)
        transaction->commit();
}
} // namespace

void DeleteRecords(TDM& dm, const QList<qint64>& ids) {
    if (ids.isEmpty())
        return;
    // The records' detail lines go with them.
    Transaction transaction(dm.db());
    // The lines are deleted before the records, both within this one transaction.
    DetailStore(dm.db()).DeleteLinesOf(ids);
    runForIds(dm, ids, QStringLiteral(u"Delete from TContractMain"));
    transaction.commit();
}

void SetRecordsLocked(TDM& dm, const QList<qint64>& ids, bool lock) {
    runForIds(dm, ids, QStringLiteral(u"Update TContractMain Set LockStu=") + (lock ? u'1' : u'0'));
}

QStringList HistoryValues(TDM& dm, const QString& typeCode, const QString& column, int limit) {
    QStringList values;
    // The column name comes from a field definition; anything else is refused.
    if (!IsValueColumnName(column))
        return values;
    // Grouping by the value and ordering by max(ID) gives each distinct value once, placed by the
    // newest record that holds it.
    Statement st = dm.db().prepare(QStringLiteral(u"Select ") + column +
                                   QStringLiteral(u" from TContractMain where MainTypeCode=? and ") + column +
                                   QStringLiteral(u"<>'' group by ") + column +
                                   QStringLiteral(u" order by max(ID) desc limit ") + QString::number(limit));
    st.bind(1, typeCode);
    while (st.step())
        values.append(st.text(0));
    return values;
}

namespace {
// A listed column as it appears in the select list; a name that is no value column lists empty.
QString listedColumn(const RecordListQuery& query, qsizetype i) {
    const QString& column = query.Columns[i];
    // An unknown name is listed as an empty literal rather than dropped, so result column i+2
    // still belongs to query.Columns[i].
    if (!IsValueColumnName(column))
        return QStringLiteral("''");
    if (i < query.LongText.size() && query.LongText[i])
        return QStringLiteral("substr(%1,1,%2)").arg(column).arg(kListPrefixChars + 1);
    return column;
}
} // namespace

namespace {

// "%" and "_" in what the clerk typed match only themselves.
QString literalLikePattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        // A backslash is put before each backslash, percent and underscore, and the result is
        // wrapped in %: "5%" becomes "%5\%%".
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

// One value of a sort field as it compares: readable numbers and dates by value; values that
// cannot be read (empty ones too) come before them, ordered among themselves as text.
struct SortValue {
    bool readable = false;
    double number = 0;
    QString text;
};

SortValue sortValueOf(const RecordSortKey& key, const QString& stored) {
    SortValue v;
    if (key.Type == kTypeNumber) {
        bool ok = false;
        // Thousands separators and surrounding spaces are dropped before reading, so " 1,234.5"
        // reads as 1234.5; infinity and NaN count as unreadable.
        const double n = QString(stored).remove(u',').trimmed().toDouble(&ok);
        if (ok && std::isfinite(n)) {
            v.readable = true;
            v.number = n;
            return v;
        }
    } else if (key.Type == kTypeDate) {
        if (const std::optional<QDate> d = ReadTypedDate(stored, key.FormatStr)) {
            v.readable = true;
            v.number = double(d->toJulianDay());
            return v;
        }
    }
    v.text = stored;
    return v;
}

int compareSortValues(const RecordSortKey& key, const SortValue& a, const SortValue& b) {
    if (key.Type == kTypeNumber || key.Type == kTypeDate) {
        if (a.readable != b.readable)
            return a.readable ? 1 : -1;
        if (a.readable)
            return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    }
    return a.text.compare(b.text);
}

} // namespace

std::vector<qint64> ReadRecordListIds(Database& db, const RecordListQuery& query) {
    QList<RecordSortKey> keys;
    for (const RecordSortKey& key : query.SortKeys)
        if (IsValueColumnName(key.Column))
            keys.append(key);
    QVariantList params{query.TypeCode};
    QString sql = QStringLiteral(u"Select ID");
    for (const RecordSortKey& key : keys)
        sql += u',' + key.Column;
    sql += QStringLiteral(u" from TContractMain where MainTypeCode=?") + query.Condition;
    // The filter applies only when its text is not blank and its column is a value column;
    // otherwise no filter is added.
    if (!query.FilterText.trimmed().isEmpty() && IsValueColumnName(query.FilterColumn)) {
        sql += QStringLiteral(u" and ") + db.likeAsciiCaseCondition(query.FilterColumn);
        params.append(literalLikePattern(query.FilterText));
    }
    sql += QStringLiteral(u" Order by ID Desc");
    Statement st = db.prepare(sql);
    st.bindAll(params);
    std::vector<qint64> ids;
    // Without sort keys, the statement's order by ID Desc is already the list order.
    if (keys.isEmpty()) {
        while (st.step())
            ids.push_back(st.integer(0));
        return ids;
    }
    // The order of the sort fields depends on their types, which the store does not know:
    // the values are read with their keys and sorted here.
    struct Row {
        qint64 id;
        std::vector<SortValue> values;
    };
    std::vector<Row> rows;
    while (st.step()) {
        Row row{st.integer(0), {}};
        row.values.reserve(size_t(keys.size()));
        for (qsizetype k = 0; k < keys.size(); ++k)
            row.values.push_back(sortValueOf(keys[k], st.text(int(k + 1))));
        rows.push_back(std::move(row));
    }
    // stable_sort keeps the ID Desc order for rows equal in every key. Descending inverts the
    // whole compare result, readability included, so unreadable values then come last.
    std::stable_sort(rows.begin(), rows.end(), [&keys](const Row& a, const Row& b) {
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const int c = compareSortValues(keys[k], a.values[size_t(k)], b.values[size_t(k)]);
            if (c != 0)
                return keys[k].Descending ? c > 0 : c < 0;
        }
        return false; // newest first, as read
    });
    ids.reserve(rows.size());
    for (const Row& row : rows)
        ids.push_back(row.id);
    return ids;
}

Statement PrepareRecordListRows(Database& db, const RecordListQuery& query, int idCount) {
    QString sql = QStringLiteral(u"Select ID,LockStu");
    for (qsizetype i = 0; i < query.Columns.size(); ++i)
        sql += u',' + listedColumn(query, i);
    sql += QStringLiteral(u" from TContractMain where ID in (");
    for (int i = 0; i < idCount; ++i)
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    sql += u')';
    return db.prepare(sql);
}

QSet<qint64> LockedAmong(Database& db, const QList<qint64>& ids) {
    QSet<qint64> locked;
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const qsizetype count = std::min(kIdsPerStatement, ids.size() - start);
        // Each chunk gets exactly count placeholders, bound at 1..count; an empty list runs no
        // statement and yields an empty set.
        QString sql = QStringLiteral(u"Select ID from TContractMain where LockStu<>0 and ID in (?");
        for (qsizetype i = 1; i < count; ++i)
            sql += QStringLiteral(",?");
        sql += u')';
        Statement st = db.prepare(sql);
        for (qsizetype i = 0; i < count; ++i)
            st.bind(int(i + 1), ids[start + i]);
        while (st.step())
            locked.insert(st.integer(0));
    }
    return locked;
}

} // namespace tess::records
