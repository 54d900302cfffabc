#include "produce/DetailFill.h"
#include "common/Namespaces.h"

#include <gtest/gtest.h>

using namespace tess::all;

TEST(DetailFill, PlaceholdersOfDefinedColumnsBelongToTheirTableUnlessAFieldHasTheName) {
    DetailFills details{{QStringLiteral(u"货物"), {QStringLiteral(u"品名"), QStringLiteral(u"数量")}, {}, {}},
                        {QStringLiteral(u"付款"), {QStringLiteral(u"金额")}, {}, {}}};
    const DetailShape shape = ShapeOf(details, {QStringLiteral(u"付款.金额")});
    struct Case {
        const char16_t* name;
        int table;
        const char16_t* column;
    } cases[] = {
        {u"货物.品名", 0, u"品名"}, {u"货物.序号", 0, u"序号"}, {u"货物.单价", -1, u""},
        {u"付款.金额", -1, u""},    {u"付款.序号", 1, u"序号"}, {u"货物", -1, u""},
        {u"货物品名", -1, u""},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        QString column;
        EXPECT_EQ(DetailPlaceholderTable(shape, name, &column), c.table) << name.toStdString();
        if (c.table >= 0)
            EXPECT_EQ(column, QString::fromUtf16(c.column)) << name.toStdString();
    }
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
    EXPECT_EQ(KindOf(kinds, expected[0].first).type, kTypeNumber);
    // Line 1 and line 10 must not share a prefix that a replacement could take for the other.
    EXPECT_FALSE(LinePlaceholder(QStringLiteral("T"), QStringLiteral("c"), 10)
                     .contains(LinePlaceholder(QStringLiteral("T"), QStringLiteral("c"), 1)));
}
