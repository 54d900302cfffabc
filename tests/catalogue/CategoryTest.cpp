/*
 * Checks how category codes are made and kept. NextCategoryCode and OrderRowsForTree are tested as
 * plain functions first, then CategoryStore on every StoreKind that TESS_ON_BOTH_ENGINES
 * instantiates. A code adds four digits per level to its parent's code, and the stored level skips
 * 1 (top is 0, then 2, 3, 4). The store tests seed rows with direct SQL, act through
 * CategoryStore, and then read the tables and files back. The deletion tests also cover model
 * files, pictures, remembered choices and detail tables, and check that a deleted code is not
 * handed out again.
 */
#include "CatalogueTestStore.h"
#include "catalogue/CategoryCodes.h"
#include "catalogue/CategoryStore.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "storage/DetailTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

using namespace tess::all;

// Each case gives the parent code and the highest sibling code found, and expects the next
// four-digit suffix. For parent "0001" and max "00010009", the suffix 0009 becomes 0010, giving
// "00010010". An empty max starts the suffix at 0001, so an empty parent yields "0001". A max
// ending in 9999 yields no value.
TEST(CategoryCodes, NextCodeFollowsTheHighestSibling) {
    struct Case {
        const char* parent;
        const char* max;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"", "", "0001"},
        {"", "0003", "0004"}, // 0002 deleted: gaps are not filled
        {"0002", "", "00020001"},
        {"0001", "00010009", "00010010"},
        {"00010002", "000100020099", "000100020100"},
        {"000100020003", "0001000200030041", "0001000200030042"},
        {"", "9998", "9999"},
        {"", "9999", nullptr}, // a fifth digit would make a malformed code
        {"0001", "00019999", nullptr},
    };
    // c.max is streamed into each failure so the message shows which case broke, since several
    // cases share a parent.
    for (const Case& c : cases) {
        const auto code = NextCategoryCode(QString::fromLatin1(c.parent), QString::fromLatin1(c.max));
        // value_or turns a missing code into a visible placeholder, so the comparison fails
        // instead of the optional being read empty.
        if (c.expected)
            EXPECT_EQ(code.value_or(QStringLiteral("<none>")), QString::fromLatin1(c.expected)) << c.max;
        else
            EXPECT_FALSE(code.has_value()) << c.max;
    }
}

// All top rows come before any child, and each child follows its parent. A row whose parent is
// absent is dropped together with its descendants: "00050001" has no "0005" row, so both it and
// "000500010001" vanish and four names remain.
TEST(CategoryCodes, TreeOrderPlacesParentsFirstAndDropsOrphans) {
    const QList<CategoryRow> rows{
        {QStringLiteral("0001"), QStringLiteral("A"), QString(), 0},
        {QStringLiteral("00010001"), QStringLiteral("A1"), QStringLiteral("0001"), 2},
        {QStringLiteral("000100010001"), QStringLiteral("A11"), QStringLiteral("00010001"), 3},
        {QStringLiteral("0002"), QStringLiteral("B"), QString(), 0},
        {QStringLiteral("00050001"), QStringLiteral("orphan"), QStringLiteral("0005"), 2},
        {QStringLiteral("000500010001"), QStringLiteral("orphan child"), QStringLiteral("00050001"), 3},
    };
    QStringList order;
    for (const CategoryRow& r : OrderRowsForTree(rows))
        order << r.TypeName;
    EXPECT_EQ(order, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A1"),
                                  QStringLiteral("A11")}));
}

namespace {
// Empty fixture whose parameter is the StoreKind each test opens its store with.
class CategoryStoreOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(CategoryStoreOn);
} // namespace

// The stored levels are 0, 2, 3 and 4, and each child's code is its parent's code plus 0001
// because it is the first child there. The fifth add is refused as TooDeep and must not insert a
// row, so the count stays at 4.
TEST_P(CategoryStoreOn, AddsLevelsDownToTheFourthAndRefusesAFifth) {
    CatalogueTestStore s(GetParam());
    CategoryStore store(*s.dm);
    auto top = store.AddCategory(QString(), QStringLiteral(u"买卖合同"));
    ASSERT_EQ(top.status, CategoryStore::AddStatus::Added);
    EXPECT_EQ(top.row.TypeCode, QStringLiteral("0001"));
    EXPECT_EQ(top.row.ClassLeveal, 0);

    QString parent = top.row.TypeCode;
    const int expectedLevels[] = {2, 3, 4};
    for (int level : expectedLevels) {
        auto child = store.AddCategory(parent, QStringLiteral("L%1").arg(level));
        ASSERT_EQ(child.status, CategoryStore::AddStatus::Added);
        EXPECT_EQ(child.row.TypeCode, parent + QStringLiteral("0001"));
        // ClassLeveal and ParTypeCode are joined by SQL concatenation so one scalar read checks
        // both, for example "2|0001" for the first child.
        EXPECT_EQ(s.scalar(QStringLiteral(
                               "Select ClassLeveal||'|'||ParTypeCode from TContractClass where TypeCode=?"),
                           {child.row.TypeCode}),
                  QStringLiteral("%1|%2").arg(level).arg(parent));
        parent = child.row.TypeCode;
    }
    EXPECT_EQ(store.AddCategory(parent, QStringLiteral("L5")).status, CategoryStore::AddStatus::TooDeep);
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractClass")), QStringLiteral("4"));
}

// Names longer than 30 characters are stored cut to their first 30. The second name, with quotes,
// a percent sign and SQL text, is also over 30 characters and is cut the same way, but otherwise
// must come back exactly as written.
TEST_P(CategoryStoreOn, NamesAreCutAndStoredExactly) {
    CatalogueTestStore s(GetParam());
    CategoryStore store(*s.dm);
    const QString longName = QString(31, QChar(u'合'));
    store.AddCategory(QString(), longName);
    const QString tricky = QStringLiteral(u"O'Brien 100% 合同\"; drop table TPara; --");
    auto added = store.AddCategory(QString(), tricky);
    EXPECT_EQ(s.column(QStringLiteral("Select TypeName from TContractClass Order By TypeCode")),
              (QStringList{longName.left(30), tricky.left(30)}));
    // The second top category got code 0002, which is the row read back after renaming it to
    // another name with a quote and a percent sign.
    store.Rename(added.row.TypeCode, QStringLiteral(u"它's 50%"));
    EXPECT_EQ(s.scalar(QStringLiteral("Select TypeName from TContractClass where TypeCode='0002'")),
              QStringLiteral(u"它's 50%"));
}

// Gaps are not reused: with 0001 and 0003 at top level the next top code is 0004, while the
// childless 0001 starts at 00010001. Parent 0003 already holds 00039999, so adding under it is
// refused as ParentFull and the row count stays at 3.
TEST_P(CategoryStoreOn, NextCodeSkipsGapsAndRefusesAFullParent) {
    CatalogueTestStore s(GetParam());
    s.addCategory(QStringLiteral("0001"), QStringLiteral("a"), QString(), 0);
    s.addCategory(QStringLiteral("0003"), QStringLiteral("c"), QString(), 0);
    s.addCategory(QStringLiteral("00039999"), QStringLiteral("last"), QStringLiteral("0003"), 2);
    CategoryStore store(*s.dm);
    EXPECT_EQ(store.GetMaxNum(QString()).value_or(QString()), QStringLiteral("0004"));
    EXPECT_EQ(store.GetMaxNum(QStringLiteral("0001")).value_or(QString()), QStringLiteral("00010001"));
    EXPECT_EQ(store.AddCategory(QStringLiteral("0003"), QStringLiteral("x")).status,
              CategoryStore::AddStatus::ParentFull);
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractClass")), QStringLiteral("3"));
}

namespace {
// The parent directory is created first so files can go into subdirectories that do not exist yet.
// ASSERT_TRUE in a void helper only returns from the helper, so a failed open does not end the
// calling test.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// Deleting a category takes along everything kept under its code, rows and files, and leaves
// the other category as it was: its rows, files, remembered choices and a picture both share.
TEST_P(CategoryStoreOn, DeleteTakesEverythingOfTheCategoryAndNothingElse) {
    // The config home is replaced before any choice is written with WriteChoice below.
    FreshConfigHome();
    CatalogueTestStore s(GetParam());
    CategoryStore store(*s.dm);
    QMap<QString, QStringList> files; // per category: the files it owns
    for (const QString& code : {QStringLiteral("0001"), QStringLiteral("0002")}) {
        s.addCategory(code, code, QString(), 0);
        // Each category gets a plain field in Data1 and a field named pic in Data2. The picture
        // names stored in TContractMain.Data2 below refer to files through that column.
        s.dm->db().exec(QStringLiteral("Insert into TDataPara (MainTypeCode, PropertyName, PropertyType, "
                                       "DataFieldA) values (?, 'f', 0, 'Data1'), (?, 'pic', 4, 'Data2')"),
                        {code, code});
        // One document of each DocType: type 1 is paired with an xlsx file and type 0 with a docx
        // file, and each id is read with lastInsertId right after its insert.
        for (int type : {0, 1}) {
            s.dm->db().exec(
                QStringLiteral("Insert into TDataModel (MainTypeCode, DocType, DocTitle) values (?, ?, 'd')"),
                {code, type});
            const qint64 id = s.dm->db().lastInsertId();
            files[code] << DataFiles::ModelFile(s.dir, id,
                                                type ? QStringLiteral("xlsx") : QStringLiteral("docx"));
        }
        // A document whose type changed after its file was made also left a file of the other kind.
        files[code] << DataFiles::ModelFile(s.dir, s.dm->db().lastInsertId(), QStringLiteral("docx"));
        // The column-width file and a picture named after the code are also counted as the
        // category's own files, so they must go when it is deleted.
        files[code] << DataFiles::ColumnWidthFile(s.dir, code)
                    << DataFiles::PictureFile(s.dir, code + QStringLiteral(".png"));
        for (const QString& file : files[code])
            touch(file);
        // A column order is remembered for each category so the test can see that only the deleted
        // one's is forgotten.
        DataFiles::WriteChoice(DataFiles::ColumnOrderKey(code), QStringList{QStringLiteral("f")});
    }
    // shared.png is in neither category's list: it must survive because a record of 0002 still
    // names it.
    touch(DataFiles::PictureFile(s.dir, QStringLiteral("shared.png")));
    // The second category holds a picture the first one's record also shows (a linked copy).
    s.dm->db().exec(
        QStringLiteral("Insert into TContractMain (MainTypeCode, Data1, Data2) values "
                       "('0001', 'a', '0001.png'), ('0001', 'b', 'shared.png'), ('0001', 'c', ''), "
                       "('0002', 'd', '0002.png'), ('0002', 'e', 'shared.png')"));
    // One prefix line per category, starting with its code and a colon; after the delete only
    // 0002's line may remain.
    DataFiles::WritePrefixLines(s.dir, {QStringLiteral("0001:f\tpic"), QStringLiteral("0002:f")});
    // Each category has a detail table with a line of its first record.
    DetailStore details(s.dm->db());
    // Each detail table gets one line attached to the category's lowest record id, so deleting
    // those records must also remove their detail lines.
    for (const QString& code : {QStringLiteral("0001"), QStringLiteral("0002")}) {
        details.AddColumn(details.AddTable(code, QStringLiteral(u"货物")),
                          DetailColumn{-1, QStringLiteral(u"品名")});
        const qint64 record =
            s.scalar(QStringLiteral("Select min(ID) from TContractMain where MainTypeCode=?"), {code})
                .toLongLong();
        details.WriteLines(record, details.Tables(code).value(0), {{QStringLiteral("x")}});
    }

    // Counts are taken before deleting: three records and two documents for 0001. Delete is
    // expected to return an empty list here.
    const CategoryStore::Contents contents = store.CountContents(QStringLiteral("0001"));
    EXPECT_EQ(contents.records, 3);
    EXPECT_EQ(contents.documents, 2);
    EXPECT_EQ(store.Delete(QStringLiteral("0001")), QStringList());

    // Every table keyed by category code must now hold only 0002, including detail lines, which
    // are reached through their table.
    for (const char* sql :
         {"Select TypeCode from TContractClass", "Select distinct MainTypeCode from TDataPara",
          "Select distinct MainTypeCode from TDataModel", "Select distinct MainTypeCode from TContractMain",
          "Select distinct MainTypeCode from TDetailTable",
          "Select distinct t.MainTypeCode from TDetailLine l join TDetailTable t on t.ID = l.TableID"})
        EXPECT_EQ(s.column(QString::fromLatin1(sql)), QStringList{QStringLiteral("0002")}) << sql;
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractMain")), QStringLiteral("2"));
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TDetailLine")), QStringLiteral("1"));
    for (const QString& file : files[QStringLiteral("0001")])
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    for (const QString& file : files[QStringLiteral("0002")])
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    // The picture both categories named is kept even though a deleted record referred to it.
    EXPECT_TRUE(QFile::exists(DataFiles::PictureFile(s.dir, QStringLiteral("shared.png"))));
    EXPECT_EQ(DataFiles::ReadPrefixLines(s.dir), QStringList{QStringLiteral("0002:f")});
    EXPECT_FALSE(DataFiles::ReadChoice(DataFiles::ColumnOrderKey(QStringLiteral("0001"))).isValid());
    EXPECT_TRUE(DataFiles::ReadChoice(DataFiles::ColumnOrderKey(QStringLiteral("0002"))).isValid());
}

// When the deleted code cannot be retired (so it might be handed out again), nothing goes.
TEST_P(CategoryStoreOn, DeleteThatCannotRetireTheCodeDeletesNothing) {
    CatalogueTestStore s(GetParam());
    s.addCategory(QStringLiteral("0001"), QStringLiteral("a"), QString(), 0);
    s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode) values ('0001')"));
    ASSERT_TRUE(QDir().mkpath(DataFiles::RetiredCodesFile(s.dir))); // a directory where the file goes
    // Delete must throw AppError, and the counts below show that the category and its record both
    // survive, so nothing is removed when the code cannot be retired.
    EXPECT_THROW(CategoryStore(*s.dm).Delete(QStringLiteral("0001")), AppError);
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractClass")), QStringLiteral("1"));
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractMain")), QStringLiteral("1"));
}

// Whatever a deleted category leaves behind under a parent (records, base documents, fields, a
// deleted subtree's records, a column-width file) keeps its code from being handed out again.
TEST_P(CategoryStoreOn, NewCodeStaysAboveEveryLeftoverOfADeletedCategory) {
    struct Leftover {
        const char* what;
        const char* sql; // nullptr: a column-width file named by the code
        const char* code;
        const char* expected; // next code under "0001"
    } cases[] = {
        {"records", "Insert into TContractMain (MainTypeCode) values (?)", "00010005", "00010006"},
        {"base documents", "Insert into TDataModel (MainTypeCode, DocTitle) values (?, 'd')", "00010005",
         "00010006"},
        {"fields", "Insert into TDataPara (MainTypeCode, PropertyName) values (?, 'f')", "00010005",
         "00010006"},
        {"a deleted child's records", "Insert into TContractMain (MainTypeCode) values (?)", "000100070002",
         "00010008"},
        {"column widths", nullptr, "00010009", "00010010"},
        {"other parents do not count", "Insert into TContractMain (MainTypeCode) values (?)", "00020005",
         "00010003"},
        {"a malformed code does not count", "Insert into TContractMain (MainTypeCode) values (?)", "0001x005",
         "00010003"},
    };
    // Each case starts a new store with children 00010001 and 00010002 under 0001, plants one
    // leftover, then adds a child of 0001. A leftover coded 00010005 pushes the next code to
    // 00010006. A leftover coded 000100070002 sits under 00010007, so the next code is 00010008.
    // Leftovers under another parent, or with a non-numeric suffix such as 0001x005, leave the
    // next code at 00010003, just past the live children.
    for (const Leftover& c : cases) {
        CatalogueTestStore s(GetParam());
        s.addCategory(QStringLiteral("0001"), QStringLiteral("a"), QString(), 0);
        s.addCategory(QStringLiteral("00010001"), QStringLiteral("a1"), QStringLiteral("0001"), 2);
        s.addCategory(QStringLiteral("00010002"), QStringLiteral("a2"), QStringLiteral("0001"), 2);
        const QString code = QString::fromLatin1(c.code);
        if (c.sql) {
            s.dm->db().exec(QString::fromLatin1(c.sql), {code});
        } else {
            // An empty column-width file named by the code is enough to count as a leftover;
            // opening it for writing creates it.
            QFile widths(DataFiles::ColumnWidthFile(s.dir, code));
            ASSERT_TRUE(widths.open(QIODevice::WriteOnly));
        }
        CategoryStore store(*s.dm);
        const CategoryStore::AddResult added =
            store.AddCategory(QStringLiteral("0001"), QStringLiteral("new"));
        EXPECT_EQ(added.row.TypeCode, QString::fromLatin1(c.expected)) << c.what;
    }
}

// The walk a clerk takes: delete the newest category, add another; nothing of the old one shows.
TEST_P(CategoryStoreOn, DeletingTheHighestCategoryDoesNotHandItsCodeOn) {
    CatalogueTestStore s(GetParam());
    CategoryStore store(*s.dm);
    // AddCategory on an empty store gives 0001, which becomes the highest code and is then
    // deleted.
    const QString old = store.AddCategory(QString(), QStringLiteral("old")).row.TypeCode;
    // A record is left under the old code after it is deleted; a fresh category must get a
    // different code and so see none of it.
    s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Data1) values (?, 'secret')"),
                    {old});
    store.Delete(old);
    const QString fresh = store.AddCategory(QString(), QStringLiteral("new")).row.TypeCode;
    EXPECT_NE(fresh, old);
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractMain where MainTypeCode=?"), {fresh}),
              QStringLiteral("0"));
}

TEST_P(CategoryStoreOn, ReadsTheDictionaryTableWithItsOwnColumns) {
    CatalogueTestStore s(GetParam());
    s.dm->db().exec(QStringLiteral("Insert into TLongTxtModN (TypeCode, Title, ParTypeCode, nLeveal) values "
                                   "('0001', 'T', '', 0), ('00010001', 'U', '0001', 2)"));
    // ReadAll takes the table name and maps that table's own columns (Title, nLeveal) onto
    // CategoryRow, so the same tree ordering works on it.
    const QList<CategoryRow> rows = CategoryStore(*s.dm).ReadAll(QStringLiteral("TLongTxtModN"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].TypeName, QStringLiteral("U"));
    EXPECT_EQ(rows[1].ClassLeveal, 2);
    EXPECT_EQ(OrderRowsForTree(rows).size(), 2);
}
