/*
 * Classifies the connected PostgreSQL database as empty, this program's store or someone else's by
 * reading TSchemaInfo, and builds the schema creation and the connection check on that. inspect
 * itself throws for a foreign or wrong-version store, so its callers only have to tell Empty from
 * Ours. CreateServerSchema runs the check and the creation inside one transaction.
 */
#include "storage/ServerSchema.h"

#include "common/Namespaces.h"
#include "storage/Database.h"

namespace tess::storage {

extern const char kServerSchemaSql[]; // schema-server.sql, built in

QString ServerStoreOwner() {
    return QStringLiteral("Tessarin");
}

namespace {

enum class StoreState { Empty, Ours, Foreign };

// Tables of the schema the connection works in (the first of its search path).
int tableCount(Database& db, const QString& name = QString()) {
    // current_schema() limits the count to the first schema of the search path, where unqualified
    // table names are created.
    QString sql = QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                 "WHERE table_schema = current_schema()");
    QVariantList params;
    if (!name.isEmpty()) {
        sql += QStringLiteral(" AND table_name = ?");
        params << name;
    }
    return db.scalar(sql, params).toInt();
}

// What the database holds; throws the refusal for another program's or version's store.
StoreState inspect(Database& db) {
    // Read once up front so that each refusal below can name the database.
    const QString database = db.scalar(QStringLiteral("SELECT current_database()"));
    // The statements here write TSchemaInfo unquoted, which PostgreSQL folds to lower case, so
    // information_schema holds the lower-case name.
    if (tableCount(db, QStringLiteral("tschemainfo")) == 0) {
        if (tableCount(db) == 0)
            return StoreState::Empty;
        throw DbError(
            QStringLiteral(u"服务器数据库“%1”中已有别的数据表，它不是本程序的数据库。").arg(database));
    }
    Statement st = db.prepare(QStringLiteral("SELECT Program, SchemaVersion FROM TSchemaInfo"));
    QString program;
    qint64 version = 0;
    int rows = 0;
    while (st.step()) {
        program = st.text(0);
        version = st.integer(1);
        ++rows;
    }
    // Zero rows or several rows are refused the same way as another program's store.
    if (rows != 1 || program != ServerStoreOwner())
        throw DbError(QStringLiteral(u"服务器数据库“%1”属于另一个程序（%2），不是本程序的数据库。")
                          .arg(database, rows == 1 ? program : QStringLiteral(u"无法识别")));
    if (version > kServerSchemaVersion)
        throw DbError(QStringLiteral(u"服务器数据库“%1”的结构版本是 %2，比本程序能用的版本 %3 新，"
                                     u"请使用更新版本的程序。")
                          .arg(database)
                          .arg(version)
                          .arg(kServerSchemaVersion));
    if (version < kServerSchemaVersion)
        throw DbError(
            QStringLiteral(u"服务器数据库“%1”的结构版本是 %2，本程序需要版本 %3，请先升级服务器数据库。")
                .arg(database)
                .arg(version)
                .arg(kServerSchemaVersion));
    return StoreState::Ours;
}

} // namespace

bool CreateServerSchema(Database& db) {
    Transaction tx(db);
    // An existing store of this version is left untouched, and the transaction is not committed.
    if (inspect(db) == StoreState::Ours)
        return false;
    db.execScript(QString::fromUtf8(kServerSchemaSql));
    // This owner row is what inspect later recognises as Ours.
    db.exec(QStringLiteral("INSERT INTO TSchemaInfo (Program, SchemaVersion) VALUES (?, ?)"),
            {ServerStoreOwner(), kServerSchemaVersion});
    tx.commit();
    return true;
}

void CheckServerSchema(Database& db) {
    // Foreign and wrong-version stores already throw inside inspect; only an empty database is
    // refused here.
    if (inspect(db) == StoreState::Empty)
        throw DbError(
            QStringLiteral(u"服务器数据库“%1”中还没有本程序的数据表，请先建立（tessarin-cli server init）。")
                .arg(db.scalar(QStringLiteral("SELECT current_database()"))));
}

} // namespace tess::storage
