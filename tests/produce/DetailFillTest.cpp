/*
 * Checks the helpers that turn detail tables into placeholders and replacement pairs. A DetailFill
 * holds a table name, its columns, a kind per column, its lines and, in one case here, a money
 * unit. ShapeOf builds a DetailShape from the tables and the record's field names.
 * DetailPlaceholderTable, HasUnknownLineFormat and LineFormsIn read a template's placeholder names
 * against that shape. AppendLinePairs then appends one numbered pair per line and column, plus one
 * for each form LineFormsIn found, and records each pair's kind in the PlaceholderKinds map.
 */
#include "produce/DetailFill.h"
#include "common/Namespaces.h"

#include <gtest/gtest.h>

using namespace tess::all;

TEST(DetailFill, PlaceholdersOfDefinedColumnsBelongToTheirTableUnlessAFieldHasTheName) {
    DetailFills details{{QStringLiteral(u"货物"), {QStringLiteral(u"品名"), QStringLiteral(u"数量")}, {}, {}},
                        {QStringLiteral(u"付款"), {QStringLiteral(u"金额")}, {}, {}}};
    // Passing the field "付款.金额" makes a placeholder of that name the field's, not the table's.
    const DetailShape shape = ShapeOf(details, {QStringLiteral(u"付款.金额")});
    // Expected table index, with -1 for no table, and the column and format it should report.
    struct Case {
        const char16_t* name;
        int table;
        const char16_t* column;
        const char16_t* format = u"";
    } cases[] = {
        {u"货物.品名", 0, u"品名"},
        {u"货物.序号", 0, u"序号"},
        {u"货物.单价", -1, u""},
        {u"付款.金额", -1, u""},
        {u"付款.序号", 1, u"序号"},
        {u"货物", -1, u""},
        {u"货物品名", -1, u""},
        // A column in a form the program knows; an unknown form, or the form of a field's name,
        // is no detail placeholder.
        {u"货物.数量:#,##0.00", 0, u"数量", u"#,##0.00"},
        {u"货物.序号:中文数字", 0, u"序号", u"中文数字"},
        {u"货物.品名:yyyy年M月d日", 0, u"品名", u"yyyy年M月d日"},
        {u"货物.数量:##x", -1, u""},
        {u"付款.金额:大写", -1, u""},
        {u"货物.单价:大写", -1, u""},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        // Format starts as "?" so the test sees that the call writes it, empty when there is no
        // form.
        QString column, format = QStringLiteral("?");
        EXPECT_EQ(DetailPlaceholderTable(shape, name, &column, &format), c.table) << name.toStdString();
        if (c.table >= 0) {
            EXPECT_EQ(column, QString::fromUtf16(c.column)) << name.toStdString();
            EXPECT_EQ(format, QString::fromUtf16(c.format)) << name.toStdString();
        }
    }
    QString format;
    // True only for a defined column with a form that is not known; the unknown form is reported
    // back.
    EXPECT_TRUE(HasUnknownLineFormat(shape, QStringLiteral(u"货物.数量:##x"), &format));
    EXPECT_EQ(format, QStringLiteral("##x"));
    EXPECT_FALSE(HasUnknownLineFormat(shape, QStringLiteral(u"货物.数量:大写"), &format));
    EXPECT_FALSE(HasUnknownLineFormat(shape, QStringLiteral(u"付款.金额:##x"), &format)); // the field's
    EXPECT_FALSE(HasUnknownLineFormat(shape, QStringLiteral(u"货物.单价:##x"), &format));
}

// The forms a template asks for add a pair per line after the line's own, in the form or as
// stored when it does not fit; the money unit is the table's.
TEST(DetailFill, FormsOnColumnsAddTheirPairsPerLine) {
    // Two columns, the amount a number with two decimals; the second line's amount is empty; "美元"
    // is the money unit.
    DetailFill goods{QStringLiteral(u"货物"),
                     {QStringLiteral(u"品名"), QStringLiteral(u"金额")},
                     {PlaceholderKind(), PlaceholderKind{kTypeNumber, QStringLiteral("0.00")}},
                     {{QStringLiteral(u"钢材"), QStringLiteral("2.5")}, {QStringLiteral(u"水泥"), QString()}},
                     QStringLiteral(u"美元")};
    const DetailShape shape = ShapeOf({goods}, {});
    // One name repeats, one has no form, and "金额:大写" is no table placeholder, so two forms are
    // left.
    const std::vector<LineForm> forms = LineFormsIn(
        {QStringLiteral(u"货物.金额:大写"), QStringLiteral(u"货物.品名"), QStringLiteral(u"金额:大写"),
         QStringLiteral(u"货物.品名:0.0"), QStringLiteral(u"货物.金额:大写")},
        shape);
    ASSERT_EQ(forms.size(), 2u);
    ReplacementList pairs;
    PlaceholderKinds kinds;
    AppendLinePairs({goods}, pairs, kinds, forms);
    // Each of the 2 lines gets its line number, 2 columns and 2 forms: 2 × 5 = 10; per line the
    // pairs run line number, columns, then forms.
    ASSERT_EQ(pairs.size(), 10u);
    EXPECT_EQ(pairs[3], std::make_pair(LineSearchText(QStringLiteral(u"货物.金额:大写"), 1),
                                       QStringLiteral(u"贰美元伍角")));
    // The name is no number, so the form does not fit and the value stays as stored.
    EXPECT_EQ(pairs[4],
              std::make_pair(LineSearchText(QStringLiteral(u"货物.品名:0.0"), 1), QStringLiteral(u"钢材")));
    EXPECT_EQ(pairs[8].second, QStringLiteral(" "));
    EXPECT_EQ(KindOf(kinds, pairs[3].first), PlaceholderKind()); // written as text
    // Without a form, the searched text equals the line's placeholder.
    EXPECT_EQ(LineSearchText(QStringLiteral(u"货物.金额"), 2),
              LinePlaceholder(QStringLiteral(u"货物"), QStringLiteral(u"金额"), 2));
    bool fits = true;
    EXPECT_EQ(LineFormValue(goods, 0, QStringLiteral(u"品名"), QStringLiteral(u"大写"), &fits),
              QStringLiteral(u"钢材"));
    EXPECT_FALSE(fits);
    // Line index 1 is the second line, so its number in Chinese numerals is "二".
    EXPECT_EQ(LineFormValue(goods, 1, LineNumberColumn(), QStringLiteral(u"中文数字"), &fits),
              QStringLiteral(u"二"));
    EXPECT_TRUE(fits);
}

TEST(DetailFill, LinePairsCarryEveryLineNumberedWithKinds) {
    const PlaceholderKind number{kTypeNumber, QStringLiteral("0.00")};
    DetailFills details{
        {QStringLiteral(u"货物"),
         {QStringLiteral(u"品名"), QStringLiteral(u"金额")},
         {PlaceholderKind(), number},
         {{QStringLiteral(u"钢材"), QStringLiteral("2.50")}, {QString(), QStringLiteral("1")}}}};
    ReplacementList pairs;
    PlaceholderKinds kinds;
    // Without forms only the line numbers and columns give pairs.
    AppendLinePairs(details, pairs, kinds);
    const ReplacementList expected{
        {LinePlaceholder(QStringLiteral(u"货物"), QStringLiteral(u"序号"), 1), QStringLiteral("1")},
        {LinePlaceholder(QStringLiteral(u"货物"), QStringLiteral(u"品名"), 1), QStringLiteral(u"钢材")},
        {LinePlaceholder(QStringLiteral(u"货物"), QStringLiteral(u"金额"), 1), QStringLiteral("2.50")},
        {LinePlaceholder(QStringLiteral(u"货物"), QStringLiteral(u"序号"), 2), QStringLiteral("2")},
        {LinePlaceholder(QStringLiteral(u"货物"), QStringLiteral(u"品名"), 2), QStringLiteral(" ")},
        {LinePlaceholder(QStringLiteral(u"货物"), QStringLiteral(u"金额"), 2), QStringLiteral("1")},
    };
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(KindOf(kinds, expected[2].first), number);
    EXPECT_EQ(KindOf(kinds, expected[1].first), PlaceholderKind());
    // The line number column gets a number kind, though no kind was given for it.
    EXPECT_EQ(KindOf(kinds, expected[0].first).type, kTypeNumber);
    // Line 1 and line 10 must not share a prefix that a replacement could take for the other.
    EXPECT_FALSE(LinePlaceholder(QStringLiteral("T"), QStringLiteral("c"), 10)
                     .contains(LinePlaceholder(QStringLiteral("T"), QStringLiteral("c"), 1)));
}
