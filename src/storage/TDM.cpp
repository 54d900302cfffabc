#include "storage/TDM.h"
#include "common/DataFiles.h"

#include <QSet>

TDM::TDM(const QString& dbPath) : m_db(DataFiles::Database(dbPath)) {
    m_db.open();
    // The parameter table must be there; a file without the program's tables is not our store.
    m_db.scalar(QStringLiteral("Select count(*) from TPara"));
    UpgradeStore();
}

void TDM::UpgradeStore() {
    const bool hasCheckKind =
        m_db.scalar(
            QStringLiteral("SELECT count(*) FROM pragma_table_info('TDataPara') WHERE name = 'CheckKind'")) !=
        QStringLiteral("0");
    if (hasCheckKind)
        return;
    try {
        m_db.exec(QStringLiteral("ALTER TABLE TDataPara ADD COLUMN CheckKind INTEGER DEFAULT 0"));
    } catch (const DbError&) {
        // A read-only or damaged store: opening goes on, and the damage is named by the caller's
        // check or by the first statement that needs the column.
    }
}

QString TDM::GetDataBySQL(const QString& sql, const QVariantList& params) {
    return m_db.scalar(sql, params);
}

bool TDM::GetDataBySQLToItemsFD(const QString& sql, QStringList& items, const QVariantList& params) {
    items.clear();
    Statement st = m_db.prepare(sql);
    st.bindAll(params);
    while (st.step())
        items.append(st.text(0));
    return true;
}

QString TDM::firstFreeColumn(const QString& typeCode, const QString& handedOut, const QString& prefix,
                             int count) {
    QStringList used;
    GetDataBySQLToItemsFD(QStringLiteral("Select DataFieldA from TDataPara where MainTypeCode=?"), used,
                          {typeCode});
    QSet<QString> taken(used.begin(), used.end());
    const QStringList extra =
        QString(handedOut).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (const QString& name : extra)
        taken.insert(name);
    for (int i = 1; i <= count; ++i) {
        const QString name = prefix + QString::number(i);
        if (!taken.contains(name))
            return name;
    }
    return QString();
}

QString TDM::GetFieldNameFD(const QString& typeCode, const QString& handedOut) {
    return firstFreeColumn(typeCode, handedOut, QStringLiteral("Data"), kDataColumnCount);
}

QString TDM::GetFieldNameMemoFD(const QString& typeCode, const QString& handedOut) {
    return firstFreeColumn(typeCode, handedOut, QStringLiteral("Memo"), kMemoColumnCount);
}

void TDM::ExeASQL(const QString& sqlLines) {
    QString text = sqlLines;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    Transaction tx(m_db);
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        m_db.exec(line);
    }
    tx.commit();
}
