// Detail-table definitions: the rules their names and formulas keep, and how they travel in a
// field-structure file.
#include "catalogue/DetailDefinitions.h"
#include "CatalogueTestStore.h"
#include "catalogue/FieldStructureFile.h"
#include "common/Namespaces.h"
#include "storage/DetailTables.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// Builds a column from the given values, defaulting to a Number column with no formula. In the
// cases below, id -1 is a column not yet in the table, and an existing id (1 to 4 in goods) makes
// the check treat it as an edit of that column.
DetailColumn col(qint64 id, const QString& name, DetailColumnType type = DetailColumnType::Number,
                 const QString& formula = QString()) {
    DetailColumn c;
    c.id = id;
    c.name = name;
    c.type = type;
    c.formula = formula;
    return c;
}

// Table id 7, number 1, with columns 1 to 4: Text 品名, Number 数量, Number 单价, Date 日期. Each call
// returns a fresh copy, so one case cannot change the table another case checks.
DetailTable goods() {
    DetailTable t;
    t.id = 7;
    t.number = 1;
    t.name = QStringLiteral(u"货物");
    t.columns = {col(1, QStringLiteral(u"品名"), DetailColumnType::Text), col(2, QStringLiteral(u"数量")),
                 col(3, QStringLiteral(u"单价")), col(4, QStringLiteral(u"日期"), DetailColumnType::Date)};
    return t;
}
} // namespace

// Each case expects the exact message from DetailColumnError, so changing a message's wording
// breaks this test. The bracket cases cover both unmatched counts and "[[数量]]", where the counts
// match but nesting is still refused. Checking 单价 with the formula [单价]*2 gives the self-reference
// message, not the missing-column one. Text and Date columns with a formula are both refused.
TEST(DetailDefinitions, ColumnRulesRefuseWhatWouldBreakPlaceholdersOrFormulas) {
    struct Case {
        DetailColumn column;
        QString error; // empty: accepted
    };
    const auto number = DetailColumnType::Number;
    const Case cases[] = {
        {col(-1, QStringLiteral(u"金额"), number, QStringLiteral(u"[数量]*[单价]")), QString()},
        {col(-1, QStringLiteral(u"  "), number), QStringLiteral(u"列名不能为空！")},
        {col(-1, QStringLiteral(u"数量")), QStringLiteral(u"名称为 [数量] 的列已经存在！")},
        // Renaming a column to its own name is no duplicate.
        {col(2, QStringLiteral(u"数量")), QString()},
        {col(-1, QStringLiteral(u"a[b")), QStringLiteral(u"列名不能包含“[”、“]”、“.”、“:”！")},
        {col(-1, QStringLiteral(u"a]b")), QStringLiteral(u"列名不能包含“[”、“]”、“.”、“:”！")},
        {col(-1, QStringLiteral(u"a.b")), QStringLiteral(u"列名不能包含“[”、“]”、“.”、“:”！")},
        {col(-1, QStringLiteral(u"a:b")), QStringLiteral(u"列名不能包含“[”、“]”、“.”、“:”！")},
        {col(-1, QStringLiteral(u"金额"), number, QStringLiteral(u"[数量]*[价格]")),
         QStringLiteral(u"公式中的列“价格”不存在！")},
        {col(-1, QStringLiteral(u"金额"), number, QStringLiteral(u"[数量*2")),
         QStringLiteral(u"公式中的“[”和“]”没有配对！")},
        {col(-1, QStringLiteral(u"金额"), number, QStringLiteral(u"[[数量]]")),
         QStringLiteral(u"公式中的“[”和“]”没有配对！")},
        {col(3, QStringLiteral(u"单价"), number, QStringLiteral(u"[单价]*2")),
         QStringLiteral(u"公式不能引用本列“单价”！")},
        {col(-1, QStringLiteral(u"说明"), DetailColumnType::Text, QStringLiteral(u"[数量]")),
         QStringLiteral(u"只有数值列可以有计算公式！")},
        {col(-1, QStringLiteral(u"到期"), DetailColumnType::Date, QStringLiteral(u"[日期]")),
         QStringLiteral(u"只有数值列可以有计算公式！")},
    };
    // Streaming the column name into the failure message shows which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(DetailColumnError(goods(), c.column), c.error) << c.column.name.toStdString();

    const QList<DetailTable> tables{goods()};
    // The last argument is the id of the table being named, and -1 means a new one. For the same
    // reason, 货物 is accepted for id 7 (the table keeps its own name) but refused for -1.
    EXPECT_EQ(DetailTableNameError(tables, QStringLiteral(u"还款计划"), -1), QString());
    EXPECT_EQ(DetailTableNameError(tables, QStringLiteral(u"货物"), 7), QString());
    EXPECT_EQ(DetailTableNameError(tables, QStringLiteral(u"货物"), -1),
              QStringLiteral(u"名称为 [货物] 的明细表已经存在！"));
    EXPECT_EQ(DetailTableNameError(tables, QString(), -1), QStringLiteral(u"明细表名称不能为空！"));
    // Table names refuse only "[", "]" and ".", while column names also refuse ":".
    EXPECT_EQ(DetailTableNameError(tables, QStringLiteral(u"货.物"), -1),
              QStringLiteral(u"明细表名称不能包含“[”、“]”、“.”！"));

    // Only whole bracketed names are renamed: [数量量] starts with 数量 but stays unchanged.
    EXPECT_EQ(RenameInFormula(QStringLiteral(u"[数量]*[单价]+[数量量]"), QStringLiteral(u"数量"),
                              QStringLiteral(u"件数")),
              QStringLiteral(u"[件数]*[单价]+[数量量]"));
}

// Field lines and detail-table lines share one text. Each parser must pick out only its own kind
// of line, and both must survive the byte encoding and decoding.
TEST(DetailStructureFile, TablesFollowTheFieldsAndOldFilesReadAsBefore) {
    FieldDefinition amount;
    amount.PropertyName = QStringLiteral(u"合同金额");
    amount.PropertyType = kTypeNumber;
    DetailTable t = goods();
    t.columns.append(
        col(5, QStringLiteral(u"金额"), DetailColumnType::Number, QStringLiteral(u"[数量]*[单价]")));
    // Index 4 is the appended 金额 column and index 3 is the Date column 日期. Both formats have
    // non-ASCII or grouping characters that must come back unchanged.
    t.columns[4].format = QStringLiteral("###,###0.00");
    t.columns[3].format = QStringLiteral(u"yyyy年MM月dd日");
    // plan has no id or number set, so only its name and columns go into the file.
    DetailTable plan;
    plan.name = QStringLiteral(u"还款计划");
    plan.columns = {col(1, QStringLiteral(u"期数"))};

    const QString text = DecodeStructureFile(EncodeStructureFile(FieldStructureText({amount}, {t, plan})));
    const QList<FieldDefinition> fields = ParseFieldStructure(text);
    ASSERT_EQ(fields.size(), 1) << "detail lines are no fields";
    EXPECT_EQ(fields[0].PropertyName, amount.PropertyName);
    const QList<DetailTable> read = ParseDetailStructure(text);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].name, t.name);
    ASSERT_EQ(read[0].columns.size(), t.columns.size());
    for (int i = 0; i < t.columns.size(); ++i) {
        EXPECT_EQ(read[0].columns[i].name, t.columns[i].name);
        EXPECT_EQ(read[0].columns[i].type, t.columns[i].type);
        EXPECT_EQ(read[0].columns[i].format, t.columns[i].format);
        EXPECT_EQ(read[0].columns[i].formula, t.columns[i].formula);
    }
    EXPECT_EQ(read[1].name, plan.name);
    EXPECT_EQ(read[1].columns.size(), 1);

    // A file of an older version: every line is a field, even odd ones, and no table comes out.
    const QString old = QStringLiteral(u"金额\t1\t99999999999.99\r\n#明细列\t1\r\n\r\n#明细表\t0\t\t\r\n");
    // In the older-format text, the two lines that look like detail markers, and the blank line,
    // each come back as a field. For example, the second line gives a field named #明细列 of type 1
    // (Number).
    const QList<FieldDefinition> oldFields = ParseFieldStructure(old);
    ASSERT_EQ(oldFields.size(), 4);
    EXPECT_EQ(oldFields[1].PropertyName, QStringLiteral(u"#明细列"));
    EXPECT_EQ(oldFields[1].PropertyType, kTypeNumber);
    EXPECT_EQ(oldFields[3].PropertyName, QStringLiteral(u"#明细表"));
    EXPECT_TRUE(ParseDetailStructure(old).isEmpty());
}

namespace {
// Tests with this fixture run once for each StoreKind that the macro supplies.
class DetailStructureFileOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(DetailStructureFileOn);
} // namespace

// Category 0001 already has 货物 with the single column 品名, so the imported 货物 with four columns is
// matched by name and left alone. Only 还款计划 is added, and it gets number 2 after the existing
// table. Its column 坏.列 is dropped, leaving 3 columns. The table a[b is refused by name. The two
// notes come back in input order: the bad column first, then the bad table.
TEST_P(DetailStructureFileOn, ImportAddsOnlyMissingTablesAndLeavesOutBadColumns) {
    CatalogueTestStore s(GetParam());
    s.addCategory(QStringLiteral("0001"), QStringLiteral(u"销售"), QString(), 1);
    DetailStore store(s.dm->db());
    const qint64 kept = store.AddTable(QStringLiteral("0001"), QStringLiteral(u"货物"));
    store.AddColumn(kept, col(-1, QStringLiteral(u"品名"), DetailColumnType::Text));

    DetailTable g = goods(); // exists by name: left as it is
    DetailTable plan;
    plan.name = QStringLiteral(u"还款计划");
    // A formula may name a column to its right; a bad column is left out and named.
    plan.columns = {
        col(-1, QStringLiteral(u"合计"), DetailColumnType::Number, QStringLiteral(u"[本金]+[利息]")),
        col(-1, QStringLiteral(u"本金")), col(-1, QStringLiteral(u"利息")),
        col(-1, QStringLiteral(u"坏.列"))};
    DetailTable bad;
    bad.name = QStringLiteral(u"a[b");
    const DetailImportResult result = AddMissingDetailTables(*s.dm, QStringLiteral("0001"), {g, plan, bad});
    EXPECT_EQ(result.added, 1);
    ASSERT_EQ(result.notes.size(), 2);
    EXPECT_TRUE(result.notes[0].contains(QStringLiteral(u"坏.列")));
    EXPECT_TRUE(result.notes[1].contains(QStringLiteral(u"a[b")));

    const QList<DetailTable> tables = store.Tables(QStringLiteral("0001"));
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].columns.size(), 1);
    EXPECT_EQ(tables[1].name, QStringLiteral(u"还款计划"));
    EXPECT_EQ(tables[1].number, 2);
    ASSERT_EQ(tables[1].columns.size(), 3);
    // 合计 refers to 本金 and 利息, which come later in the same import, and its formula is stored as
    // written.
    EXPECT_EQ(tables[1].columns[0].formula, QStringLiteral(u"[本金]+[利息]"));
}
