// Number formats as a Chinese spreadsheet program shows them: built-in ids, custom codes,
// dates in both date systems, durations, percentages, thousands, decimals and General.
#include "import/NumberFormat.h"
#include "common/Namespaces.h"
#include "support/TestText.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// Returns the code NumberFormat keeps for a built-in id, so a case written with it checks how the
// id itself displays, whatever text that code has.
QString builtin(int id) {
    return NumberFormat::BuiltinCode(id);
}
} // namespace

TEST(NumberFormat, GeneralShowsFifteenSignificantDigitsInTheShortestForm) {
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {250.47239999999999, "250.4724"},
        {0.93827160493827155, "0.938271604938272"},
        {43831.042372685202, "43831.0423726852"},
        {0.1 + 0.2, "0.3"},
        {-3, "-3"},
        {-0.0, "0"},
        {1200, "1200"},
        {110101199003071234.0, "110101199003071000"}, // an identity number Excel already cut
        {1e25, "1E+25"},
        {-1.5e-12, "-1.5E-12"},
        {0.000123, "0.000123"},
    };
    // Streaming the expected text names the failing case in the gtest output, since the table has
    // no separate label.
    for (const auto& c : cases)
        EXPECT_EQ(GeneralNumberText(c.value), QString::fromLatin1(c.shown)) << c.shown;
}

// Traced cases: a trailing comma divides by a thousand, so 1234567 becomes 1234.567 and shows
// 1,235. -2.25 under the second section keeps that section's own minus, drops the colour and
// rounds to 2.3. Id 9 turns 0.125 into 12.5 and rounds it to 13%. Id 48 keeps exponents in steps
// of three, so 12345 shows 12.3E+3.
TEST(NumberFormat, NumbersShowAsTheirFormatWritesThem) {
    // Sections split by semicolons are picked by sign. -5 under 0.00;(0.00);"零" uses the second
    // section, whose parentheses stand in for the minus, and 0 uses the third. Under 0;-0;;@ the
    // third section is empty, so zero shows nothing.
    const struct {
        QString code;
        double value;
        const char16_t* shown;
    } cases[] = {
        {QStringLiteral("#,##0.00"), 1234567.891, u"1,234,567.89"},
        {builtin(3), -1234, u"-1,234"},
        {builtin(4), 0, u"0.00"},
        {QStringLiteral("0.00"), 2.675, u"2.68"}, // rounded on the shown digits, not the binary value
        {QStringLiteral("0.00"), -0.5, u"-0.50"},
        {QStringLiteral("0.000"), 1.5, u"1.500"},
        {QStringLiteral("#.##"), 0.5, u".5"},
        {QStringLiteral("0.0#"), 1.5, u"1.5"},
        {QStringLiteral("0.0#"), 1.25, u"1.25"},
        {QStringLiteral("#,##0,"), 1234567, u"1,235"}, // a trailing comma counts thousands
        {builtin(1), 99.5, u"100"},
        {builtin(7), 1234.5, u"¥1,234.50"},
        {builtin(7), -1234.5, u"¥-1,234.50"},
        {S(u"[$¥-804]#,##0.00"), 1234.5, u"¥1,234.50"},
        {S(u"0.00;(0.00);\"零\""), -5, u"(5.00)"},
        {S(u"0.00;(0.00);\"零\""), 0, u"零"},
        {QStringLiteral("[Red]0.0;[Blue]-0.0"), -2.25, u"-2.3"},
        {builtin(9), 0.125, u"13%"},
        {builtin(10), 0.125, u"12.50%"},
        {QStringLiteral("0.0%"), 1.5, u"150.0%"},
        {builtin(11), 12345, u"1.23E+04"},
        {builtin(11), 0.000123, u"1.23E-04"},
        {builtin(48), 12345, u"12.3E+3"},
        {builtin(12), 2.25, u"2 1/4"},
        {QStringLiteral("000-0000"), 1234567, u"123-4567"},
        {QStringLiteral("00000"), 42, u"00042"},
        {builtin(49), 123.5, u"123.5"}, // text format: a number shows as it is
        {S(u"\"¥\"General"), 1234.5, u"¥1234.5"},
        {builtin(44), 1234.5, u" ¥1,234.50 "},
        {builtin(41), -1234, u" -1,234 "},
        {QStringLiteral("0;-0;;@"), 0, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberFormat(c.code).format(c.value), S(c.shown)) << c.code.toStdString() << " " << c.value;
}

// Every serial here is read in the 1900 system; only the calls at the end pass a second argument.
TEST(NumberFormat, DatesAndTimesShowAsAChineseSpreadsheetShowsThem) {
    const double day = 45000;              // 2023-03-15, a Wednesday
    const double morning = 45000.4375;     // 10:30
    const double afternoon = 0.625;        // 15:00
    const double early = 43831.0423726852; // 2020-01-01 01:01:01
    // Fractions of a day: 0.3 is 7.2 hours, so id 35 shows 7:12. 0.01 is 864 seconds, which
    // [mm]:ss shows as 14:24. 1.25 is 30 hours under [HH]. 1.3 / 86400 is 1.3 seconds, shown by id
    // 47 as 00:01.3. 0.999999 is 86399.91 seconds, which rounds to a whole day and wraps to
    // 0:00:00.
    const struct {
        QString code;
        double value;
        const char16_t* shown;
    } cases[] = {
        {builtin(14), day, u"2023/3/15"},
        {builtin(22), morning, u"2023/3/15 10:30"},
        {builtin(27), day, u"2023年3月"},
        {builtin(28), day, u"3月15日"},
        {builtin(30), day, u"3-15-23"},
        {builtin(31), day, u"2023年3月15日"},
        {builtin(32), afternoon, u"15时00分"},
        {builtin(33), afternoon, u"15时00分00秒"},
        {builtin(34), afternoon, u"下午3时00分"},
        {builtin(35), 0.3, u"上午7时12分00秒"},
        {builtin(36), day, u"2023年3月"},
        {builtin(50), day, u"2023年3月"},
        {builtin(55), afternoon, u"下午3时00分"},
        {builtin(56), afternoon, u"下午3时00分00秒"},
        {builtin(57), day, u"2023年3月"},
        {builtin(58), day, u"3月15日"},
        {builtin(15), day, u"15-Mar-23"},
        {builtin(18), afternoon, u"3:00 PM"},
        {builtin(20), afternoon, u"15:00"},
        {builtin(21), early, u"1:01:01"},
        {S(u"yyyy\"年\"m\"月\"d\"日\" aaaa"), day, u"2023年3月15日 星期三"},
        {S(u"yyyy年m月d日"), day, u"2023年3月15日"},
        {QStringLiteral("YYYY-MM-DD HH:MM:SS"), morning, u"2023-03-15 10:30:00"}, // as LibreOffice writes it
        {QStringLiteral("yyyy-mm-dd"), early, u"2020-01-01"},
        {QStringLiteral("[$-409]h:mm AM/PM"), 0.25, u"6:00 AM"},
        {QStringLiteral("h:mm:ss"), 0.999999, u"0:00:00"}, // rounded to the second shown
        {builtin(14), 60, u"1900/2/29"},                   // the 1900 system's own leap day
        {builtin(14), -1, u"-1"},                          // no date before day 0: the number
        // Elapsed time counts past a day.
        {builtin(46), 1.5, u"36:00:00"},
        {QStringLiteral("[HH]:MM"), 1.5, u"36:00"},
        {QStringLiteral("[HH]"), 1.25, u"30"},
        {QStringLiteral("[mm]:ss"), 0.01, u"14:24"},
        {builtin(45), 0.01, u"14:24"},
        {builtin(47), 1.3 / 86400, u"00:01.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberFormat(c.code).format(c.value), S(c.shown)) << c.code.toStdString() << " " << c.value;

    // In the 1904 system day 0 is 1 January 1904.
    const double serial1904 = double(QDate(1904, 1, 1).daysTo(QDate(2008, 3, 15)));
    // With true the serial counts from 1 January 1904 and gives back the date it was built from.
    EXPECT_EQ(NumberFormat(builtin(14)).format(serial1904, true), QStringLiteral("2008/3/15"));
    // The same serial read in the 1900 system lands 1462 days earlier, on 2004/3/14.
    EXPECT_EQ(NumberFormat(builtin(14)).format(serial1904, false), QStringLiteral("2004/3/14"));
}

// Bracketed hour or minute fields make a code a duration rather than a date, wherever the bracket
// stands, as HH[MM] shows. Quoted letters, a plain number code, the text format and an empty code
// are neither.
TEST(NumberFormat, TellsDatesFromDurationsAndNumbers) {
    const struct {
        QString code;
        bool date;
        bool duration;
    } cases[] = {
        {builtin(14), true, false},
        {builtin(32), true, false},
        {S(u"yyyy\"年\"m\"月\"d\"日\""), true, false},
        {QStringLiteral("[$-409]h:mm AM/PM"), true, false},
        {QStringLiteral("HH:MM"), true, false},
        {QStringLiteral("[HH]:MM"), false, true},
        {QStringLiteral("[HH]"), false, true},
        {QStringLiteral("HH[MM]"), false, true},
        {builtin(46), false, true},
        {QStringLiteral("0.00"), false, false},
        {QStringLiteral("#,##0.00_);[Red](#,##0.00)"), false, false},
        {QStringLiteral("\"dd\"0"), false, false}, // quoted letters are text
        {builtin(49), false, false},
        {QString(), false, false},
    };
    for (const auto& c : cases) {
        const NumberFormat f(c.code);
        EXPECT_EQ(f.isDate(), c.date) << c.code.toStdString();
        EXPECT_EQ(f.isDuration(), c.duration) << c.code.toStdString();
    }
    // The text format is neither date nor duration in the table above, yet isText singles it out.
    EXPECT_TRUE(NumberFormat(builtin(49)).isText());
}

// formatText puts a text value where @ stands in the fourth section. The text format keeps 007
// with its zeros, and a code without a text section returns the text unchanged.
TEST(NumberFormat, TextCellsShowThroughTheTextSection) {
    EXPECT_EQ(NumberFormat(S(u"0;-0;0;\"备注：\"@")).formatText(S(u"甲")), S(u"备注：甲"));
    EXPECT_EQ(NumberFormat(builtin(49)).formatText(QStringLiteral("007")), QStringLiteral("007"));
    EXPECT_EQ(NumberFormat(QStringLiteral("0.00")).formatText(QStringLiteral("abc")), QStringLiteral("abc"));
}
