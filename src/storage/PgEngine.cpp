// The PostgreSQL engine: one libpq connection, statements sent with their parameters apart from
// the text (extended protocol), results read whole, values mapped to what SQLite would give.
#include "common/Namespaces.h"
#include "storage/Database.h"
#include "storage/PgParameters.h"
#include "storage/StoreEngine.h"

#include <QByteArray>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <libpq-fe.h>

namespace tess::storage {

namespace {

// Type oids of the server's built-in types (pg_type.dat).
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

// SQLSTATE codes the engine answers itself.
const char kUndefinedLastval[] = "55000"; // lastval() before any insert
const char kLockTimeout[] = "55P03";

QString lostText(const QString& why) {
    return QStringLiteral(u"与数据库服务器的连接已断开：") + why;
}

QString lostInTransactionText() {
    return QStringLiteral(u"与数据库服务器的连接已断开，这次操作的修改均未保存。");
}

QString serverText(const char* text) {
    return QString::fromUtf8(text).trimmed();
}

// Reads a text the way SQLite reads a number out of it: leading blanks, an integer prefix, or a
// decimal number cut to its integer part; 0 when there is none.
qint64 leadingInteger(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    bool ok = false;
    const qint64 whole = t.toLongLong(&ok);
    if (ok)
        return whole;
    const double real = t.toDouble(&ok);
    if (ok && std::isfinite(real)) {
        if (real >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (real <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(real);
    }
    qsizetype end = (!t.isEmpty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9')
        ++end;
    return t.left(end).toLongLong();
}

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

class PgEngine;

class PgStatement : public EngineStatement {
public:
    PgStatement(PgEngine& db, ServerStatementText text)
        : m_db(db), m_text(std::move(text)), m_values(size_t(m_text.parameterCount)),
          m_types(size_t(m_text.parameterCount), 0), m_formats(size_t(m_text.parameterCount), 0) {}

    void bind(int index, const QVariant& value) override;
    int parameterIndex(const QString& name) const override { return m_text.names.value(name); }
    bool step() override;
    void reset() override {
        m_result.reset();
        m_row = -1;
    }
    int columnCount() const override { return m_result ? PQnfields(m_result.get()) : 0; }
    QString columnName(int column) const override {
        return m_result ? QString::fromUtf8(PQfname(m_result.get(), column)) : QString();
    }
    QString text(int column) const override;
    qint64 integer(int column) const override;
    bool isNull(int column) const override {
        return !current(column) || PQgetisnull(m_result.get(), m_row, column);
    }
    QVariant value(int column) const override;

private:
    // Whether the current row has that column.
    bool current(int column) const {
        return m_result && m_row >= 0 && m_row < PQntuples(m_result.get()) && column >= 0 &&
               column < PQnfields(m_result.get());
    }
    QByteArray raw(int column) const {
        return QByteArray(PQgetvalue(m_result.get(), m_row, column),
                          PQgetlength(m_result.get(), m_row, column));
    }
    QByteArray bytes(int column) const;

    PgEngine& m_db;
    ServerStatementText m_text;
    std::vector<std::optional<QByteArray>> m_values;
    std::vector<Oid> m_types;
    std::vector<int> m_formats;
    Result m_result;
    int m_row = -1;
};

class PgEngine : public StoreEngine {
public:
    explicit PgEngine(QString connection) : m_connection(std::move(connection)) {}
    ~PgEngine() override { close(); }

    void open() override;
    void close() override {
        if (m_conn) {
            PQfinish(m_conn);
            m_conn = nullptr;
        }
    }
    bool isOpen() const override { return m_conn != nullptr; }
    std::unique_ptr<EngineStatement> prepare(const QString& sql) override {
        open();
        return std::make_unique<PgStatement>(*this, ToServerParameters(sql));
    }
    void execScript(const QString& sql) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    QString quickCheck() override;
    qint64 lastInsertId() override;
    int changes() const override { return m_changes; }
    bool inTransaction() const override {
        if (!m_conn)
            return false;
        const PGTransactionStatusType status = PQtransactionStatus(m_conn);
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }

    // Runs a statement with its parameters; throws DbError unless the server carried it out.
    Result run(const QByteArray& sql, int count, const Oid* types, const char* const* values,
               const int* lengths, const int* formats);

private:
    // Throws the failure of a result (or of the connection, which is then closed).
    [[noreturn]] void fail(const PGresult* result);
    void noteChanges(const PGresult* result);

    QString m_connection;
    PGconn* m_conn = nullptr;
    int m_changes = 0;
    bool m_inTransaction = false; // a Transaction is open (begin() until commit() or rollback())
    bool m_lostInTransaction = false;
};

void ignoreNotice(void*, const char*) {}

void PgEngine::open() {
    if (m_conn)
        return;
    if (m_lostInTransaction)
        throw DbError(lostInTransactionText());
    const QByteArray connection = m_connection.toUtf8();
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.constData(), &parseError);
    if (!options) {
        const QString why = parseError ? serverText(parseError) : QStringLiteral("out of memory");
        PQfreemem(parseError);
        throw DbError(QStringLiteral(u"服务器连接设置有误：") + why);
    }
    bool hasPassword = false;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            hasPassword = true;
    PQconninfoFree(options);
    if (hasPassword)
        throw DbError(
            QStringLiteral(u"服务器连接设置中不能写密码：请把密码放在 ~/.pgpass 文件中，或使用本机认证。"));

    // The caller's settings come in place of "dbname"; a wait of its own and the program's name
    // only when they give none, and always UTF-8, which is what every text is sent and read as.
    const char* const keys[] = {"connect_timeout", "fallback_application_name", "dbname", "client_encoding",
                                nullptr};
    const char* const values[] = {"10", "tessarin", connection.constData(), "UTF8", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn)
        throw DbError(QStringLiteral(u"无法连接数据库服务器：out of memory"));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString why = serverText(PQerrorMessage(conn));
        PQfinish(conn);
        throw DbError(QStringLiteral(u"无法连接数据库服务器：") + why);
    }
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    m_conn = conn;
    m_changes = 0;
    try {
        // A row another clerk holds is waited for a while, not for ever; string literals are
        // read as standard SQL whatever the server's default.
        execScript(QStringLiteral("SET lock_timeout = '5s'; SET standard_conforming_strings = on"));
    } catch (...) {
        close();
        throw;
    }
}

void PgEngine::fail(const PGresult* result) {
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD) {
        const QString why = m_conn ? serverText(PQerrorMessage(m_conn)) : QString();
        close();
        if (m_inTransaction)
            m_lostInTransaction = true;
        throw DbError(lostText(why));
    }
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state && qstrcmp(state, kLockTimeout) == 0)
        throw DbError(QStringLiteral(u"服务器上的这些数据正被另一个用户修改，等了5秒仍未完成，请稍后再试。"));
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString message = primary ? serverText(primary) : serverText(PQerrorMessage(m_conn));
    if (const char* detail = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL) : nullptr)
        message += u'\n' + serverText(detail);
    throw DbError(message);
}

void PgEngine::noteChanges(const PGresult* result) {
    // Like SQLite's count: only a statement that changes rows sets it.
    const QByteArray status = PQcmdStatus(const_cast<PGresult*>(result));
    if (status.startsWith("INSERT") || status.startsWith("UPDATE") || status.startsWith("DELETE") ||
        status.startsWith("MERGE"))
        m_changes = QByteArray(PQcmdTuples(const_cast<PGresult*>(result))).toInt();
}

Result PgEngine::run(const QByteArray& sql, int count, const Oid* types, const char* const* values,
                     const int* lengths, const int* formats) {
    open();
    Result result(PQexecParams(m_conn, sql.constData(), count, types, values, lengths, formats, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        fail(result.get());
    noteChanges(result.get());
    return result;
}

void PgEngine::execScript(const QString& sql) {
    open();
    // Several statements without parameters: the simple protocol, which runs them in order and
    // stops at the first failure.
    Result result(PQexec(m_conn, sql.toUtf8().constData()));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        fail(result.get());
    noteChanges(result.get());
}

void PgEngine::begin() {
    open();
    // The server only warns about a BEGIN inside a transaction; SQLite refuses it, and so do we,
    // or the inner commit would end the outer transaction.
    if (inTransaction())
        throw DbError(QStringLiteral("cannot start a transaction within a transaction"));
    execScript(QStringLiteral("BEGIN"));
    m_inTransaction = true;
}

void PgEngine::commit() {
    if (m_lostInTransaction)
        throw DbError(lostInTransactionText());
    if (!inTransaction())
        throw DbError(QStringLiteral("cannot commit - no transaction is active"));
    open();
    Result result(PQexec(m_conn, "COMMIT"));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK)
        fail(result.get());
    m_inTransaction = false;
    // A transaction in which a statement failed ends in a rollback, which COMMIT reports
    // quietly as "ROLLBACK".
    if (qstrcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
        throw DbError(QStringLiteral(u"数据库事务中有语句失败，这次操作的修改已全部撤销。"));
}

void PgEngine::rollback() {
    m_inTransaction = false;
    m_lostInTransaction = false;
    if (!m_conn || PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        return;
    Result result(PQexec(m_conn, "ROLLBACK"));
    // A connection that cannot roll back is dropped: the server then rolls back by itself.
    if (!result || PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        close();
}

QString PgEngine::quickCheck() {
    try {
        open();
        run(QByteArrayLiteral("SELECT 1"), 0, nullptr, nullptr, nullptr, nullptr);
    } catch (const DbError& e) {
        return e.message();
    }
    return QString();
}

qint64 PgEngine::lastInsertId() {
    // lastval(): the key the session's last insert drew from an identity, asked for only when a
    // caller needs it, so the callers' INSERT statements stay as they are.
    if (!m_conn)
        return 0;
    Result result(PQexec(m_conn, "SELECT lastval()"));
    if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK)
        return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (state && qstrcmp(state, kUndefinedLastval) == 0)
        return 0;
    fail(result.get());
}

void PgStatement::bind(int index, const QVariant& value) {
    if (index < 1 || index > m_text.parameterCount)
        throw DbError(QStringLiteral("column index out of range"));
    const size_t at = size_t(index - 1);
    m_types[at] = 0; // the server takes the type from where the parameter stands
    m_formats[at] = 0;
    if (!value.isValid() || value.isNull()) {
        m_values[at].reset();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        m_values[at] = QByteArray::number(value.toLongLong());
        break;
    case QMetaType::Double:
        m_values[at] = QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    case QMetaType::QByteArray:
        m_values[at] = value.toByteArray();
        m_types[at] = kByteaOid;
        m_formats[at] = 1; // the bytes as they are
        break;
    default:
        m_values[at] = value.toString().toUtf8();
        break;
    }
}

bool PgStatement::step() {
    if (!m_result) {
        std::vector<const char*> values(m_values.size());
        std::vector<int> lengths(m_values.size());
        for (size_t i = 0; i < m_values.size(); ++i) {
            values[i] = m_values[i] ? m_values[i]->constData() : nullptr;
            lengths[i] = m_values[i] ? int(m_values[i]->size()) : 0;
        }
        m_result = m_db.run(m_text.sql, m_text.parameterCount, m_types.data(), values.data(), lengths.data(),
                            m_formats.data());
        m_row = -1;
    }
    if (++m_row < PQntuples(m_result.get()))
        return true;
    // Like SQLite, a statement stepped past its end runs again on the next step.
    m_result.reset();
    m_row = -1;
    return false;
}

QByteArray PgStatement::bytes(int column) const {
    size_t length = 0;
    unsigned char* decoded = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), m_row, column)), &length);
    if (!decoded)
        throw DbError(QStringLiteral("out of memory"));
    QByteArray out(reinterpret_cast<const char*>(decoded), qsizetype(length));
    PQfreemem(decoded);
    return out;
}

QString PgStatement::text(int column) const {
    if (isNull(column))
        return QString();
    switch (PQftype(m_result.get(), column)) {
    case kBoolOid:
        return raw(column) == "t" ? QStringLiteral("1") : QStringLiteral("0");
    case kByteaOid:
        return QString::fromUtf8(bytes(column));
    default:
        return QString::fromUtf8(raw(column));
    }
}

qint64 PgStatement::integer(int column) const {
    if (isNull(column))
        return 0;
    if (PQftype(m_result.get(), column) == kBoolOid)
        return raw(column) == "t" ? 1 : 0;
    return leadingInteger(PQftype(m_result.get(), column) == kByteaOid ? bytes(column) : raw(column));
}

QVariant PgStatement::value(int column) const {
    if (isNull(column))
        return QVariant();
    switch (PQftype(m_result.get(), column)) {
    case kBoolOid:
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
        return QVariant(static_cast<qlonglong>(integer(column)));
    case kFloat4Oid:
    case kFloat8Oid:
        return QVariant(raw(column).toDouble());
    case kNumericOid: {
        // sum() of integers comes back as numeric: a whole number stays an integer, as in SQLite.
        const QByteArray digits = raw(column);
        bool whole = false;
        const qlonglong n = digits.toLongLong(&whole);
        return whole ? QVariant(n) : QVariant(digits.toDouble());
    }
    case kByteaOid:
        return QVariant(bytes(column));
    default:
        return QVariant(text(column));
    }
}

} // namespace

std::unique_ptr<StoreEngine> MakePgEngine(const QString& connection) {
    return std::make_unique<PgEngine>(connection);
}

} // namespace tess::storage
