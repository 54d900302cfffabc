/*
 * Defines the storage layer's database access. Database holds one engine, SQLite for a file path
 * or a PostgreSQL engine for a server connection, and forwards opening, preparing and executing to
 * it. Statement wraps one engine statement, with 1-based parameter binding and row stepping.
 * Transaction begins on construction and rolls back on destruction unless commit ran. The
 * remaining Database methods build SQL fragments whose syntax differs between the two engines.
 */
#include "storage/Database.h"

#include "common/Namespaces.h"
#include "storage/StoreEngine.h"

namespace tess::storage {

// ---------------------------------------------------------------- Statement

Statement::Statement(std::unique_ptr<EngineStatement> impl) : m_impl(std::move(impl)) {}
// Moving transfers the engine statement; a moved-from Statement may only be destroyed or assigned
// to.
Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;
Statement::~Statement() = default;

Statement& Statement::bind(int index, const QVariant& value) {
    m_impl->bind(index, value);
    return *this;
}

Statement& Statement::bind(const QString& name, const QVariant& value) {
    const int index = m_impl->parameterIndex(name);
    // The engine reports an unknown parameter name as index 0, because real indices start at 1, so
    // this throws instead of binding nothing.
    if (index == 0)
        throw DbError("unknown statement parameter " + name.toStdString());
    return bind(index, value);
}

Statement& Statement::bindAll(const QVariantList& values) {
    // Parameters are 1-based: values[0] binds to ?1, values[1] to ?2.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
    return *this;
}

bool Statement::step() {
    return m_impl->step();
}

void Statement::exec() {
    // Any result rows are stepped through and dropped; the reset afterwards lets the statement run
    // again.
    while (step()) {
    }
    m_impl->reset();
}

void Statement::reset() {
    m_impl->reset();
}

int Statement::columnCount() const {
    return m_impl->columnCount();
}

QString Statement::columnName(int column) const {
    return m_impl->columnName(column);
}

QString Statement::text(int column) const {
    return m_impl->text(column);
}

qint64 Statement::integer(int column) const {
    return m_impl->integer(column);
}

bool Statement::isNull(int column) const {
    return m_impl->isNull(column);
}

QVariant Statement::value(int column) const {
    return m_impl->value(column);
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : m_db(db) {
    m_db.m_engine->begin();
}

Transaction::~Transaction() {
    // Leaving the scope without commit, for example through an exception, undoes everything done
    // since begin.
    if (!m_done)
        m_db.m_engine->rollback();
}

void Transaction::commit() {
    m_db.m_engine->commit();
    // The flag is set only after the engine's commit returns; if commit throws, the destructor
    // still attempts a rollback.
    m_done = true;
}

// ---------------------------------------------------------------- Database

Database::Database(QString filePath) : m_path(std::move(filePath)), m_engine(MakeSqliteEngine(m_path)) {}

Database::Database(const ServerAddress& server)
    : m_path(server.connection), m_server(true), m_engine(MakePgEngine(server.connection)) {}

Database::~Database() = default;

QString StoreBusyMessage(const QString& dbFile) {
    return QStringLiteral(u"数据库文件正被另一个程序使用：") + dbFile;
}

void Database::open() {
    m_engine->open();
}

void Database::close() {
    m_engine->close();
}

bool Database::isOpen() const {
    return m_engine->isOpen();
}

sqlite3* Database::handle() {
    return SqliteHandle(*m_engine);
}

Statement Database::prepare(const QString& sql) {
    return Statement(m_engine->prepare(sql));
}

void Database::exec(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    st.exec();
}

void Database::execScript(const QString& sql) {
    m_engine->execScript(sql);
}

QString Database::scalar(const QString& sql, const QVariantList& params) {
    Statement st = prepare(sql);
    st.bindAll(params);
    // The first column of the first row, as text; an empty string when the query returns no row.
    return st.step() ? st.text(0) : QString();
}

QString Database::quickCheck() {
    return m_engine->quickCheck();
}

qint64 Database::lastInsertId() const {
    return m_engine->lastInsertId();
}

int Database::changes() const {
    return m_engine->changes();
}

bool Database::inTransaction() const {
    return m_engine->inTransaction();
}

QString Database::containsCondition(const QString& expr) const {
    // Both functions return the 1-based position of the substring, or 0 when it is absent. For
    // example, containsCondition("name") on SQLite gives "instr(name, ?) > 0", with the substring
    // bound to the placeholder.
    return m_server ? QStringLiteral("strpos(%1, ?) > 0").arg(expr)
                    : QStringLiteral("instr(%1, ?) > 0").arg(expr);
}

// The pattern bound to ? uses a backslash as its escape character, so callers write \% or \_ for a
// literal percent sign or underscore.
QString Database::likeAsciiCaseCondition(const QString& expr) const {
    // SQLite's LIKE folds ASCII letters only. The server's LIKE folds nothing, and its lower()
    // folds ASCII only under the "C" collation, whatever the database's own collation is.
    return m_server
               ? QStringLiteral("lower(%1 COLLATE \"C\") like lower(? COLLATE \"C\") escape '\\'").arg(expr)
               : QStringLiteral("%1 like ? escape '\\'").arg(expr);
}

QString Database::rowKeyColumn() const {
    return m_server ? QStringLiteral("ctid") : QStringLiteral("rowid");
}

bool Database::hasColumn(const QString& table, const QString& column) {
    // The count comes back as text from scalar, so it is compared with "0". Table and column names
    // are matched case-insensitively, within the current schema only.
    if (m_server)
        return scalar(
                   QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = "
                                  "current_schema() AND lower(table_name) = lower(?) AND lower(column_name) "
                                  "= lower(?)"),
                   {table, column}) != QStringLiteral("0");
    return scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE lower(name) = lower(?)"),
                  {table, column}) != QStringLiteral("0");
}

} // namespace tess::storage
