#include "storage/Database.h"
#include "support/DamagedStore.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
QString freshDb() {
    const QString path = FreshTestDir(QStringLiteral("db")) + QStringLiteral("/t.db");
    Database::createFile(path,
                         QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT);"));
    return path;
}
} // namespace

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

TEST(Database, RunsWithRollbackJournalAndFullSync) {
    Database db(freshDb());
    db.open();
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA synchronous")), QStringLiteral("2"));
}

TEST(Database, BindsUserTextLiterallyByPositionAndName) {
    Database db(freshDb());
    const QString tricky = QStringLiteral("O'Brien %_ \"; DROP TABLE T; -- 中文");
    db.exec(QStringLiteral("INSERT INTO T (Name) VALUES (?)"), {tricky});
    Statement st = db.prepare(QStringLiteral("SELECT Name FROM T WHERE Name = :n"));
    st.bind(QStringLiteral(":n"), tricky);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), tricky);
    EXPECT_FALSE(st.step());
    EXPECT_THROW(st.bind(QStringLiteral(":missing"), 1), DbError);
}

TEST(Database, NullReadsAsEmptyTextAndErrorsCarrySqliteMessage) {
    Database db(freshDb());
    db.exec(QStringLiteral("INSERT INTO T (Name) VALUES (NULL)"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Name FROM T")), QString());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Name FROM T WHERE ID = -1")), QString());
    try {
        db.exec(QStringLiteral("SELECT nosuchcolumn FROM T"));
        FAIL() << "expected an error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuchcolumn")));
    }
}

TEST(Database, TransactionRollsBackUnlessCommitted) {
    Database db(freshDb());
    {
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('a')"));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM T")), QStringLiteral("0"));
    {
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('b')"));
        tx.commit();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM T")), QStringLiteral("1"));
    EXPECT_FALSE(db.inTransaction());
}

TEST(Database, ClosedConnectionReopensOnNextStatement) {
    Database db(freshDb());
    db.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('a')"));
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Name FROM T")), QStringLiteral("a"));
    EXPECT_TRUE(db.isOpen());
}

TEST(Database, IdentitiesAreNeverReused) {
    Database db(freshDb());
    db.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('a')"));
    db.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('b')"));
    const qint64 last = db.lastInsertId();
    db.exec(QStringLiteral("DELETE FROM T WHERE ID = ?"), {last});
    db.exec(QStringLiteral("INSERT INTO T (Name) VALUES ('c')"));
    EXPECT_GT(db.lastInsertId(), last);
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
    EXPECT_FALSE(db.quickCheck().isEmpty());
    EXPECT_NO_THROW(db.scalar(QStringLiteral("Select count(*) from Kept")));
}

// A store another program holds past the wait is named as held, not as "database is locked".
TEST(Database, StoreHeldByAnotherConnectionIsNamedAsHeld) {
    const QString path = freshDb();
    Database holder(path);
    holder.execScript(QStringLiteral("BEGIN EXCLUSIVE; INSERT INTO T (Name) VALUES ('held');"));
    Database other(path);
    try {
        other.scalar(QStringLiteral("SELECT count(*) FROM T"));
        ADD_FAILURE() << "the read went through an exclusive lock";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), StoreBusyMessage(path));
        EXPECT_TRUE(e.message().contains(QStringLiteral(u"正被另一个程序使用"))) << e.message().toStdString();
    }
    holder.execScript(QStringLiteral("ROLLBACK"));
}
