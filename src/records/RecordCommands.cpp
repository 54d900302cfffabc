#include "records/RecordCommands.h"

#include "records/BillNumbers.h"
#include "storage/TDM.h"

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
