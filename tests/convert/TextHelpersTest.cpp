/*
 * Exercises the text, number and date helpers used by conversion: whitespace and file-name
 * cleaning, number-text checks and normalisation, format-mask inspection, loose date parsing,
 * month stepping, random serials and time stamps, list lookups, grid sorting and exact decimal
 * sums. Each test calls the helpers directly with small literal inputs and compares whole results.
 * S turns the UTF-16 literals into QStrings.
 */
#include "convert/TextHelpers.h"
#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "convert/DecimalText.h"
#include "support/TestText.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {} // namespace

TEST(TextCleaning, SpacesCommasAndFileNames) {
    // StripSpaces removes both ordinary and full-width spaces but keeps the tab.
    EXPECT_EQ(StripSpaces(S(u" 张 三　李\t")), S(u"张三李\t"));
    EXPECT_EQ(RemoveCommas(S(u"1,234,567.5")), S(u"1234567.5"));
    EXPECT_EQ(RemoveAmpersands(S(u"a&b&&c")), S(u"abc"));
    // SafeFileName trims blanks and control characters at both ends and drops every character
    // barred from file names, including slashes, angle brackets, colon, pipe, question mark,
    // asterisk and quote.
    EXPECT_EQ(SafeFileName(S(u" \t合同/2024\\<A>: $x|y?*\"z\r\n ")), S(u"合同2024Axyz"));
    EXPECT_EQ(SafeFileName(S(u"\x01甲方\x02")), S(u"甲方"));
    EXPECT_EQ(SafeFileName(S(u"a\tb")), S(u"a\tb")) << "inner control characters stay";
}

TEST(TextCleaning, NormalizeNumText) {
    // NormalizeNumText trims outer blanks and drops inner ASCII spaces but not full-width ones. It
    // removes a trailing point, gives a leading point a 0 (a lone point becomes 0.0), turns empty
    // or blank text into 0, and keeps trailing zeros after the point.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u" 12. ", u"12"},  {u".", u"0.0"},    {u"", u"0"},   {u"1 000", u"1000"},
        {u"1　0", u"1　0"}, {u" .0 ", u"0.0"}, {u"  ", u"0"}, {u"3.50", u"3.50"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(NormalizeNumText(S(text)), S(expected)) << S(text).toStdString();
}

TEST(TextCleaning, KeepNumCharsPadReplaceCount) {
    // KeepNumChars keeps digits and only the last decimal point: "a1.2.3b" becomes 12.3. A minus
    // sign and letters are dropped, and text without digits gives a null string.
    EXPECT_EQ(KeepNumChars(S(u"a1.2.3b")), S(u"12.3"));
    EXPECT_EQ(KeepNumChars(S(u"1..5")), S(u"1.5"));
    EXPECT_EQ(KeepNumChars(S(u"abc")), QString());
    EXPECT_EQ(KeepNumChars(S(u"-12元")), S(u"12"));
    // PadLeftZero pads to the width but never shortens longer text.
    EXPECT_EQ(PadLeftZero(S(u"42"), 5), S(u"00042"));
    EXPECT_EQ(PadLeftZero(S(u"123456"), 5), S(u"123456"));
    // ReplaceFirstText changes only the first match and matches case-sensitively. An empty search
    // text leaves the input untouched.
    EXPECT_EQ(ReplaceFirstText(S(u"a-b-c"), S(u"-"), S(u"+")), S(u"a+b-c"));
    EXPECT_EQ(ReplaceFirstText(S(u"Abc"), S(u"a"), S(u"x")), S(u"Abc")) << "case-sensitive";
    EXPECT_EQ(ReplaceFirstText(S(u"abc"), QString(), S(u"x")), S(u"abc"));
    // CountSubText takes the needle first and counts non-overlapping matches: "aa" fits twice in
    // "aaaa" but only once in "aaa". An empty needle counts 0.
    EXPECT_EQ(CountSubText(S(u"aa"), S(u"aaaa")), 2);
    EXPECT_EQ(CountSubText(S(u"aa"), S(u"aaa")), 1);
    EXPECT_EQ(CountSubText(QString(), S(u"aaa")), 0);
    EXPECT_EQ(CountSubText(S(u"[<"), S(u"[<a>][<b>]")), 2);
}

TEST(NumberTests, IntAndNumTextAndZeroMask) {
    // IsIntText accepts at most one leading sign followed by zero or more ASCII digits, so a bare
    // sign passes. Empty text, a second sign, a trailing space or a full-width digit fail.
    for (const char16_t* yes : {u"12", u"-12", u"+3", u"-", u"+", u"007"})
        EXPECT_TRUE(IsIntText(S(yes))) << S(yes).toStdString();
    for (const char16_t* no : {u"", u"1.5", u"+-1", u"1 ", u"１", u"a"})
        EXPECT_FALSE(IsIntText(S(no))) << S(no).toStdString();
    // IsNumText checks characters only: digits, any number of points and one leading sign. So "."
    // and "1.2.3" pass, while commas, exponents and doubled signs fail.
    for (const char16_t* yes : {u".", u"1.2.3", u"-1.5", u"12"})
        EXPECT_TRUE(IsNumText(S(yes))) << S(yes).toStdString();
    for (const char16_t* no : {u"", u"1,000", u"1e5", u"--1"})
        EXPECT_FALSE(IsNumText(S(no))) << S(no).toStdString();

    // A mask of 9s or #s without a comma collapses to 0 plus one zero per decimal, an empty mask
    // gives 0, and a mask containing a thousands comma is returned as it is.
    EXPECT_EQ(FormatToZeroMask(S(u"0.00")), S(u"0.00"));
    EXPECT_EQ(FormatToZeroMask(S(u"#.99")), S(u"0.00"));
    EXPECT_EQ(FormatToZeroMask(S(u"99999999999.99")), S(u"0.00"));
    EXPECT_EQ(FormatToZeroMask(S(u"0")), S(u"0"));
    EXPECT_EQ(FormatToZeroMask(S(u"")), S(u"0"));
    EXPECT_EQ(FormatToZeroMask(S(u"#,##0.00")), S(u"#,##0.00"));
}

TEST(NumberTests, DecimalsAndThousandsFromFormat) {
    const struct {
        const char16_t* format;
        int decimals;
    } cases[] = {{u"99999999999.9999", 4}, {u"0.999", 3}, {u"99999999999.99", 2}, {u"###,###0.9", 1},
                 {u"###,###0", 0},         {u"", 0},      {u"9.99.9999", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDecimals(S(c.format)), c.decimals) << S(c.format).toStdString();
    // FormatThousands reports whether the mask has a thousands comma.
    EXPECT_TRUE(FormatThousands(S(u"###,###0.99")));
    EXPECT_FALSE(FormatThousands(S(u"99999999999.99")));
}

TEST(Dates, StrToDateLooseReadsChineseDottedAndDashedDates) {
    const QDate may6(2024, 5, 6);
    // Without a format, the parser reads year-first dates written with Chinese markers, points or
    // dashes, with or without padding, and ignores a trailing point.
    for (const char16_t* text :
         {u"2024年5月6日", u"2024.5.6", u"2024-05-06", u"2024年05月06日", u"2024.05.06."}) {
        bool failed = false;
        EXPECT_EQ(StrToDateLoose(S(text), QString(), failed).date(), may6) << S(text).toStdString();
        EXPECT_FALSE(failed) << S(text).toStdString();
    }
    bool failed = false;
    // With a format, the text is read by that pattern, so the order of day and month comes from
    // the format string.
    EXPECT_EQ(StrToDateLoose(S(u"06-05-2024"), S(u"dd-MM-yyyy"), failed).date(), may6);
    EXPECT_EQ(StrToDateLoose(S(u"2024年5月6日"), S(u"yyyy年MM月dd日"), failed).date(), may6);
    EXPECT_EQ(StrToDateLoose(S(u"5.6.2024"), S(u"MM.dd.yyyy"), failed).date(), may6);
    EXPECT_FALSE(failed);

    // Slashes, impossible days or months, empty text and partial dates all set the flag.
    for (const char16_t* bad : {u"2024/5/6", u"2024-02-30", u"2024-13-01", u"", u"abc", u"2024-5"}) {
        bool f = false;
        // Reading the clock before the call and allowing one second of slack checks that the
        // fallback is the current time without racing the clock.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime result = StrToDateLoose(S(bad), QString(), f);
        EXPECT_TRUE(f) << S(bad).toStdString();
        EXPECT_GE(result, before.addSecs(-1)) << "failure gives the current date and time";
    }

    // The flag is only ever set, never cleared, so a caller can run several parses and check one
    // flag at the end.
    bool stays = true;
    StrToDateLoose(S(u"2024-05-06"), QString(), stays);
    EXPECT_TRUE(stays) << "success never clears the flag";
}

TEST(Dates, NextMonthDateStepsBackToTheMonthsLastDay) {
    // NextMonthDate moves one month past the second date and uses the first date's day, falling
    // back to the month's last day: day 31 gives 28 in a common-year February and 29 in a leap
    // year. December rolls over into January of the next year.
    EXPECT_EQ(NextMonthDate(QDate(2023, 1, 31), QDate(2023, 1, 31)), QDate(2023, 2, 28));
    EXPECT_EQ(NextMonthDate(QDate(2024, 1, 31), QDate(2024, 1, 31)), QDate(2024, 2, 29));
    EXPECT_EQ(NextMonthDate(QDate(2024, 12, 15), QDate(2024, 12, 15)), QDate(2025, 1, 15));
    EXPECT_EQ(NextMonthDate(QDate(2024, 3, 31), QDate(2024, 3, 31)), QDate(2024, 4, 30));
    // The day comes from the original date, the month from the running one.
    EXPECT_EQ(NextMonthDate(QDate(2024, 1, 31), QDate(2024, 2, 29)), QDate(2024, 3, 31));
    EXPECT_EQ(NextMonthDate(QDate(2024, 1, 5), QDate(2024, 8, 20)), QDate(2024, 9, 5));
}

TEST(UniqueTexts, SerialsDifferAndStampsAreTwentyCharacters) {
    // ASSERT stops at the first bad draw, so a failure reports one value instead of thousands.
    int previous = RandomSerial();
    for (int i = 0; i < 20000; ++i) {
        const int r = RandomSerial();
        ASSERT_GE(r, 100000);
        ASSERT_LE(r, 99999998);
        ASSERT_NE(r, previous);
        previous = r;
    }
    QSet<QString> stamps;
    // Each stamp is twenty digits. More than 990 distinct stamps out of 1000 still tolerates a few
    // repeats, but catches a serial that stays fixed within one second.
    for (int i = 0; i < 1000; ++i) {
        const QString stamp = UniqueStamp();
        ASSERT_EQ(stamp.size(), 20);
        ASSERT_TRUE(IsIntText(stamp));
        stamps.insert(stamp);
    }
    EXPECT_GT(stamps.size(), 990) << "stamps within one second must differ in their serial";
    const QString a = UniqueStamp();
    const QString b = UniqueStamp();
    // The first twelve characters are shared only when both stamps fall in the same second, so
    // only then must the last eight characters, the serial, differ.
    if (a.left(12) == b.left(12)) {
        EXPECT_NE(a.right(8), b.right(8));
    }
    // The stamp opens with the current date as two-digit year, month and day.
    EXPECT_EQ(a.left(6), QDate::currentDate().toString(QStringLiteral(u"yyMMdd")));
}

TEST(ListLookups, FirstMatchOrMinusOne) {
    const QStringList list = {S(u"110000 北京市"), S(u"110100 市辖区"), S(u"abc"), S(u"ABC")};
    // With the flag set, the text must start the item; without it, the item must equal the text
    // exactly, case included. So "1101" then finds nothing, and "ABC" passes over "abc".
    EXPECT_EQ(IndexOfStartText(list, S(u"1101"), true), 1);
    EXPECT_EQ(IndexOfStartText(list, S(u"1101"), false), -1);
    EXPECT_EQ(IndexOfStartText(list, S(u"ABC"), false), 3);
    EXPECT_EQ(IndexOfStartText(list, S(u"9"), true), -1);
    // IndexOfContainText returns the first item containing the text anywhere.
    EXPECT_EQ(IndexOfContainText(list, S(u"市")), 0);
    EXPECT_EQ(IndexOfContainText(list, S(u"bc")), 2);
    EXPECT_EQ(IndexOfContainText(list, S(u"x")), -1);
    // With duplicate headers, the first matching column wins.
    EXPECT_EQ(GetColIndexByHeader({S(u"序号"), S(u"名称"), S(u"名称")}, S(u"名称")), 1);
    EXPECT_EQ(GetColIndexByHeader({S(u"序号")}, S(u"金额")), -1);
}

TEST(SortGrid, KindsDirectionsAndRenumbering) {
    const QList<QStringList> grid = {
        {S(u"1"), S(u"张三"), S(u"10"), S(u"2.5")},
        {S(u"2"), S(u"李四"), S(u"9"), S(u"1,200.75")},
        {S(u"3"), S(u"王五"), S(u"x"), S(u"-3")},
        {S(u"4"), S(u"阿强"), S(u"100"), S(u"")},
    };
    const auto column = [](const QList<QStringList>& rows, int col) {
        QStringList out;
        for (const QStringList& r : rows)
            out << r[col];
        return out;
    };

    QList<QStringList> rows = grid;
    // The arguments after the column are the sort kind, the direction (0 ascending, 1 descending)
    // and a column to renumber 1, 2, 3… after sorting, or -1 to leave numbering alone.
    SortGrid(rows, 1, SortKindText, 0, 0); // pinyin order: a, l, w, z
    EXPECT_EQ(column(rows, 1), QStringList({S(u"阿强"), S(u"李四"), S(u"王五"), S(u"张三")}));
    EXPECT_EQ(column(rows, 0), QStringList({S(u"1"), S(u"2"), S(u"3"), S(u"4")}));

    rows = grid;
    // Integer sort reads text that is not a number as 0, so "x" comes before 9.
    SortGrid(rows, 2, SortKindInt, 0, -1); // "x" counts as 0
    EXPECT_EQ(column(rows, 2), QStringList({S(u"x"), S(u"9"), S(u"10"), S(u"100")}));
    EXPECT_EQ(column(rows, 0), QStringList({S(u"3"), S(u"2"), S(u"1"), S(u"4")})) << "no renumbering";

    rows = grid;
    // Float sort reads thousands commas and treats an empty cell as 0, which places it between 2.5
    // and -3 in descending order.
    SortGrid(rows, 3, SortKindFloat, 1, 0);
    EXPECT_EQ(column(rows, 3), QStringList({S(u"1,200.75"), S(u"2.5"), S(u""), S(u"-3")}));

    rows = grid;
    // Descending text order puts "x" first because collation ranks digit strings before letters.
    SortGrid(rows, 2, SortKindText, 1, -1); // as text: "9" > "x"? collation puts digits first
    EXPECT_EQ(column(rows, 2).first(), S(u"x"));

    // Rows shorter than the sort column sort as if the cell were empty. Renumbering into column 2
    // grows the last row to three cells, the third holding "3".
    QList<QStringList> ragged = {{S(u"b")}, {S(u"a"), S(u"z")}, {}};
    SortGrid(ragged, 1, SortKindText, 0, 2);
    EXPECT_EQ(ragged[0].value(1), QString()) << "a missing cell sorts as empty";
    EXPECT_EQ(ragged[2].value(1), S(u"z"));
    EXPECT_EQ(ragged[2].value(2), S(u"3"));
}

TEST(SortGrid, HeaderClicksAlternateDirection) {
    // When the first two arguments are equal, the direction flips; a different column always
    // restarts at 0.
    EXPECT_EQ(HeaderSortDirection(3, 3, 0), 1);
    EXPECT_EQ(HeaderSortDirection(3, 3, 1), 0);
    EXPECT_EQ(HeaderSortDirection(2, 3, 0), 0);
    EXPECT_EQ(HeaderSortDirection(2, 3, 1), 0);
}

// DecimalSum trims each value, drops commas, reads empty text as 0, accepts exponent notation and
// writes the total without trailing zeros, so 1234.50 minus 0.5 gives 1234. Results are rounded at
// ten decimals: 0.00000000005 rounds up to 0.0000000001.
TEST(DecimalSum, AddsExactlyAndWritesTheShortestForm) {
    const struct {
        QStringList values;
        QString sum;
    } cases[] = {
        {{QStringLiteral("0.1"), QStringLiteral("0.1"), QStringLiteral("0.1")}, QStringLiteral("0.3")},
        {{QStringLiteral("1,234.50"), QStringLiteral(" -0.5 "), QString()}, QStringLiteral("1234")},
        {{}, QStringLiteral("0")},
        {{QStringLiteral("-0.25")}, QStringLiteral("-0.25")},
        {{QStringLiteral("999999999999999"), QStringLiteral("999999999999999")},
         QStringLiteral("1999999999999998")},
        {{QStringLiteral(".5"), QStringLiteral("1e2")}, QStringLiteral("100.5")},
        {{QStringLiteral("0.00000000005")}, QStringLiteral("0.0000000001")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecimalSum(c.values), c.sum) << c.values.join(u'|').toStdString();
    // A value that cannot be parsed throws. So does an input with sixteen integer digits, although
    // two fifteen-digit inputs summing to sixteen digits are accepted.
    EXPECT_THROW(DecimalSum({QStringLiteral("2"), QStringLiteral("abc")}), ConvertError);
    EXPECT_THROW(DecimalSum({QStringLiteral("1234567890123456")}), ConvertError) << "sixteen integer digits";
}
