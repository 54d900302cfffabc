/*
 * Tests the Chinese numeral conversions: capital money amounts, lowercase numbers, capital and
 * lowercase integers, and year and month-day numerals. Most tests are tables of input text against
 * expected output. Two tests instead compare the converters with clerkReading over every zero
 * pattern of up to twelve integer digits, so the placement rules for 零, 万 and 亿 are checked
 * without listing each case. The MoneyUnitSession fixture resets the current Session after each
 * test, so a unit set in one test cannot reach another.
 */
#include "convert/ChnMoney.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "convert/ConvertError.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace tess::all;

namespace {

// One table row: value is the amount as text, zheng asks for a closing 整, and expected is the full
// result. The rows show that 整 is written only when the cents are zero, so "10.5" with zheng true
// has no 整.
struct MoneyCase {
    const char16_t* value;
    bool zheng;
    const char16_t* expected;
};

// A second way of writing capital amounts, the way a clerk reads them group by group: zeros
// inside a run collapse into one 零 placed before the next non-zero digit, a group marker (万,
// 亿) follows a group that holds any non-zero digit. Used to check the position rules over
// every zero pattern of amounts below 10^12 with a non-zero integer part.
QString clerkReading(const QString& intDigits, const std::array<QString, 10>& digits,
                     const std::array<QString, 4>& inGroup, const QString& wan, const QString& yi) {
    QString out;
    bool pendingZero = false;
    const int len = int(intDigits.size());
    // p is the power of ten of the current digit, walking from the most significant place down;
    // the digit for p sits at index len-1-p. For "10010": p=4 writes 壹 with no in-group unit (4%4
    // is 0) and then 万, p=3 and p=2 are zeros, p=1 writes 零壹拾, p=0 is zero, giving 壹万零壹拾.
    for (int p = len - 1; p >= 0; --p) {
        const int d = intDigits[len - 1 - p].unicode() - u'0';
        if (d == 0) {
            // Zeros before any output are leading zeros and set nothing. Trailing zeros do set the
            // flag, but it is only spent before a later non-zero digit, so the reading never ends
            // in 零.
            if (!out.isEmpty())
                pendingZero = true;
        } else {
            if (pendingZero)
                out += digits[0];
            pendingZero = false;
            out += digits[size_t(d)] + inGroup[size_t(p % 4)];
        }
        // The marker is decided at the lowest place of the 万 group (p=4) or the 亿 group (p=8),
        // after that place's digit is handled. It looks at the up to four places of the group that
        // exist in the number, so 100000001 gets 亿 but no 万. A pending zero is not cleared here:
        // in 1005000000 the zero at p=8 stays pending past 亿 and comes out as 零 before 伍佰.
        if (p == 4 || p == 8) {
            bool groupNonZero = false;
            for (int g = p; g < p + 4 && g < len; ++g)
                groupNonZero |= intDigits[len - 1 - g] != u'0';
            if (groupNonZero)
                out += p == 4 ? wan : yi;
        }
    }
    return out;
}

// The session tests install a Session that is local to the test body and destroyed at its end.
class MoneyUnitSession : public ::testing::Test {
protected:
    // Runs after the test body, so the current pointer never outlives the local Session and later
    // tests see no session.
    void TearDown() override { Session::setCurrent(nullptr); }
};

} // namespace

TEST(MoneyToChnBig, WritesAmountsWithYuanUnit) {
    // Rows such as "0.5" giving 元伍角 show that a zero integer part is dropped when there are cents,
    // and 零 leads only when the whole amount rounds to zero. A skipped 角 before a non-zero 分 is
    // written as 零, as in 元零伍分.
    const MoneyCase cases[] = {
        {u"1234.56", false, u"壹仟贰佰叁拾肆元伍角陆分"},
        {u"10", true, u"壹拾元整"},
        {u"10", false, u"壹拾元"},
        {u"101", true, u"壹佰零壹元整"},
        {u"1010", true, u"壹仟零壹拾元整"},
        {u"105000", true, u"壹拾万零伍仟元整"},
        {u"1200000", true, u"壹佰贰拾万元整"},
        {u"100000001", true, u"壹亿零壹元整"},
        {u"1005000000", true, u"壹拾亿零伍佰万元整"},
        {u"100.05", true, u"壹佰元零伍分"},
        {u"0.5", true, u"元伍角"},
        {u"0.05", false, u"元零伍分"},
        {u"0", true, u"零元整"},
        {u"0", false, u"零元"},
        {u"0.00", true, u"零元整"},
        {u"-15.2", true, u"欠壹拾伍元贰角"},
        // zeros inside the 万 and 亿 groups and across the group borders
        {u"10001", true, u"壹万零壹元整"},
        {u"10010", true, u"壹万零壹拾元整"},
        {u"100100", true, u"壹拾万零壹佰元整"},
        {u"1001000", true, u"壹佰万零壹仟元整"},
        {u"10000000", true, u"壹仟万元整"},
        {u"10100000", true, u"壹仟零壹拾万元整"},
        {u"10020000", true, u"壹仟零贰万元整"},
        {u"100010000", true, u"壹亿零壹万元整"},
        {u"110000000", true, u"壹亿壹仟万元整"},
        {u"1010000000", true, u"壹拾亿零壹仟万元整"},
        {u"100000000000", true, u"壹仟亿元整"},
        {u"999999999999.99", true, u"玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        // the units and the fractions
        {u"10.5", true, u"壹拾元伍角"},
        {u"10.05", true, u"壹拾元零伍分"},
        {u"10.55", true, u"壹拾元伍角伍分"},
        {u"100.50", false, u"壹佰元伍角"},
        {u"0.01", true, u"元零壹分"},
        // rounding half away from zero, on the digits as written
        {u"1.005", true, u"壹元零壹分"},
        {u"1.004", true, u"壹元整"},
        {u"0.995", true, u"壹元整"},
        {u"-2.675", false, u"欠贰元陆角捌分"},
        // text forms the number parser accepts
        {u" 12 ", true, u"壹拾贰元整"},
        {u"+7", true, u"柒元整"},
        {u"1e3", true, u"壹仟元整"},
        {u"-0", true, u"零元整"},
        {u"-0.001", true, u"零元整"}, // rounds to zero: no 欠 before nothing
        {u"-0.005", true, u"欠元零壹分"},
        // above the table of units: 10^12 and 10^13 and beyond
        {u"1000000000000", true, u"壹万亿元整"},
        {u"1100000000000", true, u"壹万壹仟亿元整"},
        {u"12345678901234", true, u"壹贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万零壹仟贰佰叁拾肆元整"},
    };
    // The streamed input names the failing row, since one loop carries every case.
    for (const MoneyCase& c : cases)
        EXPECT_EQ(MoneyToChnBig(S(c.value), c.zheng, QStringLiteral(u"元")), S(c.expected))
            << S(c.value).toStdString();
}

// With an empty unit nothing is written in the unit's place, yet 整 is still added for whole
// amounts and 欠 for negatives. Any text, even Latin letters, goes where 元 would.
TEST(MoneyToChnBig, MoneyUnitVariants) {
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"0"), false, QString()), QStringLiteral(u"零"));
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"0"), true, QString()), QStringLiteral(u"零整"));
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"3"), true, QStringLiteral(u"RMB")), QStringLiteral(u"叁RMB整"));
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"0"), true, QStringLiteral(u"RMB")), QStringLiteral(u"零RMB整"));
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"20.3"), true, QStringLiteral(u"圆")),
              QStringLiteral(u"贰拾圆叁角"));
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"20"), true, QString()), QStringLiteral(u"贰拾整"));
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"-0.3"), true, QString()), QStringLiteral(u"欠叁角"));
}

// The two-argument form takes its unit from the current Session's MoneyUnit. Both no session and
// an empty MoneyUnit fall back to 元.
TEST_F(MoneyUnitSession, UnitComesFromTheSessionByDefault) {
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"5"), true), QStringLiteral(u"伍元整")) << "no session: 元";
    Session session;
    Session::setCurrent(&session);
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"5"), true), QStringLiteral(u"伍元整")) << "empty unit: 元";
    session.MoneyUnit = QStringLiteral(u"圆");
    Session::setCurrent(&session);
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"5"), true), QStringLiteral(u"伍圆整"));
    // setCurrent is not called again here, and the expected 零元 shows the unit is read from the
    // session object at each call.
    session.MoneyUnit = QStringLiteral(u"元");
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"0"), false), QStringLiteral(u"零元"));
}

// The random digits only fill the non-zero places; the zero pattern itself comes from the loop, so
// every one of the 4095 patterns is covered.
TEST(MoneyToChnBig, AgreesWithAClerksReadingOverEveryZeroPattern) {
    const std::array<QString, 10> digits = {S(u"零"), S(u"壹"), S(u"贰"), S(u"叁"), S(u"肆"),
                                            S(u"伍"), S(u"陆"), S(u"柒"), S(u"捌"), S(u"玖")};
    const std::array<QString, 4> inGroup = {QString(), S(u"拾"), S(u"佰"), S(u"仟")};
    // A fixed seed draws the same digits on every run, so a failing value can be reproduced.
    std::mt19937 rng(20241001);
    std::uniform_int_distribution<int> nonZero(1, 9);
    const QString fracs[] = {QStringLiteral(u"00"), QStringLiteral(u"05"), QStringLiteral(u"50"),
                             QStringLiteral(u"37")};
    // Every pattern of zero and non-zero places over twelve integer digits.
    for (int pattern = 1; pattern < (1 << 12); ++pattern) {
        QString intDigits;
        for (int bit = 11; bit >= 0; --bit)
            intDigits += (pattern >> bit) & 1 ? QChar(u'0' + nonZero(rng)) : QChar(u'0');
        while (intDigits.startsWith(u'0'))
            intDigits.remove(0, 1);
        for (const QString& frac : fracs) {
            // The fraction is composed the same way as in the table: a non-zero 角 digit takes 角, a
            // zero 角 before a non-zero 分 becomes 零, and 整 is added only for "00". For "05" this
            // appends 零伍分.
            QString expected = clerkReading(intDigits, digits, inGroup, S(u"万"), S(u"亿")) + S(u"元");
            if (frac[0] != u'0')
                expected += digits[size_t(frac[0].unicode() - u'0')] + S(u"角");
            else if (frac[1] != u'0')
                expected += S(u"零");
            if (frac[1] != u'0')
                expected += digits[size_t(frac[1].unicode() - u'0')] + S(u"分");
            if (frac == u"00")
                expected += S(u"整");
            const QString value = intDigits + u'.' + frac;
            // ASSERT_EQ ends the test at the first mismatch instead of reporting thousands of
            // failures.
            ASSERT_EQ(MoneyToChnBig(value, true, S(u"元")), expected) << value.toStdString();
            // Every pattern has a non-zero integer part, so the negative amount is the same text
            // with 欠 in front.
            ASSERT_EQ(MoneyToChnBig(u'-' + value, true, S(u"元")), S(u"欠") + expected)
                << value.toStdString();
        }
    }
}

// Each rejected input raises ConvertError rather than returning text.
TEST(MoneyToChnBig, RejectsTextThatIsNotANumberOrTooLong) {
    for (const QString& bad : {QStringLiteral(u""), QStringLiteral(u"abc"), QStringLiteral(u"1,000"),
                               QStringLiteral(u"1.2.3"), QStringLiteral(u"--1"), QStringLiteral(u"."),
                               QStringLiteral(u"inf"), QStringLiteral(u"nan"), QStringLiteral(u"12元")})
        EXPECT_THROW(MoneyToChnBig(bad, true, QStringLiteral(u"元")), ConvertError) << bad.toStdString();

    // 97 integer digits still fit the table of positions, 98 do not.
    const QString fits = u'1' + QString(96, u'0');
    // Only the leading 壹 is checked here; the point is that 97 digits are accepted.
    EXPECT_TRUE(MoneyToChnBig(fits, false, QStringLiteral(u"元")).startsWith(u'壹'));
    EXPECT_THROW(MoneyToChnBig(u'1' + QString(97, u'0'), false, QStringLiteral(u"元")), ConvertError);
    // 97 nines plus .999 rounds up to a 1 followed by 97 zeros, 98 digits, so the length limit
    // applies after rounding.
    EXPECT_THROW(MoneyToChnBig(QString(97, u'9') + QStringLiteral(u".999"), false, QStringLiteral(u"元")),
                 ConvertError)
        << "rounding up must not carry past the table";
    // An exponent this large is refused, while the tiny one below rounds to zero and reads as 零元整.
    EXPECT_THROW(MoneyToChnBig(QStringLiteral(u"1e999999999999"), false, QStringLiteral(u"元")),
                 ConvertError);
    EXPECT_EQ(MoneyToChnBig(QStringLiteral(u"1e-999999999999"), true, QStringLiteral(u"元")),
              QStringLiteral(u"零元整"));
    // The message of the error is expected to quote the offending input.
    try {
        MoneyToChnBig(QStringLiteral(u"abc"), true, QStringLiteral(u"元"));
    } catch (const ConvertError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral(u"abc")));
    }
}

// The fraction digits follow the integer digits bare, with no 点 and no 角 or 分. The rows show that
// a zero integer part, including "0" itself, gives no integer text at all. An inner zero tenth
// keeps its 零 ("12.03"), while a trailing zero is dropped ("12.30"). "-0.004" gives empty text
// with no 负.
TEST(NumToChnSmall, WritesLowercaseWithBareFractionDigits) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"12.34", u"一十二三四"},
        {u"12.03", u"一十二零三"},
        {u"100000", u"一十万"},
        {u"-15.2", u"负一十五二"},
        {u"0", u""},
        {u"105000", u"一十万零五千"},
        {u"100000001", u"一亿零一"},
        {u"12.30", u"一十二三"},
        {u"0.5", u"五"},
        {u"1000010000", u"一十亿零一万"},
        {u"-0.004", u""},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(NumToChnSmall(S(value)), S(expected)) << S(value).toStdString();
    EXPECT_THROW(NumToChnSmall(QStringLiteral(u"x")), ConvertError);
}

// IntToChnBig uses 萬 and 億 as group markers and 欠 for negatives. Unlike NumToChnSmall, zero and
// amounts that round to zero give 零, and 3000000000000 stacks the markers as 叁萬億. IntToChnSmall
// keeps the leading 一 in 一十 and also marks negatives with 欠.
TEST(IntToChn, CapitalWithTraditionalUnitsAndLowercase) {
    const std::pair<const char16_t*, const char16_t*> big[] = {
        {u"12345678", u"壹仟贰佰叁拾肆萬伍仟陆佰柒拾捌"},
        {u"-205", u"欠贰佰零伍"},
        {u"0", u"零"},
        {u"0.00", u"零"},
        {u"-0", u"零"},
        {u"-0.001", u"零"},
        {u"105000", u"壹拾萬零伍仟"},
        {u"1005000000", u"壹拾億零伍佰萬"},
        {u"3000000000000", u"叁萬億"},
    };
    for (const auto& [value, expected] : big)
        EXPECT_EQ(IntToChnBig(S(value)), S(expected)) << S(value).toStdString();

    const std::pair<const char16_t*, const char16_t*> small[] = {
        {u"105000", u"一十万零五千"}, {u"10", u"一十"},          {u"0", u"零"}, {u"-7", u"欠七"},
        {u"200000000", u"二亿"},      {u"20030", u"二万零三十"},
    };
    for (const auto& [value, expected] : small)
        EXPECT_EQ(IntToChnSmall(S(value)), S(expected)) << S(value).toStdString();
    EXPECT_THROW(IntToChnBig(QStringLiteral(u"")), ConvertError);
}

// The same clerk comparison as for money, once with the lowercase set and once with the capital
// set and its 萬 and 億 markers. Here the non-zero digits come from (pattern + bit) % 9 + 1, which
// is always between 1 and 9, so no random source is needed.
TEST(IntToChn, AgreesWithAClerksReadingOverEveryZeroPattern) {
    const std::array<QString, 10> lower = {S(u"零"), S(u"一"), S(u"二"), S(u"三"), S(u"四"),
                                           S(u"五"), S(u"六"), S(u"七"), S(u"八"), S(u"九")};
    const std::array<QString, 10> capital = {S(u"零"), S(u"壹"), S(u"贰"), S(u"叁"), S(u"肆"),
                                             S(u"伍"), S(u"陆"), S(u"柒"), S(u"捌"), S(u"玖")};
    const std::array<QString, 4> lowerUnits = {QString(), S(u"十"), S(u"百"), S(u"千")};
    const std::array<QString, 4> capitalUnits = {QString(), S(u"拾"), S(u"佰"), S(u"仟")};
    for (int pattern = 1; pattern < (1 << 12); ++pattern) {
        QString intDigits;
        for (int bit = 11; bit >= 0; --bit)
            intDigits += (pattern >> bit) & 1 ? QChar(u'0' + 1 + (pattern + bit) % 9) : QChar(u'0');
        while (intDigits.startsWith(u'0'))
            intDigits.remove(0, 1);
        ASSERT_EQ(IntToChnSmall(intDigits), clerkReading(intDigits, lower, lowerUnits, S(u"万"), S(u"亿")))
            << intDigits.toStdString();
        ASSERT_EQ(IntToChnBig(intDigits), clerkReading(intDigits, capital, capitalUnits, S(u"萬"), S(u"億")))
            << intDigits.toStdString();
    }
}

// A year is read digit by digit with ○ for zero and loses its leading zeros, so "05" gives 五,
// while "0" alone gives ○. A month or day is read as spoken, with 十 and not 一十 for ten, and a
// zero-padded form gives the same words. Chinese numerals as input are refused.
TEST(DateNumerals, YearDigitByDigitAndMonthDayAsSpoken) {
    EXPECT_EQ(YearToChnNum(QStringLiteral(u"2024")), QStringLiteral(u"二○二四"));
    EXPECT_EQ(YearToChnNum(QStringLiteral(u"2000")), QStringLiteral(u"二○○○"));
    EXPECT_EQ(YearToChnNum(QStringLiteral(u"5")), QStringLiteral(u"五"));
    EXPECT_EQ(YearToChnNum(QStringLiteral(u"05")), QStringLiteral(u"五"));
    EXPECT_EQ(YearToChnNum(QStringLiteral(u"0")), QStringLiteral(u"○"));
    EXPECT_THROW(YearToChnNum(QStringLiteral(u"二〇二四")), ConvertError);

    const QString spoken[] = {
        S(u"一"),     S(u"二"),     S(u"三"),     S(u"四"),     S(u"五"),     S(u"六"),     S(u"七"),
        S(u"八"),     S(u"九"),     S(u"十"),     S(u"十一"),   S(u"十二"),   S(u"十三"),   S(u"十四"),
        S(u"十五"),   S(u"十六"),   S(u"十七"),   S(u"十八"),   S(u"十九"),   S(u"二十"),   S(u"二十一"),
        S(u"二十二"), S(u"二十三"), S(u"二十四"), S(u"二十五"), S(u"二十六"), S(u"二十七"), S(u"二十八"),
        S(u"二十九"), S(u"三十"),   S(u"三十一")};
    for (int day = 1; day <= 31; ++day) {
        EXPECT_EQ(MonthDayToChnNum(QString::number(day)), spoken[day - 1]) << day;
        EXPECT_EQ(MonthDayToChnNum(QString::number(day).rightJustified(2, u'0')), spoken[day - 1]) << day;
    }
    EXPECT_THROW(MonthDayToChnNum(QStringLiteral(u"May")), ConvertError);
}

// The lambda joins the three conversions with 年, 月 and 日, as a date formula would.
TEST(DateNumerals, DateInChineseNumeralsAsTheFormulaComposesIt) {
    const auto chnDate = [](const char16_t* y, const char16_t* m, const char16_t* d) {
        return YearToChnNum(S(y)) + u'年' + MonthDayToChnNum(S(m)) + u'月' + MonthDayToChnNum(S(d)) + u'日';
    };
    EXPECT_EQ(chnDate(u"2024", u"10", u"01"), QStringLiteral(u"二○二四年十月一日"));
    EXPECT_EQ(chnDate(u"2024", u"03", u"05"), QStringLiteral(u"二○二四年三月五日"));
    EXPECT_EQ(chnDate(u"1999", u"12", u"31"), QStringLiteral(u"一九九九年十二月三十一日"));
}
