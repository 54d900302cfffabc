// The record list without windows: layout, query, order, filter, header sort, marks, delete and
// lock rules, saved column widths.
#include "support/DataPageFixture.h"

#include "catalogue/FieldStore.h"
#include "common/Namespaces.h"
#include "convert/TextHelpers.h"
#include "records/RecordCommands.h"
#include "records/ui/ColumnWidthFile.h"
#include "records/ui/RecordListLayout.h"
#include "records/ui/RecordListModel.h"
#include "storage/DetailTables.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tess::all;

namespace {
using Spec = DataPageStore::FieldSpec;

// Fixture giving each test a fresh store holding category "0001", a new model and a
// QAbstractItemModelTester. The tester runs in Fatal mode, so any inconsistent row or column
// signal during a load, sort or merge aborts the test at once.
class RecordListTest : public ::testing::Test {
protected:
    // The category must exist before tests add fields or records to it. The tester is attached to
    // this model instance, so each load, sort and tick below is checked against Qt's model
    // contract.
    void SetUp() override {
        store.addCategory(QStringLiteral("0001"), QStringLiteral(u"合同"));
        model = std::make_unique<RecordListModel>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Builds the list of a category as the window does and returns the query's column values.
    void load(const QString& code, int filterField = -1, const QString& filterText = QString()) {
        // The layout is kept in the fixture so a test can build a further query from it later. A
        // filterField of -1 with empty text lists every record of the category.
        layout = RecordListLayout::Build(FieldStore(*store.dm).Load(code));
        // The layout is set before the query runs so the model knows its columns before any row
        // arrives.
        model->setLayout(layout);
        // An ASSERT inside a helper leaves only the helper, not the calling test. The load returns
        // false when the query cannot be run, as the read-failure test shows.
        ASSERT_TRUE(model->load(store.dm->db(), layout.Query(code, QString(), filterField, filterText)));
    }
    // Lets the rows still to come arrive the way the window gets them: from the event loop.
    void waitForRows() {
        // The spy is made before checking isLoading so no loadFinished emitted during the wait is
        // missed. If nothing is loading there is nothing to wait for.
        QSignalSpy finished(model.get(), &RecordListModel::loadFinished);
        if (model->isLoading()) {
            // wait runs the event loop, which is where the later chunks are read, until
            // loadFinished or ten seconds pass.
            ASSERT_TRUE(finished.wait(10000));
        }
        ASSERT_FALSE(model->isLoading());
    }
    // `count` records of a category in one commit; Data1 holds their number.
    void addNumbered(const QString& code, int count, int lockedEvery = 0) {
        // A single transaction commits every insert together. With lockedEvery set, records 0,
        // lockedEvery, 2·lockedEvery and so on are locked. For example, 1000 records with
        // lockedEvery 7 lock 0, 7, …, 994, which is 143 records.
        Transaction fill(store.dm->db());
        for (int i = 0; i < count; ++i)
            store.addRecord(code, {{QStringLiteral("Data1"), QString::number(i)}},
                            lockedEvery > 0 && i % lockedEvery == 0 ? 1 : 0);
        fill.commit();
    }

    // Reads the stored text by field index (0 is the first defined field), not by model column. So
    // it shows the order of records without any display formatting.
    QStringList column(int field) const {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->fieldText(r, field);
        return out;
    }
    // Reads the display role of a model column, so number formatting, row numbers and tick marks
    // appear as the user sees them.
    QStringList shown(int col) const {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->data(model->index(r, col)).toString();
        return out;
    }

    // The store is private to this test. Its dm gives the database used by layouts, queries and
    // the record commands.
    DataPageStore store;
    RecordListLayout layout;
    std::unique_ptr<RecordListModel> model;
    // Members are destroyed in reverse order, so the tester goes before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(RecordListTest, LayoutFromFieldDefinitions) {
    // The "/" in this name is dropped in ListForExcelIn. No width is given here, so the column
    // gets the default of 100.
    store.addField(QStringLiteral("0001"),
                   Spec{QStringLiteral(u"客户/名称"), 0, QStringLiteral("Data1"), {}, 1});
    store.addField(
        QStringLiteral("0001"),
        Spec{QStringLiteral(u"金额"), 1, QStringLiteral("Data2"), QStringLiteral("###,###0.99"), 2, {}, 80});
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"签订日期"), 2, QStringLiteral("Data3")});
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"条款"), 3, QStringLiteral("Memo1")});
    const RecordListLayout l = RecordListLayout::Build(FieldStore(*store.dm).Load(QStringLiteral("0001")));
    EXPECT_EQ(l.SortField, QStringLiteral("Data1 Asc,Data2 Desc"));
    ASSERT_EQ(l.SortKeys.size(), 2);
    EXPECT_EQ(l.SortKeys[1].Column, QStringLiteral("Data2"));
    EXPECT_TRUE(l.SortKeys[1].Descending);
    EXPECT_EQ(l.SortKeys[1].Type, kTypeNumber);
    EXPECT_EQ(l.SortKeys[1].FormatStr, QStringLiteral("###,###0.99"));
    // Every field's column is listed in definition order, including the memo, which ListForExcelIn
    // types as CHAR.
    EXPECT_EQ(l.ActDataFields, QStringLiteral("Data1,Data2,Data3,Memo1"));
    EXPECT_EQ(l.ListForExcelIn,
              QStringList({QStringLiteral(u"客户名称 Data1 CHAR N N"), QStringLiteral(u"金额 Data2 NUM N N"),
                           QStringLiteral(u"签订日期 Data3 DATETIME N N"),
                           QStringLiteral(u"条款 Memo1 CHAR N N")}));
    ASSERT_EQ(l.Columns.size(), 4);
    EXPECT_EQ(l.Columns[0].Width, 100);
    EXPECT_EQ(l.Columns[1].Width, 80);
    EXPECT_EQ(l.Columns[1].SortKind, SortKindFloat);
    EXPECT_EQ(l.Columns[1].Decimals, 2);
    EXPECT_TRUE(l.Columns[1].Thousands);
    // The date field (type 2) sorts as text on a header click, even though the query orders it by
    // value.
    EXPECT_EQ(l.Columns[2].SortKind, SortKindText);
}

// Without any field definitions the list still has four columns (three fixed headers after column
// 0) and still shows the category's records.
TEST_F(RecordListTest, CategoryWithoutFieldsListsItsRecords) {
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral("x")}});
    load(QStringLiteral("0001"));
    ASSERT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->headerText(1), QStringLiteral(u"序号"));
    EXPECT_EQ(model->headerText(2), QStringLiteral(u"选中"));
    EXPECT_EQ(model->headerText(3), QStringLiteral(u"锁定"));
    EXPECT_EQ(model->rowCount(), 1);
}

// With no sort field, records come newest first. The record of category "0002" is excluded. The
// row-number column counts 1, 2, 3 in shown order, and an unticked row shows an empty box.
TEST_F(RecordListTest, NewestFirstWithoutSortFieldsAndOnlyThisCategory) {
    store.addCategory(QStringLiteral("0002"), QStringLiteral(u"其他"));
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"名称"), 0, QStringLiteral("Data1")});
    for (const char16_t* name : {u"甲", u"乙", u"丙"})
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QString::fromUtf16(name)}});
    store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Data1"), QStringLiteral(u"别类")}});
    load(QStringLiteral("0001"));
    EXPECT_EQ(column(0), QStringList({QStringLiteral(u"丙"), QStringLiteral(u"乙"), QStringLiteral(u"甲")}));
    EXPECT_EQ(shown(RecordListModel::kNumCol),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(shown(RecordListModel::kCheckCol), QStringList(3, QStringLiteral(u"□")));
}

TEST_F(RecordListTest, SortFieldsAscendingThenDescending) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"组"), 0, QStringLiteral("Data2"), {}, 1});
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"号"), 0, QStringLiteral("Data1"), {}, 2});
    // Sorted by Data2 ascending, then by Data1 descending within each group. A gives 2, 1 and B
    // gives 3, 1, matching the expected columns.
    const QList<QPair<QString, QString>> rows[] = {
        {{QStringLiteral("Data2"), QStringLiteral("B")}, {QStringLiteral("Data1"), QStringLiteral("1")}},
        {{QStringLiteral("Data2"), QStringLiteral("A")}, {QStringLiteral("Data1"), QStringLiteral("1")}},
        {{QStringLiteral("Data2"), QStringLiteral("A")}, {QStringLiteral("Data1"), QStringLiteral("2")}},
        {{QStringLiteral("Data2"), QStringLiteral("B")}, {QStringLiteral("Data1"), QStringLiteral("3")}}};
    for (const auto& r : rows)
        store.addRecord(QStringLiteral("0001"), r);
    load(QStringLiteral("0001"));
    EXPECT_EQ(column(0), QStringList({QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B"),
                                      QStringLiteral("B")}));
    EXPECT_EQ(column(1), QStringList({QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3"),
                                      QStringLiteral("1")}));
}

// A text order would put "1000" before "200" and "30". The amounts come out 30, 200, 200, 1000.
// The date key only breaks the tie at 200, where descending puts October before September.
TEST_F(RecordListTest, NumberAndDateSortFieldsOrderByValue) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"金额"), 1, QStringLiteral("Data1"), {}, 1});
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"签订"), 2, QStringLiteral("Data2"),
                                                QStringLiteral(u"yyyy年M月d日"), 2});
    const char16_t* rows[][2] = {{u"1000", u"2024年9月1日"},
                                 {u"200", u"2024年9月1日"},
                                 {u"200", u"2024年10月1日"},
                                 {u"30", u"2024年1月1日"}};
    for (const auto& r : rows)
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QString::fromUtf16(r[0])},
                                                 {QStringLiteral("Data2"), QString::fromUtf16(r[1])}});
    load(QStringLiteral("0001"));
    EXPECT_EQ(column(0), QStringList({QStringLiteral("30"), QStringLiteral("200"), QStringLiteral("200"),
                                      QStringLiteral("1000")}));
    EXPECT_EQ(column(1), QStringList({QStringLiteral(u"2024年1月1日"), QStringLiteral(u"2024年10月1日"),
                                      QStringLiteral(u"2024年9月1日"), QStringLiteral(u"2024年9月1日")}));
}

// The filter matches text containing the given value in the chosen field. The text is matched
// literally, so quotes, "_" and "%" carry no special meaning.
TEST_F(RecordListTest, FilterIsABoundContainsPattern) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"名称"), 0, QStringLiteral("Data1")});
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"备注"), 0, QStringLiteral("Data2")});
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral(u"买卖合同")},
                                             {QStringLiteral("Data2"), QStringLiteral(u"无")}});
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral(u"借条")},
                                             {QStringLiteral("Data2"), QStringLiteral(u"合同附件")}});
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral(u"O'Brien 合同")}});
    // Expected names are newest first. Whitespace-only text lists all three records, so it acts as
    // no filter. "x' or '1'='1" and "%" match nothing because no stored name contains them.
    const struct {
        int field;
        const char16_t* text;
        QStringList expected;
    } cases[] = {
        {0, u"合同", {QStringLiteral(u"O'Brien 合同"), QStringLiteral(u"买卖合同")}},
        {1, u"合同", {QStringLiteral(u"借条")}},
        {0, u"  ", {QStringLiteral(u"O'Brien 合同"), QStringLiteral(u"借条"), QStringLiteral(u"买卖合同")}},
        {0, u"O'B", {QStringLiteral(u"O'Brien 合同")}},
        {0, u"x' or '1'='1", {}},
        {0, u"买_合", {}}, // "_" and "%" match only themselves
        {0, u"%", {}},
    };
    // Each case is a fresh query. The failure message names the filter text of the case.
    for (const auto& c : cases) {
        load(QStringLiteral("0001"), c.field, QString::fromUtf16(c.text));
        EXPECT_EQ(column(0), c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(RecordListTest, NumberColumnsShowDecimalsAndSortAsNumbers) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"名称"), 0, QStringLiteral("Data1")});
    store.addField(QStringLiteral("0001"),
                   Spec{QStringLiteral(u"金额"), 1, QStringLiteral("Data2"), QStringLiteral("###,###0.99")});
    // "待定" is not a number. It is shown unformatted and, in an ascending numeric sort, comes
    // before every number.
    const char16_t* values[][2] = {{u"乙", u"10"}, {u"甲", u"9"}, {u"丙", u"1234567.5"}, {u"丁", u"待定"}};
    for (const auto& v : values)
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QString::fromUtf16(v[0])},
                                                 {QStringLiteral("Data2"), QString::fromUtf16(v[1])}});
    load(QStringLiteral("0001"));
    // The model column of the second field (金额), one past the first field column.
    const int amount = RecordListModel::kFirstFieldCol + 1;
    // Newest first: 1234567.5 becomes "1,234,567.50" with separators and two decimals, 9 becomes
    // "9.00", and non-numeric text shows as stored.
    EXPECT_EQ(shown(amount), QStringList({QStringLiteral(u"待定"), QStringLiteral("1,234,567.50"),
                                          QStringLiteral("9.00"), QStringLiteral("10.00")}));
    // The stored text is untouched.
    EXPECT_EQ(model->fieldText(1, 1), QStringLiteral("1234567.5"));

    EXPECT_EQ(model->sortKind(amount), SortKindFloat);
    // Sorting by value puts 9 before 10, where a text sort would not. The row-number column is
    // renumbered 1 to 4 for the new order.
    model->sort(amount, Qt::AscendingOrder);
    EXPECT_EQ(column(1), QStringList({QStringLiteral(u"待定"), QStringLiteral("9"), QStringLiteral("10"),
                                      QStringLiteral("1234567.5")}));
    EXPECT_EQ(shown(RecordListModel::kNumCol), QStringList({QStringLiteral("1"), QStringLiteral("2"),
                                                            QStringLiteral("3"), QStringLiteral("4")}));
    model->sort(amount, Qt::DescendingOrder);
    EXPECT_EQ(column(1).first(), QStringLiteral("1234567.5"));

    // Text columns: "10" before "9", and Chinese text in pinyin order (丙 bing, 丁 ding, 甲 jia, 乙 yi).
    model->sort(RecordListModel::kFirstFieldCol, Qt::AscendingOrder);
    EXPECT_EQ(column(0), QStringList({QStringLiteral(u"丙"), QStringLiteral(u"丁"), QStringLiteral(u"甲"),
                                      QStringLiteral(u"乙")}));
    // Header clicks alternate the direction on the same column only.
    EXPECT_EQ(HeaderSortDirection(4, -1, 0), 0);
    // HeaderSortDirection gives 0 when the clicked column differs from the last one and flips 0
    // and 1 on repeated clicks of the same column.
    EXPECT_EQ(HeaderSortDirection(4, 4, 0), 1);
    EXPECT_EQ(HeaderSortDirection(4, 4, 1), 0);
}

TEST_F(RecordListTest, SortKeepsMarksWithTheirRows) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"号"), 1, QStringLiteral("Data1")});
    for (int i = 1; i <= 3; ++i)
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QString::number(i)}});
    // Newest first, so row 0 holds record "3", the one that is ticked.
    load(QStringLiteral("0001")); // 3, 2, 1
    model->toggleChecked(0);
    const qint64 markedId = model->idAt(0);
    // After the ascending sort, record "3" moves to row 2. Its tick follows its id rather than
    // staying on row 0.
    model->sort(RecordListModel::kFirstFieldCol, Qt::AscendingOrder); // 1, 2, 3
    EXPECT_EQ(model->checkedRows(), QList<int>({2}));
    EXPECT_EQ(model->idAt(2), markedId);
    EXPECT_EQ(model->data(model->index(2, RecordListModel::kCheckCol)).toString(), QStringLiteral(u"√"));
    // setAllChecked ticks or clears every row; afterwards checkedRows reflects all three or none.
    model->setAllChecked(true);
    EXPECT_EQ(model->checkedRows().size(), 3);
    model->setAllChecked(false);
    EXPECT_TRUE(model->checkedRows().isEmpty());
}

TEST_F(RecordListTest, DeleteTakesOnlyMarkedUnlockedRows) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"名称"), 0, QStringLiteral("Data1")});
    const qint64 a =
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral("a")}});
    const qint64 b =
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral("b")}}, 1);
    const qint64 c =
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral("c")}});
    // Record b is locked and sits at row 1. The lock column shows "∞" for it, and column 3 of that
    // row gets a background colour that the unlocked row 0 lacks.
    load(QStringLiteral("0001")); // c, b, a
    EXPECT_EQ(model->data(model->index(1, model->lockCol())).toString(), QStringLiteral(u"∞"));
    EXPECT_EQ(model->data(model->index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFA, 0xCD));
    EXPECT_FALSE(model->data(model->index(0, 3), Qt::BackgroundRole).isValid());
    // Rows 1 (b, locked) and 2 (a) are ticked. Only a is deletable, because locked records are
    // left out even when ticked.
    model->toggleChecked(1);
    model->toggleChecked(2);
    EXPECT_EQ(model->deletableIds(), QList<qint64>({a}));
    DeleteRecords(*store.dm, model->deletableIds());
    // Only the untouched c and the locked b remain.
    EXPECT_EQ(store.recordCount(QStringLiteral("0001")), 2);
    EXPECT_EQ(store.column(b, QStringLiteral("Data1")), QStringLiteral("b"));
    EXPECT_EQ(store.column(c, QStringLiteral("Data1")), QStringLiteral("c"));
}

TEST_F(RecordListTest, DeleteManyRecordsAtOnce) {
    QList<qint64> ids;
    // A single commit for the 1200 inserts keeps the set-up quick.
    Transaction fill(store.dm->db()); // one commit keeps the set-up quick
    for (int i = 0; i < 1200; ++i)
        ids << store.addRecord(QStringLiteral("0001"), {});
    fill.commit();
    const qint64 kept = store.addRecord(QStringLiteral("0001"), {});
    // Their detail lines go with them; the kept record's stay.
    DetailStore details(store.dm->db());
    const qint64 table = details.AddTable(QStringLiteral("0001"), QStringLiteral(u"货物"));
    details.AddColumn(table, DetailColumn{-1, QStringLiteral(u"品名")});
    const DetailTable goods = details.Tables(QStringLiteral("0001")).value(0);
    // Two detail lines each for the first and last deleted records and for the kept one.
    for (qint64 id : {ids.first(), ids.last(), kept})
        details.WriteLines(id, goods, {{QStringLiteral("x")}, {QStringLiteral("y")}});
    DeleteRecords(*store.dm, ids);
    EXPECT_EQ(store.recordCount(QStringLiteral("0001")), 1);
    // Only the kept record's two detail lines remain, so group_concat yields its id twice, e.g.
    // "1201,1201".
    EXPECT_EQ(store.dm->GetDataBySQL(QStringLiteral("Select group_concat(ContractID) from TDetailLine")),
              QStringLiteral("%1,%1").arg(kept));
    EXPECT_EQ(store.lockStu(kept), 0);
}

// The lock state of the first ticked row in shown order decides the direction for every ticked
// record, already locked or not.
TEST_F(RecordListTest, FirstMarkedRowDecidesTheLockDirection) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"名称"), 0, QStringLiteral("Data1")});
    const qint64 a = store.addRecord(QStringLiteral("0001"), {}, 1);
    const qint64 b = store.addRecord(QStringLiteral("0001"), {}, 0);
    const qint64 c = store.addRecord(QStringLiteral("0001"), {}, 0); // shown first
    load(QStringLiteral("0001"));
    // With nothing ticked, the change carries no ids.
    EXPECT_TRUE(model->lockChangeOfChecked().ids.isEmpty());
    for (int r = 0; r < 3; ++r)
        model->toggleChecked(r);
    // Row 0 is c, which is unlocked, so the change locks all three ids in shown order c, b, a.
    // That includes a, which was already locked.
    RecordListModel::LockChange change = model->lockChangeOfChecked();
    EXPECT_TRUE(change.lock);
    EXPECT_EQ(change.ids, QList<qint64>({c, b, a}));
    EXPECT_FALSE(model->isLocked(0)) << "nothing shown changes before the database does";
    // The database is written first, then the model applies the same change. Skipping
    // applyLockChange would leave the shown lock marks stale.
    SetRecordsLocked(*store.dm, change.ids, change.lock);
    model->applyLockChange(change);
    for (qint64 id : {a, b, c})
        EXPECT_EQ(store.lockStu(id), 1);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(model->isLocked(r));
    // The first row is now locked, so the next change unlocks all three.
    change = model->lockChangeOfChecked();
    EXPECT_FALSE(change.lock);
    SetRecordsLocked(*store.dm, change.ids, change.lock);
    model->applyLockChange(change);
    for (int r = 0; r < 3; ++r)
        EXPECT_FALSE(model->isLocked(r));
    for (qint64 id : {a, b, c})
        EXPECT_EQ(store.lockStu(id), 0);
}

// Values are collected per category, distinct, newest first, with empty text skipped. The older
// "张三" collapses into the newer one, which ranks above "李四".
TEST_F(RecordListTest, HistoryValuesAreDistinctNewestFirstPerCategory) {
    store.addCategory(QStringLiteral("0002"), QStringLiteral(u"其他"));
    for (const char16_t* v : {u"张三", u"李四", u"张三", u"", u"王五"})
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data4"), QString::fromUtf16(v)}});
    store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Data4"), QStringLiteral(u"外人")}});
    EXPECT_EQ(HistoryValues(*store.dm, QStringLiteral("0001"), QStringLiteral("Data4")),
              QStringList({QStringLiteral(u"王五"), QStringLiteral(u"张三"), QStringLiteral(u"李四")}));
    // A column argument that is not a plain column name gives an empty list.
    EXPECT_TRUE(
        HistoryValues(*store.dm, QStringLiteral("0001"), QStringLiteral("Data4 from x;--")).isEmpty());
}

// A category larger than one read: the first rows come with the load, the rest from the event
// loop; ticks and the counts cover the records still to come.
TEST_F(RecordListTest, RowsArriveInChunksAndTicksCoverEveryRecord) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"号"), 1, QStringLiteral("Data1")});
    // Every seventh record is locked, 143 in all, and Data1 holds 0 to 999.
    addNumbered(QStringLiteral("0001"), 1000, 7);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    load(QStringLiteral("0001"));
    // totalCount covers the whole query at once, while rowCount only counts rows received so far.
    EXPECT_EQ(model->totalCount(), 1000);
    ASSERT_TRUE(model->isLoading());
    EXPECT_GT(model->rowCount(), 0);
    EXPECT_LT(model->rowCount(), 1000);
    EXPECT_TRUE(model->canFetchMore(QModelIndex()));

    model->toggleChecked(0);
    // The first toggle ticks row 0. setAllChecked then ticks all 1000, including rows not yet
    // received. Toggling row 1 (record 998) unticks one, leaving 999.
    model->setAllChecked(true);
    model->toggleChecked(1); // 998 is now unticked
    EXPECT_EQ(model->checkedCount(), 999);
    const QList<qint64> ids = model->checkedIds();
    ASSERT_EQ(ids.size(), 999);
    // The ticked ids are distinct and include records that have not yet arrived.
    EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()).size(), 999);
    EXPECT_FALSE(ids.contains(model->idAt(1)));
    // Locked records (every seventh, 143 of them, all ticked) are never deleted. Before the rows
    // arrive, their lock marks are read for the purpose; unread ones count as locked.
    EXPECT_LT(model->deletableIds().size(), 999 - 143);
    // Reads the lock marks of records not yet received. Until then, those records count as locked
    // and are excluded from deletableIds.
    ASSERT_TRUE(model->readPendingLocks());
    const QList<qint64> deletable = model->deletableIds();
    // Record 998 is not a multiple of 7, so all 143 locked records are ticked, leaving 999 − 143 =
    // 856 deletable.
    EXPECT_EQ(deletable.size(), 999 - 143);

    waitForRows();
    EXPECT_GT(inserted.count(), 0);
    EXPECT_EQ(model->rowCount(), 1000);
    EXPECT_FALSE(model->canFetchMore(QModelIndex()));
    QStringList expected;
    for (int i = 999; i >= 0; --i)
        expected << QString::number(i);
    EXPECT_EQ(column(0), expected) << "newest first, every record once";
    EXPECT_EQ(model->checkedRows().size(), 999);
    // Arriving rows keep their ticks, and the id list matches the one taken before they arrived.
    EXPECT_EQ(model->checkedIds(), ids) << "same records, shown order";
    EXPECT_EQ(model->deletableIds(), deletable);
    // Row 999 is record 0 (locked, since 0 % 7 == 0); row 998 is record 1, which is not locked.
    EXPECT_TRUE(model->isLocked(999));
    EXPECT_FALSE(model->isLocked(998));
}

// A filter is a new query over every record, not a sieve over the rows shown so far.
TEST_F(RecordListTest, FilterReachesRecordsBeyondTheFirstRows) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"号"), 0, QStringLiteral("Data1")});
    addNumbered(QStringLiteral("0001"), 1000);
    load(QStringLiteral("0001"));
    ASSERT_TRUE(model->isLoading());
    // The filtered load replaces the unfinished one, and its query runs over every stored record.
    load(QStringLiteral("0001"), 0, QStringLiteral("7"));
    waitForRows();
    // The numbers below 1000 holding a 7: 1000 − 9³.
    EXPECT_EQ(model->rowCount(), 271);
    EXPECT_EQ(model->totalCount(), 271);
    // Newest first, so the oldest match, 7, is last.
    EXPECT_EQ(column(0).last(), QStringLiteral("7"));
}

// Reading fails half-way: the rows shown stay, the counts shrink to them, and the reason is told.
TEST_F(RecordListTest, ReadFailureKeepsTheShownRowsAndSaysWhy) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"号"), 0, QStringLiteral("Data1")});
    addNumbered(QStringLiteral("0001"), 1000);
    load(QStringLiteral("0001"));
    ASSERT_TRUE(model->isLoading());
    const int shown = model->rowCount();
    // Ticks all 1000 records, including those not yet received.
    model->setAllChecked(true);
    // Renaming the main table makes the next chunk read fail inside the event loop.
    store.dm->db().exec(QStringLiteral("Alter table TContractMain rename to TContractGone"));
    QSignalSpy failed(model.get(), &RecordListModel::loadFailed);
    ASSERT_TRUE(failed.wait(10000));
    // The loadFailed message carries the database error, which names the missing table.
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("TContractMain")));
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->rowCount(), shown);
    EXPECT_EQ(model->totalCount(), shown);
    // Ticks on records that never arrived are dropped along with them.
    EXPECT_EQ(model->checkedCount(), shown);
    EXPECT_EQ(model->checkedIds().size(), shown);

    QString error;
    // A new load on the renamed table fails at once, fills the error text and clears the list.
    EXPECT_FALSE(
        model->load(store.dm->db(), layout.Query(QStringLiteral("0001"), QString(), -1, QString()), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->totalCount(), 0);
}

// While the store is closed (a restore replaces the file) loading waits instead of reopening it.
TEST_F(RecordListTest, LoadingWaitsWhileTheStoreIsClosed) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"号"), 0, QStringLiteral("Data1")});
    addNumbered(QStringLiteral("0001"), 1000);
    load(QStringLiteral("0001"));
    ASSERT_TRUE(model->isLoading());
    const int shown = model->rowCount();
    store.dm->close();
    // fetchMore with the store closed must not reopen it.
    model->fetchMore(QModelIndex());
    // The model notices the closed store on its next turn and plans to look again later.
    auto* retry = model->findChild<QTimer*>();
    ASSERT_NE(retry, nullptr);
    // The timer is armed with a positive delay rather than firing at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return retry->isActive() && retry->interval() > 0; }, 5000));
    // It looks again, and still leaves the store closed.
    QSignalSpy looked(retry, &QTimer::timeout);
    ASSERT_TRUE(looked.wait(5000));
    // After the retry fires, the store is still closed, no rows were added and loading continues.
    EXPECT_FALSE(store.dm->db().isOpen());
    EXPECT_EQ(model->rowCount(), shown);
    EXPECT_TRUE(model->isLoading());
    // Once the store is reopened, the pending rows arrive through the event loop.
    store.dm->db().open();
    waitForRows();
    EXPECT_EQ(model->rowCount(), 1000);
}

// A sort chosen while rows are still arriving holds for the rows that arrive after it.
TEST_F(RecordListTest, SortWhileLoadingMergesLateRows) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"号"), 1, QStringLiteral("Data1")});
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"名"), 0, QStringLiteral("Data2")});
    {
        Transaction fill(store.dm->db());
        // Because 37 and 700 share no factor, (i·37) % 700 visits each value 0 to 699 once, in
        // scrambled order. Even i get 甲 and odd i get 乙, 350 of each.
        for (int i = 0; i < 700; ++i)
            store.addRecord(
                QStringLiteral("0001"),
                {{QStringLiteral("Data1"), QString::number((i * 37) % 700)},
                 {QStringLiteral("Data2"), i % 2 ? QStringLiteral(u"乙") : QStringLiteral(u"甲")}});
        fill.commit();
    }
    const QList<Qt::SortOrder> orders{Qt::AscendingOrder, Qt::DescendingOrder};
    for (Qt::SortOrder order : orders) {
        load(QStringLiteral("0001"));
        ASSERT_TRUE(model->isLoading());
        // A persistent index (the view's current row) stays on its record through the merges.
        const QPersistentModelIndex current(model->index(0, RecordListModel::kFirstFieldCol));
        const QString currentValue = model->fieldText(0, 0);
        // The sort is chosen while chunks are still due. Rows that arrive after it must be merged
        // into the chosen order.
        model->sort(RecordListModel::kFirstFieldCol, order);
        waitForRows();
        QList<double> values;
        for (const QString& v : column(0))
            values << v.toDouble();
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        if (order == Qt::DescendingOrder)
            std::reverse(sorted.begin(), sorted.end());
        // Compared as numbers, since a text order would differ.
        EXPECT_EQ(values, sorted);
        EXPECT_EQ(model->fieldText(current.row(), 0), currentValue);
    }
    // Text sort during loading, then a second sort once all rows are in.
    load(QStringLiteral("0001"));
    // A text sort on the second field is chosen during loading. All 350 甲 rows must end up before
    // the 350 乙 rows.
    model->sort(RecordListModel::kFirstFieldCol + 1, Qt::AscendingOrder);
    waitForRows();
    EXPECT_EQ(column(1).first(), QStringLiteral(u"甲"));
    EXPECT_EQ(column(1).indexOf(QStringLiteral(u"乙")), 350);
    EXPECT_EQ(column(1).lastIndexOf(QStringLiteral(u"甲")), 349);
}

// Long texts are listed by their beginning only.
TEST_F(RecordListTest, LongTextsAreListedShort) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"条款"), 3, QStringLiteral("Memo1")});
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"短"), 0, QStringLiteral("Data1")});
    // A text of exactly kListPrefixChars characters is listed unchanged.
    const QString exact(kListPrefixChars, u'款');
    // kListPrefixChars + 1 characters, where the last two lie outside the basic plane and take two
    // UTF-16 units each.
    const QString astral = QString(kListPrefixChars - 1, u'甲') + QString::fromUcs4(U"𠀀𠀀");
    const struct {
        QString stored;
        QString listed;
    } cases[] = {
        {QString(3000, u'长'), QString(kListPrefixChars, u'长') + u'…'},
        {exact, exact},
        {QString(), QString()},
        // A character outside the basic plane is never split.
        {astral, QString(kListPrefixChars - 1, u'甲') + QString::fromUcs4(U"𠀀") + u'…'},
        {QString(kListPrefixChars - 1, u'x') + QString::fromUcs4(U"𠀀"),
         QString(kListPrefixChars - 1, u'x') + QString::fromUcs4(U"𠀀")},
    };
    for (const auto& c : cases)
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Memo1"), c.stored},
                                                 {QStringLiteral("Data1"), QString(200, u'短')}});
    load(QStringLiteral("0001"));
    ASSERT_EQ(model->rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        // Records were added in case order and are listed newest first, so case i is at row 4 − i.
        const int row = 4 - i; // newest first
        EXPECT_EQ(model->fieldText(row, 0), cases[i].listed) << i;
        EXPECT_EQ(model->fieldText(row, 1).size(), 200) << "other text fields are whole";
    }
}

// Saved names come first in their saved order. Names not among the headers are skipped, and the
// remaining headers follow in their own order. Case 3: 锁定 → 5, 丁 skipped, 丙 → 4, 甲 → 2, then 0, 1,
// 3.
TEST(ArrangedColumnsTest, SavedOrderFirstThenNewColumns) {
    const QStringList headers{QStringLiteral(u"序号"), QStringLiteral(u"选中"), QStringLiteral(u"甲"),
                              QStringLiteral(u"乙"),   QStringLiteral(u"丙"),   QStringLiteral(u"锁定")};
    const struct {
        QStringList saved;
        QList<int> order;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4, 5}},
        {{QStringLiteral(u"丙"), QStringLiteral(u"序号"), QStringLiteral(u"选中"), QStringLiteral(u"甲"),
          QStringLiteral(u"乙"), QStringLiteral(u"锁定")},
         {4, 0, 1, 2, 3, 5}},
        // "丁" was removed, "乙" added since: unknown names are skipped, new ones go last.
        {{QStringLiteral(u"锁定"), QStringLiteral(u"丁"), QStringLiteral(u"丙"), QStringLiteral(u"甲")},
         {5, 4, 2, 0, 1, 3}},
        {{QStringLiteral(u"甲"), QStringLiteral(u"甲")}, {2, 0, 1, 3, 4, 5}},
    };
    // A name saved twice places its column only once. With two columns of the same name, each
    // saved occurrence takes the next unused one.
    for (const auto& c : cases)
        EXPECT_EQ(ArrangedColumns(headers, c.saved), c.order) << c.saved.join(u',').toStdString();
    // Two columns of the same name keep their places among themselves.
    EXPECT_EQ(ArrangedColumns({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")},
                              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}),
              QList<int>({0, 1, 2}));
}

TEST(ColumnWidthFileTest, WritesAndReadsPerCategory) {
    DataPageStore store;
    // Each category has its own file in the store's directory, named by code followed by
    // "ColWidth.Txt".
    const ColumnWidthFile first(store.dir, QStringLiteral("0001"));
    const ColumnWidthFile second(store.dir, QStringLiteral("0002"));
    EXPECT_EQ(first.path(), store.dir + QStringLiteral("0001ColWidth.Txt"));
    // Reading a file that does not exist yet gives no lines.
    EXPECT_TRUE(first.ReadLines().isEmpty());
    ASSERT_TRUE(second.Write({QStringLiteral(u"名称")}, {55}));
    ASSERT_TRUE(first.Write(
        {QStringLiteral("ID"), QStringLiteral(u"序号"), QStringLiteral(u"名称"), QStringLiteral(u"名称2")},
        {100, 60, 230, 90}));
    const QStringList lines = first.ReadLines();
    EXPECT_EQ(lines.size(), 4);
    // Each line holds a header, a tab and a width, in the order written.
    EXPECT_EQ(lines[2], QStringLiteral(u"名称\t230"));
    EXPECT_EQ(ColumnWidthFile::WidthFor(lines, QStringLiteral(u"名称")), 230);
    EXPECT_EQ(ColumnWidthFile::WidthFor(lines, QStringLiteral(u"名称2")), 90);
    // WidthFor needs an exact name match, so "名" does not take the width of "名称". A width that is
    // not a number gives nullopt.
    EXPECT_EQ(ColumnWidthFile::WidthFor(lines, QStringLiteral(u"名")), std::nullopt);
    EXPECT_EQ(ColumnWidthFile::WidthFor({QStringLiteral(u"名\tabc")}, QStringLiteral(u"名")), std::nullopt);
    // Writing category "0001" leaves the file of "0002" untouched.
    EXPECT_EQ(ColumnWidthFile::WidthFor(second.ReadLines(), QStringLiteral(u"名称")), 55);
}
} // namespace
