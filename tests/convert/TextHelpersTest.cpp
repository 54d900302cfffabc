#include "convert/TextHelpers.h"
#include "QStringPrint.h"
#include "convert/ConvertError.h"
#include "convert/DecimalText.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
QString q(const char16_t* s) {
    return QString::fromUtf16(s);
}
} // namespace

TEST(TextCleaning, SpacesCommasAndFileNames) {
    EXPECT_EQ(StripSpaces(q(u" 张 三　李\t")), q(u"张三李\t"));
    EXPECT_EQ(RemoveCommas(q(u"1,234,567.5")), q(u"1234567.5"));
    EXPECT_EQ(RemoveAmpersands(q(u"a&b&&c")), q(u"abc"));
    EXPECT_EQ(SafeFileName(q(u" \t合同/2024\\<A>: $x|y?*\"z\r\n ")), q(u"合同2024Axyz"));
    EXPECT_EQ(SafeFileName(q(u"\x01甲方\x02")), q(u"甲方"));
    EXPECT_EQ(SafeFileName(q(u"a\tb")), q(u"a\tb")) << "inner control characters stay";
}

TEST(TextCleaning, NormalizeNumText) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u" 12. ", u"12"},  {u".", u"0.0"},    {u"", u"0"},   {u"1 000", u"1000"},
        {u"1　0", u"1　0"}, {u" .0 ", u"0.0"}, {u"  ", u"0"}, {u"3.50", u"3.50"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(NormalizeNumText(q(text)), q(expected)) << q(text).toStdString();
}

TEST(TextCleaning, KeepNumCharsPadReplaceCount) {
    EXPECT_EQ(KeepNumChars(q(u"a1.2.3b")), q(u"12.3"));
    EXPECT_EQ(KeepNumChars(q(u"1..5")), q(u"1.5"));
    EXPECT_EQ(KeepNumChars(q(u"abc")), QString());
    EXPECT_EQ(KeepNumChars(q(u"-12元")), q(u"12"));
    EXPECT_EQ(PadLeftZero(q(u"42"), 5), q(u"00042"));
    EXPECT_EQ(PadLeftZero(q(u"123456"), 5), q(u"123456"));
    EXPECT_EQ(ReplaceFirstText(q(u"a-b-c"), q(u"-"), q(u"+")), q(u"a+b-c"));
    EXPECT_EQ(ReplaceFirstText(q(u"Abc"), q(u"a"), q(u"x")), q(u"Abc")) << "case-sensitive";
    EXPECT_EQ(ReplaceFirstText(q(u"abc"), QString(), q(u"x")), q(u"abc"));
    EXPECT_EQ(CountSubText(q(u"aa"), q(u"aaaa")), 2);
    EXPECT_EQ(CountSubText(q(u"aa"), q(u"aaa")), 1);
    EXPECT_EQ(CountSubText(QString(), q(u"aaa")), 0);
    EXPECT_EQ(CountSubText(q(u"[<"), q(u"[<a>][<b>]")), 2);
}

TEST(NumberTests, IntAndNumTextAndZeroMask) {
    for (const char16_t* yes : {u"12", u"-12", u"+3", u"-", u"+", u"007"})
        EXPECT_TRUE(IsIntText(q(yes))) << q(yes).toStdString();
    for (const char16_t* no : {u"", u"1.5", u"+-1", u"1 ", u"１", u"a"})
        EXPECT_FALSE(IsIntText(q(no))) << q(no).toStdString();
    for (const char16_t* yes : {u".", u"1.2.3", u"-1.5", u"12"})
        EXPECT_TRUE(IsNumText(q(yes))) << q(yes).toStdString();
    for (const char16_t* no : {u"", u"1,000", u"1e5", u"--1"})
        EXPECT_FALSE(IsNumText(q(no))) << q(no).toStdString();

    EXPECT_EQ(FormatToZeroMask(q(u"0.00")), q(u"0.00"));
    EXPECT_EQ(FormatToZeroMask(q(u"#.99")), q(u"0.00"));
    EXPECT_EQ(FormatToZeroMask(q(u"99999999999.99")), q(u"0.00"));
    EXPECT_EQ(FormatToZeroMask(q(u"0")), q(u"0"));
    EXPECT_EQ(FormatToZeroMask(q(u"")), q(u"0"));
    EXPECT_EQ(FormatToZeroMask(q(u"#,##0.00")), q(u"#,##0.00"));
}

TEST(NumberTests, DecimalsAndThousandsFromFormat) {
    const struct {
        const char16_t* format;
        int decimals;
    } cases[] = {{u"99999999999.9999", 4}, {u"0.999", 3}, {u"99999999999.99", 2}, {u"###,###0.9", 1},
                 {u"###,###0", 0},         {u"", 0},      {u"9.99.9999", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatDecimals(q(c.format)), c.decimals) << q(c.format).toStdString();
    EXPECT_TRUE(FormatThousands(q(u"###,###0.99")));
    EXPECT_FALSE(FormatThousands(q(u"99999999999.99")));
}

TEST(Dates, StrToDateLooseReadsChineseDottedAndDashedDates) {
    const QDate may6(2024, 5, 6);
    for (const char16_t* text :
         {u"2024年5月6日", u"2024.5.6", u"2024-05-06", u"2024年05月06日", u"2024.05.06."}) {
        bool failed = false;
        EXPECT_EQ(StrToDateLoose(q(text), QString(), failed).date(), may6) << q(text).toStdString();
        EXPECT_FALSE(failed) << q(text).toStdString();
    }
    bool failed = false;
    EXPECT_EQ(StrToDateLoose(q(u"06-05-2024"), q(u"dd-MM-yyyy"), failed).date(), may6);
    EXPECT_EQ(StrToDateLoose(q(u"2024年5月6日"), q(u"yyyy年MM月dd日"), failed).date(), may6);
    EXPECT_EQ(StrToDateLoose(q(u"5.6.2024"), q(u"MM.dd.yyyy"), failed).date(), may6);
    EXPECT_FALSE(failed);

    for (const char16_t* bad : {u"2024/5/6", u"2024-02-30", u"2024-13-01", u"", u"abc", u"2024-5"}) {
        bool f = false;
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime result = StrToDateLoose(q(bad), QString(), f);
        EXPECT_TRUE(f) << q(bad).toStdString();
        EXPECT_GE(result, before.addSecs(-1)) << "failure gives the current date and time";
    }

    bool stays = true;
    StrToDateLoose(q(u"2024-05-06"), QString(), stays);
    EXPECT_TRUE(stays) << "success never clears the flag";
}

TEST(Dates, NextMonthDateStepsBackToTheMonthsLastDay) {
    EXPECT_EQ(NextMonthDate(QDate(2023, 1, 31), QDate(2023, 1, 31)), QDate(2023, 2, 28));
    EXPECT_EQ(NextMonthDate(QDate(2024, 1, 31), QDate(2024, 1, 31)), QDate(2024, 2, 29));
    EXPECT_EQ(NextMonthDate(QDate(2024, 12, 15), QDate(2024, 12, 15)), QDate(2025, 1, 15));
    EXPECT_EQ(NextMonthDate(QDate(2024, 3, 31), QDate(2024, 3, 31)), QDate(2024, 4, 30));
    // The day comes from the original date, the month from the running one.
    EXPECT_EQ(NextMonthDate(QDate(2024, 1, 31), QDate(2024, 2, 29)), QDate(2024, 3, 31));
    EXPECT_EQ(NextMonthDate(QDate(2024, 1, 5), QDate(2024, 8, 20)), QDate(2024, 9, 5));
}

TEST(UniqueTexts, SerialsDifferAndStampsAreTwentyCharacters) {
    int previous = RandomSerial();
    for (int i = 0; i < 20000; ++i) {
        const int r = RandomSerial();
        ASSERT_GE(r, 100000);
        ASSERT_LE(r, 99999998);
        ASSERT_NE(r, previous);
        previous = r;
    }
    QSet<QString> stamps;
    for (int i = 0; i < 1000; ++i) {
        const QString stamp = UniqueStamp();
        ASSERT_EQ(stamp.size(), 20);
        ASSERT_TRUE(IsIntText(stamp));
        stamps.insert(stamp);
    }
    EXPECT_GT(stamps.size(), 990) << "stamps within one second must differ in their serial";
    const QString a = UniqueStamp();
    const QString b = UniqueStamp();
    if (a.left(12) == b.left(12)) {
        EXPECT_NE(a.right(8), b.right(8));
    }
    EXPECT_EQ(a.left(6), QDate::currentDate().toString(QStringLiteral(u"yyMMdd")));
}

TEST(ListLookups, FirstMatchOrMinusOne) {
    const QStringList list = {q(u"110000 北京市"), q(u"110100 市辖区"), q(u"abc"), q(u"ABC")};
    EXPECT_EQ(IndexOfStartText(list, q(u"1101"), true), 1);
    EXPECT_EQ(IndexOfStartText(list, q(u"1101"), false), -1);
    EXPECT_EQ(IndexOfStartText(list, q(u"ABC"), false), 3);
    EXPECT_EQ(IndexOfStartText(list, q(u"9"), true), -1);
    EXPECT_EQ(IndexOfContainText(list, q(u"市")), 0);
    EXPECT_EQ(IndexOfContainText(list, q(u"bc")), 2);
    EXPECT_EQ(IndexOfContainText(list, q(u"x")), -1);
    EXPECT_EQ(GetColIndexByHeader({q(u"序号"), q(u"名称"), q(u"名称")}, q(u"名称")), 1);
    EXPECT_EQ(GetColIndexByHeader({q(u"序号")}, q(u"金额")), -1);
}

TEST(SortGrid, KindsDirectionsAndRenumbering) {
    const QList<QStringList> grid = {
        {q(u"1"), q(u"张三"), q(u"10"), q(u"2.5")},
        {q(u"2"), q(u"李四"), q(u"9"), q(u"1,200.75")},
        {q(u"3"), q(u"王五"), q(u"x"), q(u"-3")},
        {q(u"4"), q(u"阿强"), q(u"100"), q(u"")},
    };
    const auto column = [](const QList<QStringList>& rows, int col) {
        QStringList out;
        for (const QStringList& r : rows)
            out << r[col];
        return out;
    };

    QList<QStringList> rows = grid;
    SortGrid(rows, 1, SortKindText, 0, 0); // pinyin order: a, l, w, z
    EXPECT_EQ(column(rows, 1), QStringList({q(u"阿强"), q(u"李四"), q(u"王五"), q(u"张三")}));
    EXPECT_EQ(column(rows, 0), QStringList({q(u"1"), q(u"2"), q(u"3"), q(u"4")}));

    rows = grid;
    SortGrid(rows, 2, SortKindInt, 0, -1); // "x" counts as 0
    EXPECT_EQ(column(rows, 2), QStringList({q(u"x"), q(u"9"), q(u"10"), q(u"100")}));
    EXPECT_EQ(column(rows, 0), QStringList({q(u"3"), q(u"2"), q(u"1"), q(u"4")})) << "no renumbering";

    rows = grid;
    SortGrid(rows, 3, SortKindFloat, 1, 0);
    EXPECT_EQ(column(rows, 3), QStringList({q(u"1,200.75"), q(u"2.5"), q(u""), q(u"-3")}));

    rows = grid;
    SortGrid(rows, 2, SortKindText, 1, -1); // as text: "9" > "x"? collation puts digits first
    EXPECT_EQ(column(rows, 2).first(), q(u"x"));

    QList<QStringList> ragged = {{q(u"b")}, {q(u"a"), q(u"z")}, {}};
    SortGrid(ragged, 1, SortKindText, 0, 2);
    EXPECT_EQ(ragged[0].value(1), QString()) << "a missing cell sorts as empty";
    EXPECT_EQ(ragged[2].value(1), q(u"z"));
    EXPECT_EQ(ragged[2].value(2), q(u"3"));
}

TEST(SortGrid, HeaderClicksAlternateDirection) {
    EXPECT_EQ(HeaderSortDirection(3, 3, 0), 1);
    EXPECT_EQ(HeaderSortDirection(3, 3, 1), 0);
    EXPECT_EQ(HeaderSortDirection(2, 3, 0), 0);
    EXPECT_EQ(HeaderSortDirection(2, 3, 1), 0);
}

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
    EXPECT_THROW(DecimalSum({QStringLiteral("2"), QStringLiteral("abc")}), ConvertError);
    EXPECT_THROW(DecimalSum({QStringLiteral("1234567890123456")}), ConvertError) << "sixteen integer digits";
}
