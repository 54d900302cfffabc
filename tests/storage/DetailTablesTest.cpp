/*
 * Tests DetailStore once per storage engine through the parameterised DetailTables fixture. SetUp
 * gives every test its own fresh store, and goods builds a four-column table in category 0001, the
 * last column computed by a formula. Each test makes a DetailStore on the fixture's database,
 * changes tables, columns or lines, and checks what Tables and ReadLines give back. lineCount
 * counts TDetailLine rows straight through SQL, so deletes by record, table or category are seen
 * whatever the store's readers report.
 */
#include "storage/DetailTables.h"
#include "common/Namespaces.h"
#include "storage/TDM.h"
#include "support/EngineFixture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

class DetailTables : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { dm = FreshStoreOn(GetParam()); }

    // Only name, type and formula are set; an empty formula leaves the column as a plain entered
    // one.
    DetailColumn column(const QString& name, DetailColumnType type = DetailColumnType::Text,
                        const QString& formula = QString()) {
        DetailColumn c;
        c.name = name;
        c.type = type;
        c.formula = formula;
        return c;
    }

    // 货物 (品名, 数量, 单价, 金额 = [数量]*[单价]) in 0001.
    DetailTable goods() {
        DetailStore store(dm->db());
        const qint64 id = store.AddTable(QStringLiteral("0001"), QStringLiteral(u"货物"));
        store.AddColumn(id, column(QStringLiteral(u"品名")));
        store.AddColumn(id, column(QStringLiteral(u"数量"), DetailColumnType::Number));
        store.AddColumn(id, column(QStringLiteral(u"单价"), DetailColumnType::Number));
        store.AddColumn(
            id, column(QStringLiteral(u"金额"), DetailColumnType::Number, QStringLiteral(u"[数量]*[单价]")));
        // value(0) is the first table of 0001 only while goods runs before any other table is
        // added there; on an empty list it would give a default-constructed table.
        return store.Tables(QStringLiteral("0001")).value(0);
    }

    // Counts lines of every record, table and category; GetDataBySQL answers in text, hence toInt.
    int lineCount() { return dm->GetDataBySQL(QStringLiteral("Select count(*) from TDetailLine")).toInt(); }

    std::unique_ptr<TDM> dm;
};
TESS_ON_BOTH_ENGINES(DetailTables);

} // namespace

TEST_P(DetailTables, TablesAreNumberedPerCategoryAndKeepTheirColumnsInOrder) {
    DetailStore store(dm->db());
    const DetailTable t = goods();
    const qint64 plan = store.AddTable(QStringLiteral("0001"), QStringLiteral(u"付款计划"));
    store.AddTable(QStringLiteral("0002"), QStringLiteral(u"附件"));

    const QList<DetailTable> tables = store.Tables(QStringLiteral("0001"));
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].number, 1);
    EXPECT_EQ(tables[1].number, 2);
    // Tables come in number order, so the second table added is at index 1.
    EXPECT_EQ(tables[1].id, plan);
    EXPECT_EQ(store.Tables(QStringLiteral("0002")).value(0).number, 1)
        << "numbers start at 1 in each category";
    ASSERT_EQ(t.columns.size(), 4);
    EXPECT_EQ(t.columns[3].formula, QStringLiteral(u"[数量]*[单价]"));
    EXPECT_EQ(t.columns[1].type, DetailColumnType::Number);
    // columnIndex is the position within columns, counted from 0, and -1 for a name the table
    // lacks.
    EXPECT_EQ(t.columnIndex(QStringLiteral(u"单价")), 2);
    EXPECT_EQ(t.columnIndex(QStringLiteral(u"规格")), -1);

    // A column moved, renamed and retyped; moves past either end are refused.
    EXPECT_TRUE(store.MoveColumn(t.columns[2].id, -1));
    EXPECT_FALSE(store.MoveColumn(t.columns[0].id, -1));
    DetailColumn renamed = t.columns[0];
    renamed.name = QStringLiteral(u"货物名称");
    // UpdateColumn takes the whole column and finds it by its id, so only the name differs here.
    store.UpdateColumn(renamed);
    store.RenameTable(plan, QStringLiteral(u"分期"));
    const QList<DetailTable> after = store.Tables(QStringLiteral("0001"));
    QStringList names;
    for (const DetailColumn& c : after[0].columns)
        names << c.name;
    // Renamed first, then 单价 ahead of 数量 after the move, formula column last.
    EXPECT_EQ(names, (QStringList{QStringLiteral(u"货物名称"), QStringLiteral(u"单价"),
                                  QStringLiteral(u"数量"), QStringLiteral(u"金额")}));
    EXPECT_EQ(after[1].name, QStringLiteral(u"分期"));
}

TEST_P(DetailTables, LinesKeepTheirValuesThroughColumnChanges) {
    DetailStore store(dm->db());
    const DetailTable t = goods();
    // A line is built from the cell texts in column order; an empty QString is an empty cell, and
    // the formula column keeps what was written ("" or "0").
    const QList<DetailLine> lines{
        {QStringLiteral(u"钢材"), QStringLiteral("2"), QStringLiteral("10.5"), QString()},
        {QStringLiteral(u"水泥"), QStringLiteral("3"), QString(), QStringLiteral("0")}};
    store.WriteLines(7, t, lines);
    // ReadLines takes a record and its tables and keys the result by table id; value on a missing
    // id gives an empty list.
    EXPECT_EQ(store.ReadLines(7, {t}).value(t.id), lines);
    // Record 8 has no lines in any table, so the whole result is empty.
    EXPECT_TRUE(store.ReadLines(8, {t}).isEmpty()) << "another record has no lines";

    // Written again, the lines are replaced as a whole.
    store.WriteLines(7, t, {lines[1]});
    EXPECT_EQ(store.ReadLines(7, {t}).value(t.id), QList<DetailLine>{lines[1]});

    // A column moved or deleted leaves every other value under its own column.
    store.WriteLines(7, t, lines);
    // 品名 moves down and swaps with 数量, then 单价 is deleted by its id, which stays the same through
    // the move; each row becomes 数量, 品名, 金额, e.g. "2", 钢材, "".
    store.MoveColumn(t.columns[0].id, +1);
    store.DeleteColumn(t.columns[2].id);
    // Read again so ReadLines sees the new column order; the table keeps its id.
    const DetailTable changed = store.Tables(QStringLiteral("0001")).value(0);
    EXPECT_EQ(store.ReadLines(7, {changed}).value(t.id),
              (QList<DetailLine>{{QStringLiteral("2"), QStringLiteral(u"钢材"), QString()},
                                 {QStringLiteral("3"), QStringLiteral(u"水泥"), QStringLiteral("0")}}));
}

TEST_P(DetailTables, LinesGoWithTheirRecordTableAndCategoryAndCopyWithARecord) {
    DetailStore store(dm->db());
    const DetailTable t = goods();
    const qint64 other = store.AddTable(QStringLiteral("0002"), QStringLiteral(u"附件"));
    store.AddColumn(other, column(QStringLiteral(u"名称")));
    const DetailTable annex = store.Tables(QStringLiteral("0002")).value(0);
    store.WriteLines(1, t, {{QStringLiteral("a")}, {QStringLiteral("b")}});
    store.WriteLines(2, t, {{QStringLiteral("c")}});
    store.WriteLines(3, annex, {{QStringLiteral("d")}});

    // Record 1 has two lines, 2 and 3 one each: four in all. Copying record 1 to 4 makes six, and
    // deleting records 1 and 4 leaves the two of records 2 and 3.
    store.CopyLines(1, 4);
    EXPECT_EQ(store.ReadLines(4, {t}).value(t.id), store.ReadLines(1, {t}).value(t.id));
    store.DeleteLinesOf({1, 4});
    EXPECT_EQ(lineCount(), 2);

    // Copying the category's tables to another skips a table of the same name.
    EXPECT_EQ(store.CopyTables(QStringLiteral("0001"), QStringLiteral("0002")), 1);
    EXPECT_EQ(store.CopyTables(QStringLiteral("0001"), QStringLiteral("0002")), 0);
    const QList<DetailTable> copied = store.Tables(QStringLiteral("0002"));
    ASSERT_EQ(copied.size(), 2);
    // The copy follows 附件, which took number 1 in 0002, and carries all four columns with the
    // formula.
    EXPECT_EQ(copied[1].columns.size(), 4);
    EXPECT_EQ(copied[1].columns[3].formula, t.columns[3].formula);

    // Record 2's line goes with 货物 in 0001; the copy in 0002 had no lines, so record 3's 附件 line
    // is the one left.
    store.DeleteCategory(QStringLiteral("0001"));
    EXPECT_TRUE(store.Tables(QStringLiteral("0001")).isEmpty());
    EXPECT_EQ(lineCount(), 1) << "only the other category's line stays";
    // Deleting a table removes its lines and its TDetailColumn rows.
    store.DeleteTable(annex.id);
    EXPECT_EQ(lineCount(), 0);
    EXPECT_EQ(
        dm->GetDataBySQL(QStringLiteral("Select count(*) from TDetailColumn where TableID=?"), {annex.id}),
        QStringLiteral("0"));
}
