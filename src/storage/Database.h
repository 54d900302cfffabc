#pragma once

#include "common/AppError.h"
#include "common/Namespaces.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <string>

struct sqlite3;

namespace tess::storage {

class StoreEngine;
class EngineStatement;

// A database failure; what() is the text the user reads (the engine's own message).
class DbError : public AppError {
public:
    explicit DbError(const QString& message) : AppError(message) {}
    explicit DbError(const std::string& utf8) : AppError(QString::fromStdString(utf8)) {}
};

class Database;

// What the user reads when another program holds the store and the wait for it ran out:
// "数据库文件正被另一个程序使用：" + the file.
QString StoreBusyMessage(const QString& dbFile);

// A store on a PostgreSQL server, named in libpq's own terms: a service of pg_service.conf
// ("service=tessarin") or a connection string or URI. It never holds a password: the server is
// reached through ~/.pgpass or peer authentication, and a connection text with one is refused.
struct ServerAddress {
    QString connection;
};

// One prepared statement. Parameters are bound by position (1-based) or by name (":name");
// step() walks the rows. Owned by the caller; must not outlive its Database. The same SQL runs on
// both engines: "?", "?N" and ":name" are what the callers write.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, const QVariant& value);
    Statement& bind(const QString& name, const QVariant& value);
    Statement& bindAll(const QVariantList& values); // positions 1..n

    // Advances to the next row; false at the end. Throws DbError on failure.
    bool step();
    // Runs a statement that returns no rows (steps until done).
    void exec();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // Text of a column of the current row; NULL reads as the empty text.
    QString text(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;
    QVariant value(int column) const;

private:
    friend class Database;
    explicit Statement(std::unique_ptr<EngineStatement> impl);

    std::unique_ptr<EngineStatement> m_impl;
};

// Holds a transaction open; rolls it back on destruction unless commit() was called. A transaction
// inside another is refused (DbError), and a commit that the engine turned into a rollback (a
// statement of it failed on the server) throws instead of passing for done.
class Transaction {
public:
    explicit Transaction(Database& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

// Thin RAII wrapper around one connection: a SQLite file or a PostgreSQL database. Opening never
// creates a missing file: the database is made by the build and copied into the data directory,
// and a missing file is an error. A statement issued while the connection is closed reopens it
// with the same settings; a server connection lost inside a transaction stays failed until that
// transaction has ended, so nothing of it is written outside it.
class Database {
public:
    explicit Database(QString filePath);
    explicit Database(const ServerAddress& server);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates a new, empty database file (build tools and tests only).
    static void createFile(const QString& filePath, const QString& schemaSql);

    void open();
    void close();
    bool isOpen() const;
    // The SQLite file, or the server's connection text.
    const QString& filePath() const { return m_path; }
    bool isServer() const { return m_server; }

    Statement prepare(const QString& sql);
    // Runs one statement with positional parameters.
    void exec(const QString& sql, const QVariantList& params = {});
    // Runs a script of several statements without parameters (schema, pragmas).
    void execScript(const QString& sql);
    // Text of the first column of the first row; empty when there is no row or it is NULL.
    QString scalar(const QString& sql, const QVariantList& params = {});

    // Runs the engine's quick consistency check over every table and index: empty when the file
    // is sound, else what is wrong (the first few findings, one per line). Never throws for a
    // damaged file; a check that cannot run at all is reported as its error. On a server, a
    // cheap query that proves the connection answers.
    QString quickCheck();

    // The key of the row the last INSERT added (on a server: lastval() of the session); 0 when
    // nothing was inserted yet.
    qint64 lastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    bool inTransaction() const;

    // Pieces of SQL that the two engines write differently; callers put them into their
    // statements and bind the one parameter each takes, so their own SQL stays the same on both.
    //
    // A condition true when the text of expr contains the bound text ("?") anywhere, letter case
    // and wildcards counting.
    QString containsCondition(const QString& expr) const;
    // A condition true when the text of expr matches the bound LIKE pattern ("?") with "\" as
    // its escape character, ASCII letters in either case matching each other and every other
    // character only itself.
    QString likeAsciiCaseCondition(const QString& expr) const;
    // The column that tells the rows of a table without a key apart, in the order they were
    // added as long as none was updated ("rowid"; "ctid" on a server). Its values are read and
    // bound back as text.
    QString rowKeyColumn() const;
    // Whether the table of the store has the column (names compared ignoring case).
    bool hasColumn(const QString& table, const QString& column);

    // The SQLite connection; nullptr on a server.
    sqlite3* handle();

private:
    friend class Transaction;

    QString m_path;
    bool m_server = false;
    std::unique_ptr<StoreEngine> m_engine;
};

} // namespace tess::storage
