/*
 * Tests the text helpers that record formulas rely on: number masks and float formatting, writing
 * and reading dates by field pattern, loose and typed date input, day extraction, number parsing,
 * cutting text between keywords, near-key search, number-before-unit extraction, and the formula
 * tag helpers for computed, key-link, long-text-link and multi-select formulas. Most tests run a
 * local table of cases in a loop and stream the input into the failure message. The tests share no
 * state. The only outside input is the current year in the date round-trip test.
 */
#include "records/FormulaText.h"
#include "records/FormulaTags.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {} // namespace

// The masks show that a run of nines keeps only its fraction width ("99999999999.99" gives
// "0.00"). Grouping survives only when the mask has no fraction part. An empty mask or an
// all-nines integer mask gives "0".
TEST(FormulaText, GetFloatFormatFollowsTheMask) {
    const struct {
        const char16_t* mask;
        const char16_t* expected;
    } cases[] = {
        {u"99999999999.99", u"0.00"},
        {u"###,###0.000", u"0.000"},
        {u"###,###0", u"###,###0"},
        {u"99999", u"0"},
        {u"", u"0"},
        {u"0.", u"0."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFloatFormat(S(c.mask)), S(c.expected)) << S(c.mask).toStdString();
}

TEST(FormulaText, FormatFloatRoundsHalfAwayFromZeroAndGroups) {
    const struct {
        double value;
        const char16_t* pattern;
        const char16_t* expected;
    } cases[] = {
        {50, u"0.00", u"50.00"},
        {2.675, u"0.00", u"2.68"}, // binary 2.67499…: rounded on its decimal form
        {1.005, u"0.00", u"1.01"},
        {-1.5, u"0", u"-2"},
        {0.5, u"0", u"1"},
        {-0.004, u"0.00", u"0.00"}, // no "-0.00"
        {1234567.891, u"###,###0", u"1,234,568"},
        {999.5, u"#,##0", u"1,000"},
        {0, u"###,###0", u"0"},
        {12345678901234.0, u"0", u"12345678901234"},
        {0.000001, u"0.00", u"0.00"},
        {3.14159, u"0.0000", u"3.1416"},
        {7, u"0.##", u"7"},
        {7.1, u"0.##", u"7.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.value, S(c.pattern)), S(c.expected))
            << c.value << " " << S(c.pattern).toStdString();
}

// An empty pattern writes ISO year-month-day. In these date patterns, upper-case DD and YYYY and
// lower-case mm are read as day, year and month. Quoted text such as 'Day' is copied literally.
TEST(FormulaText, FormatDateTextUnderstandsFieldDatePatterns) {
    const QDate d(2024, 3, 5);
    const struct {
        const char16_t* pattern;
        const char16_t* expected;
    } cases[] = {
        {u"", u"2024-03-05"},
        {u"yyyy年MM月dd日", u"2024年03月05日"},
        {u"yyyy年MM月DD日", u"2024年03月05日"},
        {u"yyyy-M-d", u"2024-3-5"},
        {u"YYYY/mm/dd", u"2024/03/05"},
        {u"yy.MM", u"24.03"},
        {u"'Day' d", u"Day 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateText(d, S(c.pattern)), S(c.expected)) << S(c.pattern).toStdString();
}

// What the record editor writes with a field's pattern it reads back to the same date; text the
// pattern would not write is not a date of that pattern.
TEST(FormulaText, ReadDateTextIsTheExactReverseOfFormatDateText) {
    // The patterns include unpadded and separatorless layouts such as yyyyMd, where the digit
    // boundaries are ambiguous on reading.
    const QString patterns[] = {QString(),
                                S(u"yyyy-MM-dd"),
                                S(u"yyyy年MM月dd日"),
                                S(u"MM/dd/yyyy"),
                                S(u"yy-MM-dd"),
                                S(u"M/d/yy"),
                                S(u"yyyy-M-d"),
                                S(u"dd.mm.YYYY"),
                                S(u"yyyyMMdd"),
                                S(u"yyyyMd"),
                                S(u"'Day' d 'of' M, yyyy")};
    // Dates 80 years back and 19 years ahead of the current year make the two-digit "yy" patterns
    // come back to the full year. So the reader's century window must cover at least that span.
    const int thisYear = QDate::currentDate().year();
    const QDate dates[] = {QDate(2024, 5, 6), QDate(2024, 12, 31), QDate(2031, 1, 1),
                           QDate(thisYear - 80, 11, 9), QDate(thisYear + 19, 2, 28)};
    for (const QString& pattern : patterns) {
        for (const QDate& date : dates) {
            const QString text = FormatDateText(date, pattern);
            const auto read = ReadDateText(text, pattern);
            ASSERT_TRUE(read.has_value()) << pattern.toStdString() << " " << text.toStdString();
            EXPECT_EQ(*read, date) << pattern.toStdString() << " " << text.toStdString();
        }
    }
    EXPECT_EQ(ReadDateText(S(u"05/06/2024"), S(u"MM/dd/yyyy")), QDate(2024, 5, 6));
    EXPECT_EQ(ReadDateText(S(u"24-05-06"), S(u"yy-MM-dd")), QDate(2024, 5, 6));
    // "2024111" could be January 11 or November 1. The expected November 1 means the two-digit
    // month reading is tried first.
    EXPECT_EQ(ReadDateText(S(u"2024111"), S(u"yyyyMd")), QDate(2024, 11, 1)) << "the first reading that fits";
    // With a two-digit month, "2024131" would be month 13 and day 1, which is invalid. The reader
    // then falls back to month 1 and day 31.
    EXPECT_EQ(ReadDateText(S(u"2024131"), S(u"yyyyMd")), QDate(2024, 1, 31)) << "month 13 gives way to 1";

    // Reading is exact: a trailing space, missing padding, a different layout or an impossible
    // calendar day all give no value, with no trimming.
    const struct {
        const char16_t* text;
        const char16_t* pattern;
    } unreadable[] = {
        {u"2024-5-6", u"yyyy-MM-dd"},   // not padded as the pattern writes
        {u"05/06/2024", u"yyyy-MM-dd"}, // another layout
        {u"02/30/2024", u"MM/dd/yyyy"}, // no such day
        {u"2024-05-06 ", u"yyyy-MM-dd"}, {u"", u"yyyy-MM-dd"}, {u"明年春天", u"yyyy年MM月dd日"},
    };
    for (const auto& c : unreadable)
        EXPECT_FALSE(ReadDateText(S(c.text), S(c.pattern)).has_value()) << S(c.text).toStdString();
}

// Year-first text may use "-", ".", or 年/月/日 with or without padding. When the year comes last,
// the first number is the month, so "3-5-2024" is March 5. Calendar-invalid dates such as February
// 30 are rejected.
TEST(FormulaText, ReadLooseDateReadsTheUsualLayouts) {
    const struct {
        const char16_t* text;
        QDate expected;
    } cases[] = {
        {u"2024-03-15", QDate(2024, 3, 15)},    {u"2024年3月5日", QDate(2024, 3, 5)},
        {u"2024年03月05日", QDate(2024, 3, 5)}, {u"03/15/2024", QDate(2024, 3, 15)},
        {u"3-5-2024", QDate(2024, 3, 5)},       {u"2024.3.5", QDate(2024, 3, 5)},
    };
    for (const auto& c : cases) {
        const auto d = ReadLooseDate(S(c.text));
        ASSERT_TRUE(d.has_value()) << S(c.text).toStdString();
        EXPECT_EQ(*d, c.expected) << S(c.text).toStdString();
    }
    for (const char16_t* bad : {u"", u"abc", u"2024-02-30", u"13/45/2024"})
        EXPECT_FALSE(ReadLooseDate(S(bad)).has_value()) << S(bad).toStdString();
}

// What the clerk types into a date field: the field's own layout first (so "05/06/2024" under
// MM/dd/yyyy is May 6th), else a year-first form whatever the field's layout.
TEST(FormulaText, ReadTypedDateTakesTheFieldLayoutAndTheUsualForms) {
    // The cases show that the field layout is tried first and year-first forms are tried whatever
    // the field's layout. Spaces around the parts are tolerated, and an 8-digit run is read as
    // year, month, day. Separators must be uniform, a trailing 日 needs the 年月 form, and full-width
    // digits are refused.
    const struct {
        const char16_t* text;
        const char16_t* pattern;
        QDate expected; // invalid: no date
    } cases[] = {
        {u"05/06/2024", u"MM/dd/yyyy", QDate(2024, 5, 6)},
        {u"24-05-06", u"yy-MM-dd", QDate(2024, 5, 6)},
        {u"2024-5-6", u"yyyy年MM月dd日", QDate(2024, 5, 6)},
        {u"2024/5/6", u"MM/dd/yyyy", QDate(2024, 5, 6)},
        {u" 2024 / 05 / 06 ", u"yyyy-MM-dd", QDate(2024, 5, 6)},
        {u"2024.12.31", u"", QDate(2024, 12, 31)},
        {u"20240506", u"MM/dd/yyyy", QDate(2024, 5, 6)},
        {u"2024年5月6日", u"yyyy-MM-dd", QDate(2024, 5, 6)},
        {u"2024年5月6", u"yyyy-MM-dd", QDate(2024, 5, 6)},
        {u"2024-02-30", u"yyyy-MM-dd", QDate()}, // no such day
        {u"20241306", u"yyyy-MM-dd", QDate()},
        {u"2024-5/6", u"yyyy-MM-dd", QDate()}, // mixed marks
        {u"2024-5-6日", u"yyyy-MM-dd", QDate()},
        {u"2024-5", u"yyyy-MM-dd", QDate()},
        {u"5/6/2024", u"yyyy-MM-dd", QDate()}, // month first only where the field writes it so
        {u"２０２４-5-6", u"yyyy-MM-dd", QDate()},
        {u"", u"yyyy-MM-dd", QDate()},
        {u"明天", u"yyyy-MM-dd", QDate()},
    };
    for (const auto& c : cases) {
        const auto read = ReadTypedDate(S(c.text), S(c.pattern));
        // An invalid expected date in the table means the reader must return no value at all, not
        // an invalid date.
        if (c.expected.isValid())
            EXPECT_EQ(read, c.expected) << S(c.text).toStdString();
        else
            EXPECT_FALSE(read.has_value()) << S(c.text).toStdString();
    }
}

// Real dates in any of the loose layouts give the day as two digits ("5日" becomes "05"). For other
// text the exact characters returned are pinned here, so any change to the positional rule shows
// up as a failure. Text with no date shape gives empty.
TEST(FormulaText, DayOfDateReadsTheDateAndFallsBackToPositionsForOtherText) {
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"2024-03-15", u"15"},
        {u"2024年3月15日", u"15"},
        {u"2024年3月5日", u"05"},
        {u"2024年03月05日", u"05"},
        {u"03/15/2024", u"15"},
        {u"03-05-2024", u"05"},
        {u"2024-03-05", u"05"},
        // Not dates: the day is read by position.
        {u"2024-13-45", u"45"},
        {u"12-ab-2024", u"a"},
        {u"xx/yy", u"y"},
        {u"hello", u""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DayOfDateText(S(c.text)), S(c.expected)) << S(c.text).toStdString();
}

// ReadNumber trims surrounding spaces, and ReadInteger accepts a leading plus. Both throw
// ConvertError on empty or malformed text. ReadNumber also throws on inf and nan, and ReadInteger
// throws on a fraction.
TEST(FormulaText, ReadNumberAndReadIntegerRejectText) {
    EXPECT_DOUBLE_EQ(ReadNumber(QStringLiteral(" 12.5 ")), 12.5);
    EXPECT_DOUBLE_EQ(ReadNumber(QStringLiteral("-3")), -3);
    EXPECT_EQ(ReadInteger(QStringLiteral("+4")), 4);
    for (const char* bad : {"abc", "1.2.3", "", "inf", "nan"})
        EXPECT_THROW(ReadNumber(QString::fromLatin1(bad)), ConvertError) << bad;
    for (const char* bad : {"1.5", "x", ""})
        EXPECT_THROW(ReadInteger(QString::fromLatin1(bad)), ConvertError) << bad;
}

// The text mixes "\r\n" and a lone "\n" so that the <ENTER> end word is checked against both.
TEST(FormulaText, GetCutedValueCutsBetweenWords) {
    const QString text = S(u"甲方：张 三\r\n乙方：李四公司\n地址：北京");
    const struct {
        const char16_t* start;
        bool inclStart;
        const char16_t* end;
        bool inclEnd;
        bool noSpaces;
        const char16_t* expected;
    } cases[] = {
        {u"甲方：", false, u"<ENTER>", false, false, u"张 三"},
        {u"甲方：", true, u"<ENTER>", false, true, u"甲方：张三"},
        {u"丙方：<OR>乙方：", false, u"<ENTER>", false, false, u"李四公司"}, // "\r" mark also matches "\n"
        {u"乙方：", false, u"地址<OR>公司", true, false, u"李四公司\n地址"}, // end alternatives in order
        {u"", false, u"：", true, false, u"甲方："},                         // no start word: from the start
        {u"丁方：", false, u"乙方", false, false, u"甲方：张 三"}, // absent start word: from the start
        {u"甲方：", false, u"不存在", false, false, u""},          // no end word found
        {u"甲方：", false, u"张", false, false, u""},              // end word right at the start
        {u"甲方：", false, u"", false, false, u""},                // no end words
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCutedValue(text, S(c.start), c.inclStart, S(c.end), c.inclEnd, c.noSpaces),
                  S(c.expected))
            << S(c.start).toStdString() << " / " << S(c.end).toStdString();
}

// The tail after "<?>" must follow the head closely: 120 characters between them is too far. In
// the near text, 违约 occurs twice, and 金 follows the second occurrence. An empty tail matches as
// soon as the head is found.
TEST(FormulaText, ExistsMHKeyLooksForTheTailNearTheHead) {
    const QString near = S(u"如一方违约，应支付违约金");
    const QString far = S(u"违约") + QString(120, u'x') + S(u"金");
    EXPECT_TRUE(ExistsMHKey(S(u"违约<?>金"), near));
    EXPECT_FALSE(ExistsMHKey(S(u"违约<?>金"), far));
    EXPECT_FALSE(ExistsMHKey(S(u"保密<?>金"), near));
    EXPECT_FALSE(ExistsMHKey(S(u"违约<?>赔偿"), near));
    EXPECT_TRUE(ExistsMHKey(S(u"违约<?>"), near));
}

// Chinese numerals count as numbers (伍仟). With the unit present twice, the number before the later
// one is returned. An empty or absent unit still yields the number found, without the surrounding
// spaces.
TEST(FormulaText, GetNumTakesTheNumberBeforeTheUnit) {
    const struct {
        const char16_t* value;
        const char16_t* unit;
        const char16_t* expected;
    } cases[] = {
        {u"人民币伍仟元整", u"元", u"伍仟"}, {u"共计12.5吨货物", u"吨", u"12.5"},
        {u"3个苹果5个梨", u"个", u"5"},      {u"共计12.5吨货物", u"", u"12.5"},
        {u"没有数字", u"元", u""},           {u"长度 30 米", u"公里", u"30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetNum(S(c.value), S(c.unit)), S(c.expected)) << S(c.value).toStdString();
}

// The money, date-to-text, LEFT and DAYBETWEEN formulas count as computed. Multi-select,
// arithmetic, GETBILLID, KEYLINK and COMBIN formulas do not.
TEST(FormulaTags, ComputedFormulasAreReadOnly) {
    const struct {
        const char16_t* calc;
        bool computed;
    } cases[] = {
        {u"[MONEY_STOB][金额]", true},    {u"[MONEY_STOB_Z][金额]", true},
        {u"[DATE_STOB][日期]", true},     {u"[LEFT]{4}[编号]", true},
        {u"[MULTISELECT]{a;b}", false}, // ticked from its own list
        {u"[DAYBETWEEN]{[a],[b]}", true}, {u"[金额]*2", false},
        {u"[GETBILLID]{C[IIII]}", false}, {u"[KEYLINK]{0001:名}{a=b;}", false},
        {u"[COMBIN]{[甲][乙]}", false},   {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsComputedFormula(S(c.calc)), c.computed) << S(c.calc).toStdString();
    // The key-link test tolerates leading spaces. LongTxtLinkCode returns the braces' content only
    // under the LONGTXTLINK tag, and an empty string otherwise.
    EXPECT_TRUE(IsKeyLinkFormula(S(u" [KEYLINK]{0001:名称}{客户=名称;}")));
    EXPECT_EQ(LongTxtLinkCode(S(u"[LONGTXTLINK]{00010002}")), S(u"00010002"));
    EXPECT_EQ(LongTxtLinkCode(S(u"[KEYLINK]{00010002}")), QString());
}

TEST(FormulaTags, MultiSelectWritesEveryChoiceBehindItsMark) {
    // Choices are trimmed, and empty and repeated choices are dropped in first-seen order. The
    // second brace group gives the off mark, then the on mark. MultiSelectText joins mark and
    // choice pairs with spaces, and an empty tick list leaves every choice off.
    const auto setting = MultiSelectOf(S(u" [MULTISELECT]{现金; 转账;支票;;现金}{□;■}"));
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->choices, (QStringList{S(u"现金"), S(u"转账"), S(u"支票")}));
    EXPECT_EQ(MultiSelectText(*setting, {false, true, true}), S(u"□现金 ■转账 ■支票"));
    EXPECT_EQ(MultiSelectText(*setting, {}), S(u"□现金 □转账 □支票"));

    // Marks of the formula's own; missing or indistinguishable marks fall back to □ and ■.
    const auto own = MultiSelectOf(S(u"[MULTISELECT]{是;否}{( );(√)}"));
    ASSERT_TRUE(own);
    // The formula's own marks follow the same order: "( )" is off and "(√)" is on.
    EXPECT_EQ(MultiSelectText(*own, {true, false}), S(u"(√)是 ( )否"));
    for (const char16_t* calc :
         {u"[MULTISELECT]{a;b}", u"[MULTISELECT]{a;b}{x;x}", u"[MULTISELECT]{a;b}{;■}"}) {
        const auto fallback = MultiSelectOf(S(calc));
        ASSERT_TRUE(fallback);
        EXPECT_EQ(fallback->onMark, S(u"■")) << S(calc).toStdString();
        EXPECT_EQ(fallback->offMark, S(u"□")) << S(calc).toStdString();
    }
    // A choice list of only blanks, or a formula under another tag, gives no setting.
    EXPECT_FALSE(MultiSelectOf(S(u"[MULTISELECT]{ ; }")));
    EXPECT_FALSE(MultiSelectOf(S(u"[KEYLINK]{0001:a}{b=c;}")));

    // Reading back: a choice is ticked only when it stands whole behind the ticked mark.
    const auto ab = MultiSelectOf(S(u"[MULTISELECT]{A;AB;A B}"));
    ASSERT_TRUE(ab);
    // "A", "AB" and "A B" overlap as prefixes and contain spaces, so each choice must be matched
    // whole rather than by substring.
    const struct {
        const char16_t* value;
        QList<bool> ticked;
    } cases[] = {
        {u"■A □AB □A B", {true, false, false}},
        {u"□A ■AB ■A B", {false, true, true}},
        {u"■AB", {false, true, false}},  // choices missing from the value are not ticked
        {u"A B;A", {true, false, true}}, // without marks: the choices listed between ";"
        {u"", {false, false, false}},
        {u"■C □A", {false, false, false}}, // a choice no longer offered is dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(MultiSelectTicked(*ab, S(c.value)), c.ticked) << S(c.value).toStdString();
    // Reading back works with the formula's own marks as well as the fallback □ and ■.
    EXPECT_EQ(MultiSelectTicked(*own, S(u"(√)是 ( )否")), (QList<bool>{true, false}));
}
