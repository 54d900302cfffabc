/*
 * Checks the detail-line helpers against a goods table. NormalizeLineValue turns a typed cell into
 * the form its column stores, or reports why it cannot. ComputeLineFormulas fills a line's formula
 * columns and returns an error text that names the line. SumDetailColumn adds one column exactly.
 * goods() places 税额 before the 金额 column it reads, so the results show that row order does not
 * decide evaluation order.
 */
#include "records/DetailLines.h"
#include "common/Namespaces.h"
#include "convert/ConvertError.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {

DetailColumn column(const QString& name, DetailColumnType type, const QString& format = QString(),
                    const QString& formula = QString()) {
    // Id -1 marks a column that is not yet stored; the format and formula default to empty.
    return DetailColumn{-1, name, type, format, formula};
}

// 品名, 数量, 单价 (0.00), 金额 = [数量]*[单价] (0.00), 税额 = [金额]*0.13 (0.00), 交货日期.
DetailTable goods() {
    DetailTable t;
    t.name = QStringLiteral(u"货物");
    t.columns = {
        column(QStringLiteral(u"品名"), DetailColumnType::Text),
        column(QStringLiteral(u"数量"), DetailColumnType::Number),
        column(QStringLiteral(u"单价"), DetailColumnType::Number, QStringLiteral("99999999999.99")),
        column(QStringLiteral(u"税额"), DetailColumnType::Number, QStringLiteral("99999999999.99"),
               QStringLiteral(u"[金额]*0.13")),
        column(QStringLiteral(u"金额"), DetailColumnType::Number, QStringLiteral("99999999999.99"),
               QStringLiteral(u"[数量]*[单价]")),
        column(QStringLiteral(u"交货日期"), DetailColumnType::Date, QStringLiteral(u"yyyy年MM月dd日"))};
    return t;
}

} // namespace

TEST(DetailLines, TypedValuesAreStoredInTheirColumnsFormOrNamed) {
    const DetailTable t = goods();
    const struct {
        int column;
        QString typed;
        QString stored;
        QString error;
    } cases[] = {
        {0, QStringLiteral(u" 钢材 "), QStringLiteral(u"钢材"), {}},
        {1, QStringLiteral("1,200"), QStringLiteral("1200"), {}},
        {2, QStringLiteral("10.5"), QStringLiteral("10.50"), {}},
        {5, QStringLiteral("2024-5-6"), QStringLiteral(u"2024年05月06日"), {}},
        {1, QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral(u"第 3 行“数量”：“abc”不是数值")},
        {5, QStringLiteral("2024-13-40"), QStringLiteral("2024-13-40"),
         QStringLiteral(u"第 3 行“交货日期”：“2024-13-40”不是日期")},
        {2, QString(), QString(), {}},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(NormalizeLineValue(t.columns[c.column], c.typed, 3, &error), c.stored)
            << c.typed.toStdString();
        EXPECT_EQ(error, c.error) << c.typed.toStdString();
    }
}

TEST(DetailLines, FormulasReadTheSameLineInAnyColumnOrder) {
    const DetailTable t = goods();
    DetailLine line{QStringLiteral(u"钢材"), QStringLiteral("3"), QStringLiteral("1,000.10")};
    // Worked through: 金额 = 3 × 1000.10 = 3000.30. Then 税额 = 3000.30 × 0.13 = 390.039, which its
    // 0.00 format shows as 390.04. The typed price keeps its comma.
    EXPECT_EQ(ComputeLineFormulas(t, line, 1), QString());
    // 税额 stands before 金额 and still sees it.
    EXPECT_EQ(line, (DetailLine{QStringLiteral(u"钢材"), QStringLiteral("3"), QStringLiteral("1,000.10"),
                                QStringLiteral("390.04"), QStringLiteral("3000.30"), QString()}));

    // A negative quantity is a sign, an empty price counts as 0.
    DetailLine refund{QStringLiteral(u"退货"), QStringLiteral("-2"), QString()};
    EXPECT_EQ(ComputeLineFormulas(t, refund, 2), QString());
    EXPECT_EQ(refund.value(4), QStringLiteral("0.00"));

    // A formula that cannot be computed is named with its line and leaves the value empty.
    DetailTable broken = goods();
    broken.columns[4].formula = QStringLiteral(u"[数量]/[单价]");
    DetailLine zero{QStringLiteral(u"x"), QStringLiteral("1"), QStringLiteral("0"), QString(),
                    QStringLiteral("9")};
    EXPECT_EQ(ComputeLineFormulas(broken, zero, 4), QStringLiteral(u"第 4 行“金额”：除数不能为零"));
    EXPECT_TRUE(zero.value(4).isEmpty());
    broken.columns[4].formula = QStringLiteral(u"[数目]*2");
    EXPECT_EQ(ComputeLineFormulas(broken, zero, 1), QStringLiteral(u"第 1 行“金额”：公式中的列“数目”不存在"));
}

TEST(DetailLines, ColumnSumsAreExact) {
    const QList<DetailLine> lines{{QStringLiteral("a"), QStringLiteral("0.1")},
                                  {QStringLiteral("b"), QStringLiteral("0.1")},
                                  {QStringLiteral("c"), QStringLiteral("0.1")},
                                  {QStringLiteral("d")}};
    // Three 0.1 values must total exactly 0.3, not the floating-point 0.30000000000000004. Line d
    // has no second value and adds nothing.
    EXPECT_EQ(SumDetailColumn(lines, 1), QStringLiteral("0.3"));
    EXPECT_EQ(SumDetailColumn({}, 1), QStringLiteral("0"));
    // Column 0 holds text such as a, which cannot be summed, so SumDetailColumn throws
    // ConvertError.
    EXPECT_THROW(SumDetailColumn(lines, 0), ConvertError);
}
