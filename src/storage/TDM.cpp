/*
 * Opens the program's store, either as a local SQLite file or on a PostgreSQL server, and offers
 * the query helpers the windows share. The file constructor first requires the TPara table and
 * then runs UpgradeStore to add later tables and columns. The server constructor checks the schema
 * instead and does not upgrade. Every helper runs its statements on the one Database member and
 * lets DbError pass to the caller. ExeASQL and the detail-table upgrade wrap their statements in a
 * Transaction, which is committed only after every statement has succeeded.
 */
#include "storage/TDM.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "storage/ServerSchema.h"

#include <QFileInfo>
#include <QSet>

namespace tess::storage {

TDM::TDM(const QString& dbPath) : m_db(DataFiles::Database(dbPath)) {
    m_db.open();
    // The parameter table must be there; a file without the program's tables is not our store.
    m_db.scalar(QStringLiteral("Select count(*) from TPara"));
    UpgradeStore();
}

// No UpgradeStore here, because a server store must already match its schema version as
// CheckServerSchema demands.
TDM::TDM(const ServerAddress& server, QString filesDir) : m_db(server), m_filesDir(std::move(filesDir)) {
    m_db.open();
    CheckServerSchema(m_db);
}

QString TDM::filesDir() const {
    if (m_db.isServer())
        return m_filesDir;
    // For a file store the directory comes from the SQLite file itself, so it always matches the
    // file actually opened. A server store returns m_filesDir exactly as it was given, even when
    // empty.
    return QFileInfo(m_db.filePath()).absolutePath() + u'/';
}

namespace {

// Tables later versions added; a store without them gets them all at once when it is opened
// (the shipped store too, which the build opens once). Existing tables are never altered.
const char kDetailTablesSql[] = R"(
-- Detail tables of a leaf category (goods lists, payment schedules), numbered from 1 in it.
CREATE TABLE TDetailTable (
  ID           INTEGER PRIMARY KEY AUTOINCREMENT,
  MainTypeCode TEXT NOT NULL,
  TableNo      INTEGER NOT NULL,
  TableName    TEXT NOT NULL
);
CREATE INDEX IX_TDetailTable_Main ON TDetailTable (MainTypeCode, TableNo);
-- Columns of a detail table, in SortIdx order; ColType 0 text, 1 number, 2 date; CalcStr a
-- formula over the columns of the same line.
CREATE TABLE TDetailColumn (
  ID        INTEGER PRIMARY KEY AUTOINCREMENT,
  TableID   INTEGER NOT NULL,
  SortIdx   INTEGER NOT NULL,
  ColName   TEXT NOT NULL,
  ColType   INTEGER NOT NULL DEFAULT 0,
  FormatStr TEXT,
  CalcStr   TEXT
);
CREATE INDEX IX_TDetailColumn_Table ON TDetailColumn (TableID, SortIdx);
-- A record's lines of a detail table; Cells is a JSON object of the values by column ID.
CREATE TABLE TDetailLine (
  ID         INTEGER PRIMARY KEY AUTOINCREMENT,
  ContractID INTEGER NOT NULL,
  TableID    INTEGER NOT NULL,
  LineNo     INTEGER NOT NULL,
  Cells      TEXT NOT NULL
);
CREATE INDEX IX_TDetailLine_Contract ON TDetailLine (ContractID, TableID, LineNo);
)";

} // namespace

void TDM::UpgradeStore() {
    if (m_db.isServer())
        return;
    // Each step on its own: a read-only or damaged store opens as it is, and the damage is named
    // by the caller's check or by the first statement that needs what is missing.
    const auto step = [](auto&& work) {
        try {
            work();
        } catch (const DbError&) {
        }
    };
    step([&] {
        // scalar returns the count as text, so "0" means the column is absent and only then is
        // ALTER TABLE run.
        if (m_db.scalar(QStringLiteral(
                "SELECT count(*) FROM pragma_table_info('TDataPara') WHERE name = 'CheckKind'")) ==
            QStringLiteral("0"))
            m_db.exec(QStringLiteral("ALTER TABLE TDataPara ADD COLUMN CheckKind INTEGER DEFAULT 0"));
    });
    step([&] {
        // Only TDetailLine is probed: if it exists, the whole script is taken as applied, because
        // the script creates all three tables in one transaction.
        if (m_db.scalar(QStringLiteral(
                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'TDetailLine'")) !=
            QStringLiteral("0"))
            return;
        Transaction tx(m_db);
        m_db.execScript(QString::fromUtf8(kDetailTablesSql));
        // If any statement in the script throws, commit is never reached and step swallows the
        // error, so a partial set of detail tables is not committed.
        tx.commit();
    });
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
    // Returns true on every path that returns. Failures arrive as DbError from prepare, bindAll or
    // step.
    return true;
}

QString TDM::firstFreeColumn(const QString& typeCode, const QString& handedOut, const QString& prefix,
                             int count) {
    QStringList used;
    GetDataBySQLToItemsFD(QStringLiteral("Select DataFieldA from TDataPara where MainTypeCode=?"), used,
                          {typeCode});
    // Example: with Data1 and Data2 assigned in TDataPara and handedOut "Data3\r\nData5", taken
    // holds Data1, Data2, Data3 and Data5, and the loop returns Data4.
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
    // Lone CR is turned into LF after CRLF, so each of the three line-ending styles gives one
    // statement per line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    Transaction tx(m_db);
    for (const QString& line : lines) {
        // Whitespace-only lines are skipped, since executing them as statements would fail.
        if (line.trimmed().isEmpty())
            continue;
        m_db.exec(line);
    }
    // Reached only if every line ran; an exec that throws leaves tx uncommitted.
    tx.commit();
}

} // namespace tess::storage
