// The SQLite engine: one file, opened without creating it, with a rollback journal and full syncs.
#include "common/Namespaces.h"
#include "storage/Database.h"
#include "storage/StoreEngine.h"

#include <QFile>
#include <QStringList>
#include <sqlite3.h>

namespace tess::storage {

namespace {

class SqliteEngine;

// Owns one prepared sqlite3_stmt and finalizes it on destruction; it holds a reference to its
// engine for error texts, so it must be destroyed before the engine.
class SqliteStatement : public EngineStatement {
public:
    SqliteStatement(SqliteEngine& db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(m_stmt); }

    void bind(int index, const QVariant& value) override;
    // sqlite3_bind_parameter_index gives 0 for a name the statement does not use; the name must
    // carry its prefix, as ":name".
    int parameterIndex(const QString& name) const override {
        return sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
    }
    bool step() override;
    // The return code is ignored, and bound values stay in place for the next run.
    void reset() override { sqlite3_reset(m_stmt); }
    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QString columnName(int column) const override {
        return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
    }
    QString text(int column) const override;
    qint64 integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    QVariant value(int column) const override;

private:
    SqliteEngine& m_db;
    sqlite3_stmt* m_stmt;
};

class SqliteEngine : public StoreEngine {
public:
    explicit SqliteEngine(QString path) : m_path(std::move(path)) {}
    ~SqliteEngine() override { close(); }

    void open() override;
    // sqlite3_close_v2 defers the real close while statements are still unfinalized; m_db is
    // cleared so a later open reconnects.
    void close() override {
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }
    bool isOpen() const override { return m_db != nullptr; }
    std::unique_ptr<EngineStatement> prepare(const QString& sql) override;
    void execScript(const QString& sql) override;
    // IMMEDIATE takes the write lock at BEGIN, so a store held by another writer fails here, after
    // the busy timeout, rather than partway through the transaction.
    void begin() override { execScript(QStringLiteral("BEGIN IMMEDIATE")); }
    void commit() override { execScript(QStringLiteral("COMMIT")); }
    void rollback() override {
        // Autocommit on means no transaction is open, so there is nothing to roll back.
        if (!m_db || sqlite3_get_autocommit(m_db))
            return;
        try {
            execScript(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // The connection is unusable anyway; SQLite rolls back when it closes.
        }
    }
    QString quickCheck() override;
    qint64 lastInsertId() override { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }
    int changes() const override { return m_db ? sqlite3_changes(m_db) : 0; }
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }

    sqlite3* handle() {
        open();
        return m_db;
    }
    // The engine's last error as the user reads it; a busy store is named as held by another program.
    QString errorText() const;
    // Used by bind and prepare to turn the connection's current error into a DbError.
    [[noreturn]] void fail() const { throw DbError(errorText().toStdString()); }

private:
    void configure();
    bool isBusy() const;

    QString m_path;
    sqlite3* m_db = nullptr;
};

// Null and invalid variants bind NULL; Int, LongLong, UInt and Bool bind as 64-bit integers,
// Double as a float, QByteArray as a blob, and every other type, ULongLong and dates included, as
// the UTF-8 text of toString.
void SqliteStatement::bind(int index, const QVariant& value) {
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the local buffer is
            // destroyed at the end of this case.
            rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        m_db.fail();
}

// The message is read before sqlite3_reset, and the reset readies the statement to be run again
// after the throw.
bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString message = m_db.errorText();
    sqlite3_reset(m_stmt);
    throw DbError(message);
}

QString SqliteStatement::text(int column) const {
    // sqlite3_column_text is called before sqlite3_column_bytes so the byte count is that of the
    // UTF-8 text; a NULL gives a null QString.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return QString();
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QVariant SqliteStatement::value(int column) const {
    // Follows the storage class of this row's value, not the declared column type.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                                   sqlite3_column_bytes(m_stmt, column)));
    default:
        return QVariant(text(column));
    }
}

void SqliteEngine::open() {
    if (m_db)
        return;
    const QByteArray name = QFile::encodeName(m_path);
    // Checked first because the open below never creates a file, and a missing store gets its own
    // message; an already open engine returned above.
    if (!QFile::exists(m_path))
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(m_path).toStdString());
    sqlite3* raw = nullptr;
    // NOMUTEX turns off SQLite's per-connection locking, so the connection must be used by one
    // thread at a time.
    const int rc =
        sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a handle, which carries the reason and must be closed.
        const std::string why = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw DbError(why);
    }
    m_db = raw;
    try {
        configure();
    } catch (...) {
        close();
        throw;
    }
}

void SqliteEngine::configure() {
    // Waits up to 5000 ms for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // A rollback journal with full syncs: a power cut during a commit never corrupts the file.
    execScript(QStringLiteral("PRAGMA locking_mode=NORMAL; PRAGMA journal_mode=DELETE; "
                              "PRAGMA synchronous=FULL;"));
    // Reading the schema proves the file really is a database (a text file opens "fine").
    std::unique_ptr<EngineStatement> st = prepare(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // The step result is unused; a file that is not a database makes prepare or step throw.
    st->step();
}

bool SqliteEngine::isBusy() const {
    // The mask drops the extended code, so for example SQLITE_BUSY_SNAPSHOT counts as SQLITE_BUSY.
    const int code = m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_OK;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

QString SqliteEngine::errorText() const {
    if (!m_db)
        return QStringLiteral("database closed");
    // After the busy timeout: another program holds the store (or its lock) for writing.
    if (isBusy())
        return StoreBusyMessage(m_path);
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

// Compiles only the first statement of the text; a text with several statements goes to execScript
// instead.
std::unique_ptr<EngineStatement> SqliteEngine::prepare(const QString& sql) {
    open();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK)
        fail();
    return std::make_unique<SqliteStatement>(*this, stmt);
}

void SqliteEngine::execScript(const QString& sql) {
    open();
    char* err = nullptr;
    // sqlite3_exec runs each statement of the text in turn and stops at the first error; its
    // message is freed after being copied.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = isBusy() ? errorText() : QString::fromUtf8(err ? err : sqlite3_errmsg(m_db));
        sqlite3_free(err);
        throw DbError(message);
    }
}

// Returns an empty string for a sound file, otherwise up to ten findings one per line, or the
// error message when the check itself cannot run.
QString SqliteEngine::quickCheck() {
    QStringList findings;
    try {
        std::unique_ptr<EngineStatement> st = prepare(QStringLiteral("PRAGMA quick_check(10)"));
        while (st->step())
            findings.append(st->text(0));
    } catch (const DbError& e) {
        return e.message();
    }
    if (findings == QStringList{QStringLiteral("ok")})
        return QString();
    return findings.join(u'\n');
}

} // namespace

std::unique_ptr<StoreEngine> MakeSqliteEngine(const QString& filePath) {
    return std::make_unique<SqliteEngine>(filePath);
}

sqlite3* SqliteHandle(StoreEngine& engine) {
    auto* sqlite = dynamic_cast<SqliteEngine*>(&engine);
    // A PostgreSQL engine gives nullptr; a SQLite one opens its file if needed.
    return sqlite ? sqlite->handle() : nullptr;
}

// Makes a new store: any old file at the path is removed, an empty database file is created with
// CREATE and closed, since SqliteEngine::open refuses a missing file, and it is then opened
// through Database to run the schema script.
void Database::createFile(const QString& filePath, const QString& schemaSql) {
    QFile::remove(filePath);
    sqlite3* raw = nullptr;
    const QByteArray name = QFile::encodeName(filePath);
    if (sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        const std::string why = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw DbError(why);
    }
    sqlite3_close(raw);
    Database db(filePath);
    db.open();
    db.execScript(schemaSql);
    db.close();
}

} // namespace tess::storage
