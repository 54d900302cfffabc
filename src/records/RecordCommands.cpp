#include "records/RecordCommands.h"

#include "records/BillNumbers.h"
#include "storage/TDM.h"

#include <QVariantList>

#include <algorithm>

namespace {
// Ids per statement; a long list in one statement would exceed the engine's limits.
constexpr qsizetype kIdsPerStatement = 500;

void runForIds(TDM& dm, const QList<qint64>& ids, const QString& head) {
    if (ids.isEmpty())
        return;
    Transaction transaction(dm.db());
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        QStringList part;
        for (qsizetype i = start; i < ids.size() && i < start + kIdsPerStatement; ++i)
            part.append(QString::number(ids[i]));
        dm.db().exec(head + QStringLiteral(u" where ID in (") + part.join(u',') + u')');
    }
    transaction.commit();
}
} // namespace

void DeleteRecords(TDM& dm, const QList<qint64>& ids) {
    runForIds(dm, ids, QStringLiteral(u"Delete from TContractMain"));
}

void SetRecordsLocked(TDM& dm, const QList<qint64>& ids, bool lock) {
    runForIds(dm, ids, QStringLiteral(u"Update TContractMain Set LockStu=") + (lock ? u'1' : u'0'));
}

QStringList HistoryValues(TDM& dm, const QString& typeCode, const QString& column, int limit) {
    QStringList values;
    // The column name comes from a field definition; anything else is refused.
    if (!IsValueColumnName(column))
        return values;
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
    if (!IsValueColumnName(column))
        return QStringLiteral("''");
    if (i < query.LongText.size() && query.LongText[i])
        return QStringLiteral("substr(%1,1,%2)").arg(column).arg(kListPrefixChars + 1);
    return column;
}
} // namespace

std::vector<qint64> ReadRecordListIds(Database& db, const RecordListQuery& query) {
    QVariantList params{query.TypeCode};
    QString sql = QStringLiteral(u"Select ID from TContractMain where MainTypeCode=?") + query.Condition;
    if (!query.FilterText.trimmed().isEmpty() && IsValueColumnName(query.FilterColumn)) {
        sql += QStringLiteral(u" and ") + query.FilterColumn + QStringLiteral(u" like ?");
        params.append(QString(u'%' + query.FilterText + u'%'));
    }
    sql += query.SortField.isEmpty() ? QStringLiteral(u" Order by ID Desc")
                                     : QStringLiteral(u" Order by ") + query.SortField;
    Statement st = db.prepare(sql);
    st.bindAll(params);
    std::vector<qint64> ids;
    while (st.step())
        ids.push_back(st.integer(0));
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
