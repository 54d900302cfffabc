#pragma once

#include "common/AppError.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A database failure; what() is the text the user reads (SQLite's own message).
class DbError : public AppError {
public:
    explicit DbError(const QString& message) : AppError(message) {}
    explicit DbError(const std::string& utf8) : AppError(QString::fromStdString(utf8)) {}
};

class Database;

// What the user reads when another program holds the store and the wait for it ran out:
// "数据库文件正被另一个程序使用：" + the file.
QString StoreBusyMessage(const QString& dbFile);

// One prepared statement. Parameters are bound by position (1-based) or by name (":name");
// step() walks the rows. Owned by the caller; must not outlive its Database.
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
    Statement(Database* db, sqlite3_stmt* stmt);
    void check(int rc) const;

    Database* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// Holds a transaction open; rolls it back on destruction unless commit() was called.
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

// Thin RAII wrapper around one SQLite connection. Opening never creates a missing file: the
// database is made by the build and copied into the data directory, and a missing file is an error.
// A statement issued while the connection is closed reopens it with the same settings.
class Database {
public:
    explicit Database(QString filePath);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates a new, empty database file (build tools and tests only).
    static void createFile(const QString& filePath, const QString& schemaSql);

    void open();
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& filePath() const { return m_path; }

    Statement prepare(const QString& sql);
    // Runs one statement with positional parameters.
    void exec(const QString& sql, const QVariantList& params = {});
    // Runs a script of several statements without parameters (schema, pragmas).
    void execScript(const QString& sql);
    // Text of the first column of the first row; empty when there is no row or it is NULL.
    QString scalar(const QString& sql, const QVariantList& params = {});

    // Runs the engine's quick consistency check over every table and index: empty when the file
    // is sound, else what is wrong (the first few findings, one per line). Never throws for a
    // damaged file; a check that cannot run at all is reported as its error.
    QString quickCheck();

    qint64 lastInsertId() const;
    int changes() const;
    bool inTransaction() const;

    sqlite3* handle();

private:
    friend class Statement;
    void configure();
    // The engine's last error as the user reads it; a busy store is named as held by another program.
    QString errorText() const;
    bool isBusy() const;
    [[noreturn]] void fail(const QString& context) const;

    QString m_path;
    sqlite3* m_db = nullptr;
};
