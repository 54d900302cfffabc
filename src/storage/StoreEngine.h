#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace tess::storage {

// The engine behind Database and Statement: SQLite (SqliteEngine.cpp) or PostgreSQL
// (PgEngine.cpp). Private to src/storage; callers see only Database. Every failure is a DbError.

class EngineStatement {
public:
    virtual ~EngineStatement() = default;
    virtual void bind(int index, const QVariant& value) = 0;
    // The 1-based position of a named parameter (":name" with its prefix); 0 when unknown.
    virtual int parameterIndex(const QString& name) const = 0;
    virtual bool step() = 0;
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual QString text(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual QVariant value(int column) const = 0;
};

class StoreEngine {
public:
    virtual ~StoreEngine() = default;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual std::unique_ptr<EngineStatement> prepare(const QString& sql) = 0;
    virtual void execScript(const QString& sql) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    // Never throws: a connection that cannot roll back ends the transaction by closing.
    virtual void rollback() = 0;
    virtual QString quickCheck() = 0;
    virtual qint64 lastInsertId() = 0;
    virtual int changes() const = 0;
    virtual bool inTransaction() const = 0;
};

std::unique_ptr<StoreEngine> MakeSqliteEngine(const QString& filePath);
std::unique_ptr<StoreEngine> MakePgEngine(const QString& connection);
// The SQLite connection of a SQLite engine, else nullptr.
struct sqlite3* SqliteHandle(StoreEngine& engine);

} // namespace tess::storage
