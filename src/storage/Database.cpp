#include "storage/Database.h"

#include <QFile>
#include <QStringList>
#include <sqlite3.h>

// ---------------------------------------------------------------- Statement

Statement::Statement(Database* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK)
        m_db->fail(QString());
}

Statement& Statement::bind(int index, const QVariant& value) {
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
    check(rc);
    return *this;
}

Statement& Statement::bind(const QString& name, const QVariant& value) {
    const QByteArray key = name.toUtf8();
    const int index = sqlite3_bind_parameter_index(m_stmt, key.constData());
    if (index == 0)
        throw DbError("unknown statement parameter " + key.toStdString());
    return bind(index, value);
}

Statement& Statement::bindAll(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString message = m_db->errorText();
    sqlite3_reset(m_stmt);
    throw DbError(message);
}

void Statement::exec() {
    while (step()) {
    }
    sqlite3_reset(m_stmt);
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return QString();
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QVariant Statement::value(int column) const {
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

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : m_db(db) {
    m_db.execScript(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
    if (!m_done && m_db.isOpen() && m_db.inTransaction()) {
        try {
            m_db.execScript(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // The connection is unusable anyway; SQLite rolls back when it closes.
        }
    }
}

void Transaction::commit() {
    m_db.execScript(QStringLiteral("COMMIT"));
    m_done = true;
}

// ---------------------------------------------------------------- Database

Database::Database(QString filePath) : m_path(std::move(filePath)) {}

Database::~Database() {
    close();
}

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

void Database::open() {
    if (m_db)
        return;
    const QByteArray name = QFile::encodeName(m_path);
    if (!QFile::exists(m_path))
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(m_path).toStdString());
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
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

void Database::configure() {
    sqlite3_busy_timeout(m_db, 5000);
    // A rollback journal with full syncs: a power cut during a commit never corrupts the file.
    execScript(QStringLiteral("PRAGMA locking_mode=NORMAL; PRAGMA journal_mode=DELETE; "
                              "PRAGMA synchronous=FULL;"));
    // Reading the schema proves the file really is a database (a text file opens "fine").
    scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
}

void Database::close() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

sqlite3* Database::handle() {
    open();
    return m_db;
}

bool Database::isBusy() const {
    const int code = m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_OK;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

QString Database::errorText() const {
    if (!m_db)
        return QStringLiteral("database closed");
    // After the busy timeout: another program holds the store (or its lock) for writing.
    if (isBusy())
        return StoreBusyMessage(m_path);
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

QString StoreBusyMessage(const QString& dbFile) {
    return QStringLiteral(u"数据库文件正被另一个程序使用：") + dbFile;
}

void Database::fail(const QString& context) const {
    QString message = errorText();
    if (!context.isEmpty())
        message = context + QStringLiteral(": ") + message;
    throw DbError(message.toStdString());
}

Statement Database::prepare(const QString& sql) {
    open();
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK)
        fail(QString());
    return Statement(this, stmt);
}

void Database::exec(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    st.exec();
}

void Database::execScript(const QString& sql) {
    open();
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = isBusy() ? errorText() : QString::fromUtf8(err ? err : sqlite3_errmsg(m_db));
        sqlite3_free(err);
        throw DbError(message);
    }
}

QString Database::scalar(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    return st.step() ? st.text(0) : QString();
}

QString Database::quickCheck() {
    QStringList findings;
    try {
        Statement st = prepare(QStringLiteral("PRAGMA quick_check(10)"));
        while (st.step())
            findings.append(st.text(0));
    } catch (const DbError& e) {
        return e.message();
    }
    if (findings == QStringList{QStringLiteral("ok")})
        return QString();
    return findings.join(u'\n');
}

qint64 Database::lastInsertId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool Database::inTransaction() const {
    return m_db && !sqlite3_get_autocommit(m_db);
}
