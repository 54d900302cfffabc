/*
 * Tests the Database wrapper end to end: opening and refusing files, the journal and sync
 * settings, parameter binding, reading typed values, transactions, change counts, reopening, row
 * ids, integrity checks and lock contention. Tests that need a table T use the DatabaseOn fixture,
 * which gets a fresh connection from FreshTableOn for each StoreKind parameter. The other tests
 * build a file-backed store with freshDb and drive it directly. DamagedStore supplies page damage
 * and TestEnv supplies scratch directories.
 */
#include "storage/Database.h"
#include "common/Namespaces.h"
#include "support/DamagedStore.h"
#include "support/EngineFixture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// Each call makes a new scratch directory, so tests never share a file; T's AUTOINCREMENT key is
// what IdentitiesAreNeverReused relies on.
QString freshDb() {
    const QString path = FreshTestDir(QStringLiteral("db")) + QStringLiteral("/t.db");
    Database::createFile(path,
                         QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"));
    return path;
}

// TESS_ON_BOTH_ENGINES instantiates every TEST_P below once per StoreKind, and SetUp gives each
// run its own connection.
class DatabaseOn : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { db = FreshTableOn(GetParam()); }
    std::unique_ptr<Database> db;
};
TESS_ON_BOTH_ENGINES(DatabaseOn);
} // namespace

// A missing path must fail without leaving a file behind, and 4096 bytes of 'x' must be rejected
// on open rather than on first use.
TEST(Database, OpenRefusesMissingAndNonDatabaseFiles) {
    Database missing(FreshTestDir(QStringLiteral("x")) + QStringLiteral("/none.db"));
    EXPECT_THROW(missing.open(), DbError);
    EXPECT_FALSE(QFile::exists(missing.filePath())) << "opening must never create an empty store";

    const QString junkPath = FreshTestDir(QStringLiteral("junk")) + QStringLiteral("/junk.db");
    QFile junk(junkPath);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    Database db(junkPath);
    EXPECT_THROW(db.open(), DbError);
    EXPECT_FALSE(db.isOpen());
}

// In SQLite, journal_mode "delete" is the rollback journal and synchronous 2 is FULL.
TEST(Database, RunsWithRollbackJournalAndFullSync) {
    Database db(freshDb());
    db.open();
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA synchronous")), QStringLiteral("2"));
}

TEST_P(DatabaseOn, BindsUserTextLiterallyByPositionAndName) {
    // Quotes, LIKE wildcards, a statement terminator, a comment marker and placeholder-looking
    // tokens must all be stored and matched as plain data.
    const QString tricky = QStringLiteral("O'Brien %_ \"; DROP TABLE T; -- ? :n $1 中文");
    db->exec(QStringLiteral("INSERT INTO T (Name) VALUES (?)"), {tricky});
    // ":n" appears twice but is bound once by name, while "?2" is bound by index to 3.
    Statement st = db->prepare(QStringLiteral("SELECT Name FROM T WHERE Name = :n AND length(:n) > ?2"));
    st.bind(QStringLiteral(":n"), tricky);
    st.bind(2, 3);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), tricky);
    EXPECT_FALSE(st.step());
    // Binding a name the statement lacks throws instead of being ignored.
    EXPECT_THROW(st.bind(QStringLiteral(":missing"), 1), DbError);
    // One row still counted proves the embedded DROP never ran.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM T")), QStringLiteral("1"))
        << "T is still there";
}

TEST_P(DatabaseOn, NullReadsAsEmptyTextAndErrorsCarryTheEnginesMessage) {
    db->exec(QStringLiteral("INSERT INTO T (Name) VALUES (NULL)"));
    // A NULL column and a query with no row both read as an empty QString through scalar, so
    // callers cannot tell them apart.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM T")), QString());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM T WHERE ID = -1")), QString());
    try {
        db->exec(QStringLiteral("SELECT nosuchcolumn FROM T"));
        FAIL() << "expected an error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuchcolumn"))) << e.message().toStdString();
        // The error carries the engine's own text, which names the bad column, with no severity
        // prefix.
        EXPECT_FALSE(e.message().startsWith(QStringLiteral("ERROR"))) << "the message alone";
    }
}

// Every kind of value comes back as it was bound, and reads as SQLite would read it.
TEST_P(DatabaseOn, ValuesRoundTripByType) {
    // The server engine needs its own type names, while SQLite takes affinity names.
    db->execScript(GetParam() == StoreKind::Server
                       ? QStringLiteral("CREATE TABLE V (I BIGINT, R DOUBLE PRECISION, S TEXT, B BYTEA)")
                       : QStringLiteral("CREATE TABLE V (I INTEGER, R REAL, S TEXT, B BLOB)"));
    // The explicit length keeps the leading NUL byte, which would otherwise end the literal at
    // zero bytes.
    QByteArray blob("\x00\x01\xff'?\\x", 8);
    db->exec(QStringLiteral("INSERT INTO V VALUES (?,?,?,?)"),
             {qint64(1) << 40, 2.5, QStringLiteral(u"表 ?"), blob});
    db->exec(QStringLiteral("INSERT INTO V VALUES (?,?,?,?)"),
             {QVariant(), QVariant(), QVariant(), QVariant()});
    db->exec(QStringLiteral("INSERT INTO V VALUES (?,?,?,?)"), {-7, 0.1, QString(), QByteArray()});

    // NULLS FIRST fixes the order: the all-NULL row, then -7, then 2^40.
    Statement st = db->prepare(QStringLiteral("SELECT I, R, S, B FROM V ORDER BY I NULLS FIRST"));
    ASSERT_TRUE(st.step());
    for (int c = 0; c < 4; ++c) {
        // For NULL, value is invalid, while text and integer fall back to empty and 0.
        EXPECT_TRUE(st.isNull(c));
        EXPECT_FALSE(st.value(c).isValid());
        EXPECT_EQ(st.text(c), QString());
        EXPECT_EQ(st.integer(c), 0);
    }
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0), QVariant(qlonglong(-7)));
    // A bound 0.1 reads back as the shortest text "0.1", not a long binary expansion.
    EXPECT_EQ(st.text(1), QStringLiteral("0.1"));
    EXPECT_FALSE(st.isNull(2)) << "an empty text is not NULL";
    EXPECT_EQ(st.value(3), QVariant(QByteArray()));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0), QVariant(qlonglong(1) << 40));
    EXPECT_EQ(st.value(1), QVariant(2.5));
    // integer truncates the real 2.5 to 2.
    EXPECT_EQ(st.integer(1), 2);
    // 2^40 is 1099511627776.
    EXPECT_EQ(st.text(0), QStringLiteral("1099511627776"));
    EXPECT_EQ(st.value(2), QVariant(QStringLiteral(u"表 ?")));
    EXPECT_EQ(st.value(3).toByteArray(), blob);
    EXPECT_FALSE(st.step());

    // Computed values read as numbers too: a count, a sum, a comparison.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM V")), QStringLiteral("3"));
    Statement sums = db->prepare(QStringLiteral("SELECT sum(I), 1 = 1, 1 = 2 FROM V"));
    ASSERT_TRUE(sums.step());
    // sum skips the NULL row: 1099511627776 - 7 = 1099511627769.
    EXPECT_EQ(sums.value(0), QVariant(qlonglong((qint64(1) << 40) - 7)));
    EXPECT_EQ(sums.text(1), QStringLiteral("1"));
    EXPECT_EQ(sums.integer(2), 0);
}

// A Transaction that leaves scope without commit rolls back, whether it ends normally or through
// an exception.
TEST_P(DatabaseOn, TransactionRollsBackUnlessCommitted) {
    {
        Transaction tx(*db);
        db->exec(QStringLiteral("INSERT INTO T (Name) VALUES ('a')"));
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM T")), QStringLiteral("0"));
    EXPECT_THROW(
        {
            Transaction tx(*db);
            db->exec(QStringLiteral("INSERT INTO T (Name) VALUES ('thrown')"));
            throw DbError(QStringLiteral("work failed"));
        },
        DbError);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM T")), QStringLiteral("0"));
    EXPECT_FALSE(db->inTransaction());
    {
        Transaction tx(*db);
        EXPECT_TRUE(db->inTransaction());
        // Nesting throws at construction, and the outer transaction stays usable afterwards.
        EXPECT_THROW(Transaction inner(*db), DbError) << "a transaction inside another is refused";
        db->exec(QStringLiteral("INSERT INTO T (Name) VALUES ('b')"));
        tx.commit();
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM T")), QStringLiteral("1"));
    EXPECT_FALSE(db->inTransaction());
}

// Three rows inserted, then the update skips 'a' and hits 'b' and 'c' for 2, the SELECT leaves 2,
// and a delete matching nothing gives 0.
TEST_P(DatabaseOn, ChangesCountTheLastWriteOnly) {
    db->exec(QStringLiteral("INSERT INTO T (Name) VALUES ('a'), ('b'), ('c')"));
    EXPECT_EQ(db->changes(), 3);
    db->exec(QStringLiteral("UPDATE T SET Name = 'x' WHERE Name <> ?"), {QStringLiteral("a")});
    EXPECT_EQ(db->changes(), 2);
    db->scalar(QStringLiteral("SELECT count(*) FROM T"));
    EXPECT_EQ(db->changes(), 2) << "a query leaves the count alone";
    db->exec(QStringLiteral("DELETE FROM T WHERE Name = 'none'"));
    EXPECT_EQ(db->changes(), 0);
}

// close is not final: the next statement reopens the same store, and an empty quickCheck result
// means no problem was found.
TEST_P(DatabaseOn, ClosedConnectionReopensOnNextStatement) {
    db->exec(QStringLiteral("INSERT INTO T (Name) VALUES ('a')"));
    db->close();
    EXPECT_FALSE(db->isOpen());
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM T")), QStringLiteral("a"));
    EXPECT_TRUE(db->isOpen());
    EXPECT_EQ(db->quickCheck(), QString());
}

// Deleting the highest id and inserting again must still yield a larger id.
TEST_P(DatabaseOn, IdentitiesAreNeverReused) {
    db->exec(QStringLiteral("INSERT INTO T (Name) VALUES ('a')"));
    const qint64 first = db->lastInsertId();
    db->exec(QStringLiteral("INSERT INTO T (Name) VALUES ('b')"));
    const qint64 last = db->lastInsertId();
    EXPECT_GT(last, first);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Name FROM T WHERE ID = ?"), {last}), QStringLiteral("b"));
    db->exec(QStringLiteral("DELETE FROM T WHERE ID = ?"), {last});
    db->exec(QStringLiteral("INSERT INTO T (Name) VALUES ('c')"));
    EXPECT_GT(db->lastInsertId(), last);
}

TEST(Database, QuickCheckFindsADamagedTablePage) {
    const QString path = freshDb();
    {
        Database db(path);
        db.execScript(
            QStringLiteral("CREATE TABLE Kept (x); CREATE TABLE Hit (x); INSERT INTO Hit VALUES (1);"));
        EXPECT_EQ(db.quickCheck(), QString());
    }
    DamageTableRootPage(path, QStringLiteral("Hit"));
    Database db(path);
    // The damaged page is reported, yet the undamaged table Kept stays readable.
    EXPECT_FALSE(db.quickCheck().isEmpty());
    EXPECT_NO_THROW(db.scalar(QStringLiteral("Select count(*) from Kept")));
}

// A store another program holds past the wait is named as held, not as "database is locked".
TEST(Database, StoreHeldByAnotherConnectionIsNamedAsHeld) {
    const QString path = freshDb();
    Database holder(path);
    // The exclusive transaction stays open across the read below, so other cannot get past the
    // lock.
    holder.execScript(QStringLiteral("BEGIN EXCLUSIVE; INSERT INTO T (Name) VALUES ('held');"));
    Database other(path);
    try {
        other.scalar(QStringLiteral("SELECT count(*) FROM T"));
        ADD_FAILURE() << "the read went through an exclusive lock";
    } catch (const DbError& e) {
        // The message must equal StoreBusyMessage for this path and contain the fixed phrase
        // checked below.
        EXPECT_EQ(e.message(), StoreBusyMessage(path));
        EXPECT_TRUE(e.message().contains(QStringLiteral(u"正被另一个程序使用"))) << e.message().toStdString();
    }
    // Rolling back releases the lock.
    holder.execScript(QStringLiteral("ROLLBACK"));
}
