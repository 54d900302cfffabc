#pragma once

#include "common/Namespaces.h"
#include "storage/Database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tess::storage {

// The data module: owns the one connection of the process and the statement helpers every
// window uses. Helpers let database errors (DbError) pass to the caller, which reports them.
class TDM {
public:
    // dbPath is the database directory (ending in "/"); opens <dbPath>ZYDB.db at once and
    // brings an older store up to date (UpgradeStore). Throws DbError when the file is missing
    // or is not a usable database.
    explicit TDM(const QString& dbPath);
    // The store on a PostgreSQL server: connects at once and checks that the database is this
    // program's store of this schema version (CheckServerSchema). Throws DbError. The files of the
    // store (templates, pictures, the region table) stay in the database directory filesDir
    // (ending in "/").
    explicit TDM(const ServerAddress& server, QString filesDir = QString());

    // Adds the columns and tables later versions introduced to a store made before them
    // (TDataPara.CheckKind, the detail tables), so that older stores and restored backups keep
    // working; existing columns and tables never change.
    // A store that cannot be written keeps its layout. Called again after a restore. A server
    // store has its schema version instead and is left alone.
    void UpgradeStore();

    Database& db() { return m_db; }
    const QString& dbFile() const { return m_db.filePath(); }
    // The database directory with the files of the store, ending in "/": the directory of the
    // SQLite file, or the one a server store was given.
    QString filesDir() const;

    // Text of the first column of the first row; empty when there is no row or it is NULL.
    QString GetDataBySQL(const QString& sql, const QVariantList& params = {});
    // Clears items and appends the first column of every row in result order.
    bool GetDataBySQLToItemsFD(const QString& sql, QStringList& items, const QVariantList& params = {});
    // First free "Data1".."Data180" column of the category, skipping the names already handed
    // out (one per line); empty when none is free.
    QString GetFieldNameFD(const QString& typeCode, const QString& handedOut);
    // Same for the long-text columns "Memo1".."Memo50".
    QString GetFieldNameMemoFD(const QString& typeCode, const QString& handedOut);
    // Runs each line of the text as one statement inside one transaction; on the first
    // failure everything is rolled back and the error is passed on.
    void ExeASQL(const QString& sqlLines);

    // Closes the connection; the next statement reopens it.
    void close() { m_db.close(); }

private:
    QString firstFreeColumn(const QString& typeCode, const QString& handedOut, const QString& prefix,
                            int count);

    Database m_db;
    QString m_filesDir;
};

inline constexpr int kDataColumnCount = 180;
inline constexpr int kMemoColumnCount = 50;

} // namespace tess::storage
