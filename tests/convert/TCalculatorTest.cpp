/*
 * Checks TCalculator's evaluation of arithmetic text: precedence, parentheses and signs, rounding
 * to a settable number of decimals, and the ConvertError message raised for each kind of bad
 * input. messageOf runs one calculation and turns a thrown error into text, so the table-driven
 * cases can compare messages directly.
 */
#include "convert/TCalculator.h"
#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tess::all;

namespace {

// Returns the message of the ConvertError the calculation throws, or a marker text when it returns
// normally. A fresh calculator per call keeps the default precision. Any other exception type is
// not caught here and fails the test.
QString messageOf(const QString& expression) {
    try {
        TCalculator().Calculate(expression);
    } catch (const ConvertError& e) {
        return e.message();
    }
    return QStringLiteral(u"(no error)");
}

} // namespace

TEST(TCalculator, PrecedenceParenthesesAndSigns) {
    // 1/3 and 2/3 expect ten decimals because results are rounded to the default precision of 10,
    // and EXPECT_DOUBLE_EQ then compares against that rounded value.
    const std::pair<const char16_t*, double> cases[] = {
        {u"12.5*4", 50},
        {u"1+2*3", 7},
        {u"(1+2)*3", 9},
        {u"10-4-3", 3},
        {u"100/10/5", 2},
        {u"8/4*2", 4},
        {u"-5+2", -3},
        {u"2*(-3)", -6},
        {u"(-2.5)*(-2)", 5},
        {u"1/3", 0.3333333333},
        {u"2/3", 0.6666666667},
        {u" 1 + 2 * ( 3 - 1 ) ", 5},
        {u"12.5*4+(3-1)/2", 51},
        {u"((7))", 7},
        {u".5+1.", 1.5},
        {u"0.1+0.2", 0.3},
        {u"123456789.12*100", 12345678912},
        // A sign where a value is due: after an operator, "(" or another sign.
        {u"2*-3", -6},
        {u"10+-5", 5},
        {u"10--5", 15},
        {u"10-+5", 5},
        {u"+5", 5},
        {u" -3", -3},
        {u"( -2)*3", -6},
        {u"-2*3+1", -5},
        {u"2*-3+1", -5},
        {u"-(1+2)*2", -6},
        {u"2/-4", -0.5},
        {u"--3", 3},
        {u"-0.5*-0.5", 0.25},
    };
    // One calculator serves every case, so an expression must not leave state that changes the
    // result of the next one.
    TCalculator calc;
    for (const auto& [expr, expected] : cases)
        EXPECT_DOUBLE_EQ(calc.Calculate(QString::fromUtf16(expr)), expected)
            << QString::fromUtf16(expr).toStdString();
}

TEST(TCalculator, RoundsToTheConfiguredPrecisionHalvesToEven) {
    TCalculator calc;
    EXPECT_EQ(calc.precision(), 10);
    calc.setPrecision(2);
    // At two decimals, 1/8 = 0.125 goes down to 0.12 while 3/8 = 0.375 goes up to 0.38: each half
    // goes to the even last digit rather than always up.
    EXPECT_DOUBLE_EQ(calc.Calculate(QStringLiteral(u"1/8")), 0.12);
    EXPECT_DOUBLE_EQ(calc.Calculate(QStringLiteral(u"3/8")), 0.38);
    EXPECT_DOUBLE_EQ(calc.Calculate(QStringLiteral(u"2/3")), 0.67);
    // EXPECT_DOUBLE_EQ treats -0 and 0 as equal, so signbit is the only way to see that zero
    // results come back positive.
    EXPECT_FALSE(std::signbit(calc.Calculate(QStringLiteral(u"(-5)*0")))) << "no negative zero";
    EXPECT_FALSE(std::signbit(calc.Calculate(QStringLiteral(u"(-0.001)*1")))) << "rounds to zero, unsigned";
    calc.setPrecision(0);
    // At zero decimals, 2.5 goes to 2 and 3.5 to 4, the even neighbour in both cases.
    EXPECT_DOUBLE_EQ(calc.Calculate(QStringLiteral(u"5/2")), 2);
    EXPECT_DOUBLE_EQ(calc.Calculate(QStringLiteral(u"7/2")), 4);
}

TEST(TCalculator, MalformedInputGivesItsMessage) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"2 -3 4", u"表达式格式错误"}, {u"2 3", u"表达式格式错误"},
        {u"", u"表达式格式错误"},       {u"   ", u"表达式格式错误"},
        {u"-", u"表达式格式错误"},      {u"5+", u"表达式格式错误"},
        {u"*5", u"表达式格式错误"},     {u"()", u"表达式格式错误"},
        {u"(-", u"表达式格式错误"},     {u"(-)", u"表达式格式错误"},
        {u"5*-", u"表达式格式错误"},    {u"2*/3", u"表达式格式错误"},
        {u"-+", u"表达式格式错误"},     {u"5/0", u"除数不能为零"},
        {u"5/(1-1)", u"除数不能为零"},  {u"1/0.00000000001", u"除数不能为零"},
        {u"(1+2", u"括号不匹配"},       {u"1+2)", u"括号不匹配"},
        {u")(", u"括号不匹配"},         {u"3a", u"无效字符: a"},
        {u"1,000+1", u"无效字符: ,"},   {u"2^3", u"无效字符: ^"},
        {u"１+1", u"无效字符: １"},
    };
    for (const auto& [expr, message] : cases)
        EXPECT_EQ(messageOf(QString::fromUtf16(expr)), QString::fromUtf16(message))
            << QString::fromUtf16(expr).toStdString();

    // Together with the 1/0.00000000001 case above, this places the zero-divisor threshold at
    // 1e-10: a divisor smaller in size is treated as zero.
    EXPECT_DOUBLE_EQ(TCalculator().Calculate(QStringLiteral(u"1/0.0000000001")), 10000000000.0)
        << "a divisor of exactly the limit is allowed";
}

// A second point or a lone point passes the character scan but cannot be converted, and it must
// raise an error other than the generic format message.
TEST(TCalculator, UnreadableNumbersRaiseTheConversionError) {
    for (const char16_t* expr : {u"1.2.3+1", u".", u"-.", u"1+."}) {
        const QString message = messageOf(QString::fromUtf16(expr));
        EXPECT_NE(message, QStringLiteral(u"(no error)")) << QString::fromUtf16(expr).toStdString();
        EXPECT_NE(message, QStringLiteral(u"表达式格式错误")) << QString::fromUtf16(expr).toStdString();
    }
}
