#include "storage/TDM.h"
#include "common/Namespaces.h"
#include "support/EngineFixture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// A copy of the shipped initial database in a fresh directory; returns the directory.
QString freshTdmStore() {
    // TDM and ShippedDbDir are joined to file names by plain concatenation, so the directory must
    // end in a slash.
    const QString dir = FreshTestDir(QStringLiteral("store")) + QStringLiteral("/");
    // EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning void; a
    // failed copy is still recorded.
    EXPECT_TRUE(QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), dir + QStringLiteral("ZYDB.db")));
    return dir;
}

// Sets only category, name and column; the name is the column plus "name", so each row's name
// differs.
void addField(TDM& dm, const QString& cat, const QString& column) {
    dm.db().exec(
        QStringLiteral("INSERT INTO TDataPara (MainTypeCode, PropertyName, DataFieldA) VALUES (?,?,?)"),
        {cat, column + QStringLiteral("name"), column});
}

class TDMOn : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { store = FreshStoreOn(GetParam()); }
    std::unique_ptr<TDM> store;
};
TESS_ON_BOTH_ENGINES(TDMOn);
} // namespace

TEST(Schema, ShippedDatabaseHasItsTablesAndEveryValueColumn) {
    TDM dm(freshTdmStore());
    QStringList tables;
    // Fills the list with the first value of every row, in the query's order.
    dm.GetDataBySQLToItemsFD(
        QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
        tables);
    EXPECT_EQ(tables, (QStringList{QStringLiteral("TContractClass"), QStringLiteral("TContractMain"),
                                   QStringLiteral("TDataModel"), QStringLiteral("TDataPara"),
                                   QStringLiteral("TDetailColumn"), QStringLiteral("TDetailLine"),
                                   QStringLiteral("TDetailTable"), QStringLiteral("TLongTxtModN"),
                                   QStringLiteral("TPara")}));

    QStringList columns;
    dm.GetDataBySQLToItemsFD(QStringLiteral("SELECT name FROM pragma_table_info('TContractMain')"), columns);
    QStringList expected{QStringLiteral("ID"), QStringLiteral("MainTypeCode"), QStringLiteral("LockStu")};
    // The expected order is ID, MainTypeCode, LockStu, Data1 to Data180, then Memo1 to Memo50: 233
    // columns.
    for (int i = 1; i <= 180; ++i)
        expected << QStringLiteral("Data%1").arg(i);
    for (int i = 1; i <= 50; ++i)
        expected << QStringLiteral("Memo%1").arg(i);
    EXPECT_EQ(columns, expected);

    // The list is refilled, not appended to (see GetDataBySQLEmptyWhenNoRow), so reusing it is
    // fine.
    dm.GetDataBySQLToItemsFD(QStringLiteral("SELECT name FROM pragma_table_info('TDataPara')"), columns);
    EXPECT_EQ(columns.size(), 18);
    EXPECT_TRUE(columns.contains(QStringLiteral("DataFieldA")));
    EXPECT_EQ(columns.last(), QStringLiteral("CheckKind"));
    // GetDataBySQL answers in text, so counts compare as strings.
    EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("SELECT count(*) FROM TPara")), QStringLiteral("0"));
    // Keys never reuse a deleted identity.
    EXPECT_EQ(dm.GetDataBySQL(
                  QStringLiteral("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%AUTOINCREMENT%'")),
              QStringLiteral("6"));
}

TEST(TDM, RefusesAFileThatIsNotTheProgramsStore) {
    const QString dir = FreshTestDir(QStringLiteral("foreign")) + QStringLiteral("/");
    // The file exists and opens but lacks the program's tables; a directory without ZYDB.db throws
    // DbError as well.
    Database::createFile(dir + QStringLiteral("ZYDB.db"), QStringLiteral("CREATE TABLE Other (x);"));
    EXPECT_THROW(TDM dm(dir), DbError);
    EXPECT_THROW(TDM dm(FreshTestDir(QStringLiteral("empty")) + QStringLiteral("/")), DbError);
}

TEST(TDM, OlderStoreGetsTheCheckColumnAndTheDetailTablesWhenOpened) {
    const QString dir = FreshTestDir(QStringLiteral("older")) + QStringLiteral("/");
    const QString file = dir + QStringLiteral("ZYDB.db");
    // An older store: TPara, and TDataPara without CheckKind, holding one row and no detail
    // tables.
    Database::createFile(file,
                         QStringLiteral("CREATE TABLE TPara (LogPass TEXT);"
                                        "CREATE TABLE TDataPara (ID INTEGER PRIMARY KEY, PropertyName TEXT);"
                                        "INSERT INTO TDataPara (PropertyName) VALUES ('客户');"));
    {
        // Opening upgrades the store: CheckKind is added with 0 on the existing row, the row keeps
        // its name, and the three detail tables are made.
        TDM dm(dir);
        EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("SELECT CheckKind FROM TDataPara")), QStringLiteral("0"));
        EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("SELECT PropertyName FROM TDataPara")),
                  QString::fromUtf8("客户"));
        EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                                 "('TDetailTable','TDetailColumn','TDetailLine')")),
                  QStringLiteral("3"));
        // This row would be lost if the upgrade made the detail tables again.
        dm.db().exec(QStringLiteral(
            "INSERT INTO TDetailTable (MainTypeCode, TableNo, TableName) VALUES ('0001',1,'货物')"));
        dm.UpgradeStore(); // a second time changes nothing
        EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("SELECT TableName FROM TDetailTable")),
                  QString::fromUtf8("货物"));
    }
    // A store whose table cannot take the column (here a view stands for it) still opens as it is.
    const QString odd = FreshTestDir(QStringLiteral("odd")) + QStringLiteral("/");
    // A view stands in for TDataPara, and SQLite cannot add a column to a view.
    Database::createFile(
        odd + QStringLiteral("ZYDB.db"),
        QStringLiteral("CREATE TABLE TPara (LogPass TEXT); CREATE VIEW TDataPara AS SELECT 1 AS ID;"));
    TDM view(odd);
    // The view keeps its single column, yet TDetailLine is made.
    EXPECT_EQ(view.GetDataBySQL(QStringLiteral("SELECT count(*) FROM pragma_table_info('TDataPara')")),
              QStringLiteral("1"));
    EXPECT_EQ(
        view.GetDataBySQL(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='TDetailLine'")),
        QStringLiteral("1"))
        << "a column that cannot be added does not hold back the tables";
}

TEST_P(TDMOn, GetDataBySQLEmptyWhenNoRow) {
    TDM& dm = *store;
    // Max over no rows yields NULL, which GetDataBySQL gives as an empty string.
    EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("Select Max(SortIdx) from TDataPara where MainTypeCode='0001'")),
              QString());
    QStringList items{QStringLiteral("stale")};
    // No rows still counts as success; the stale entry is cleared.
    EXPECT_TRUE(dm.GetDataBySQLToItemsFD(QStringLiteral("Select TypeCode from TContractClass"), items));
    EXPECT_TRUE(items.isEmpty());
}

TEST_P(TDMOn, ExeASQLRollsBackEveryLineOnFirstFailure) {
    TDM& dm = *store;
    // The batch is split into lines and run in one transaction; the failing second line undoes the
    // first insert, and no transaction stays open.
    EXPECT_THROW(dm.ExeASQL(QStringLiteral("Insert into TContractClass (TypeCode) values ('0001')\r\n"
                                           "Insert into NoSuchTable values (1)\r\n"
                                           "Insert into TContractClass (TypeCode) values ('0002')")),
                 DbError);
    EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("Select count(*) from TContractClass")), QStringLiteral("0"));
    EXPECT_FALSE(dm.db().inTransaction());

    // Plain \n separates lines too, and the trailing newline adds no failing statement: exactly
    // two rows.
    dm.ExeASQL(QStringLiteral("Insert into TContractClass (TypeCode) values ('0001')\n"
                              "Insert into TContractClass (TypeCode) values ('0002')\n"));
    EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("Select count(*) from TContractClass")), QStringLiteral("2"));
}

TEST_P(TDMOn, ColumnAllocationSkipsUsedAndHandedOutNames) {
    TDM& dm = *store;
    const QString cat = QStringLiteral("0001");
    // No field uses a column yet, so the first, Data1, is free.
    EXPECT_EQ(dm.GetFieldNameFD(cat, QString()), QStringLiteral("Data1"));
    addField(dm, cat, QStringLiteral("Data1"));
    addField(dm, cat, QStringLiteral("Data3"));
    addField(dm, QStringLiteral("0002"), QStringLiteral("Data2")); // another category's column is free here
    // 0001 uses Data1 and Data3; Data2 is used only by 0002, so it is the lowest free name here.
    EXPECT_EQ(dm.GetFieldNameFD(cat, QString()), QStringLiteral("Data2"));
    // The second argument lists names already handed out, one per line: with Data1 to Data4 used
    // or handed, Data5 is next.
    EXPECT_EQ(dm.GetFieldNameFD(cat, QStringLiteral("Data2\r\nData4")), QStringLiteral("Data5"));
    // "data2" does not match Data2, so Data2 is still free.
    EXPECT_EQ(dm.GetFieldNameFD(cat, QStringLiteral("data2")), QStringLiteral("Data2"))
        << "compared case-sensitively";
    // Memo columns are picked apart from Data ones: none used, Memo1 handed, so Memo2.
    EXPECT_EQ(dm.GetFieldNameMemoFD(cat, QStringLiteral("Memo1")), QStringLiteral("Memo2"));
}

TEST_P(TDMOn, ColumnAllocationEmptyWhenAllTaken) {
    TDM& dm = *store;
    const QString cat = QStringLiteral("0001");
    QString handed;
    // Data1 to Data179 in use leaves only Data180, the last of the 180.
    for (int i = 1; i <= 179; ++i)
        addField(dm, cat, QStringLiteral("Data%1").arg(i));
    EXPECT_EQ(dm.GetFieldNameFD(cat, QString()), QStringLiteral("Data180"));
    // With Data180 handed out too, no column is left and the answer is empty.
    EXPECT_EQ(dm.GetFieldNameFD(cat, QStringLiteral("Data180")), QString());
    // All fifty Memo names, one per line.
    for (int i = 1; i <= 50; ++i)
        handed += QStringLiteral("Memo%1\n").arg(i);
    EXPECT_EQ(dm.GetFieldNameMemoFD(cat, handed), QString());
}

// The pieces of SQL that differ between the engines answer alike on both.
TEST_P(TDMOn, EnginePiecesAnswerAlike) {
    Database& db = store->db();
    // Table and column names match regardless of case; an unknown table gives false rather than an
    // error.
    EXPECT_TRUE(db.hasColumn(QStringLiteral("TPara"), QStringLiteral("HomePage")));
    EXPECT_TRUE(db.hasColumn(QStringLiteral("tdatapara"), QStringLiteral("checkkind")));
    EXPECT_FALSE(db.hasColumn(QStringLiteral("TPara"), QStringLiteral("Nothing")));
    EXPECT_FALSE(db.hasColumn(QStringLiteral("Nothing"), QStringLiteral("HomePage")));

    // Containing: case and wildcards count as they are.
    db.exec(QStringLiteral("INSERT INTO TDataPara (MainTypeCode, CalcStr) VALUES ('0001', ?)"),
            {QStringLiteral(u"[LONGTXTLINK]{0001%_}甲")});
    // containsCondition builds a condition on the column with one bound parameter that matches a
    // plain substring: % and _ count as themselves and case matters, so {0001__} and [longtxtlink]
    // find nothing.
    const struct {
        const char16_t* text;
        bool found;
    } contains[] = {{u"{0001%_}", true},
                    {u"甲", true},
                    {u"[longtxtlink]", false},
                    {u"{0001__}", false},
                    {u"{00010", false}};
    for (const auto& c : contains)
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM TDataPara WHERE ") +
                                db.containsCondition(QStringLiteral("CalcStr")),
                            {QString::fromUtf16(c.text)}),
                  c.found ? QStringLiteral("1") : QStringLiteral("0"))
            << QString::fromUtf16(c.text).toStdString();

    // The first of two rows without a key is told apart from the second and updated alone.
    db.exec(QStringLiteral("INSERT INTO TPara (NetName) VALUES ('first')"));
    db.exec(QStringLiteral("INSERT INTO TPara (NetName) VALUES ('second')"));
    // rowKeyColumn names a column that tells TPara's rows apart on the current engine, since the
    // table has no key of its own.
    const QString key = db.rowKeyColumn();
    // Here the lowest key is the first row inserted, as the NetName check below shows.
    const QString first = db.scalar(QStringLiteral("SELECT %1 FROM TPara ORDER BY %1 LIMIT 1").arg(key));
    ASSERT_FALSE(first.isEmpty());
    db.exec(QStringLiteral("UPDATE TPara SET MoneyUnit = 'x' WHERE %1 = ?").arg(key), {first});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT NetName FROM TPara WHERE MoneyUnit = 'x'")),
              QStringLiteral("first"));
    // Only that one row was updated.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM TPara WHERE MoneyUnit = 'x'")),
              QStringLiteral("1"));
}
