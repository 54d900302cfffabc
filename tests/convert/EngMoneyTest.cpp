/*
 * Tests MoneyToEnglish, which writes a double as upper-case bank-style words, together with the
 * helpers that build its three-digit groups. The expected texts show groups joined by AND, the
 * whole part joined to the cents by AND, and ONLY at the end, while an amount that rounds to zero
 * gives a bare ZERO. Amounts are rounded to cents before the words are built. Negatives, NaN and
 * amounts that round to 10^12 or more raise ConvertError.
 */
#include "convert/EngMoney.h"
#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tess::all;

// One cent takes the singular CENT, and a zero whole part is left out rather than written as ZERO.
// 0.005 gives ONE CENT and 0.001 gives ZERO, so half a cent rounds up and less rounds away.
TEST(MoneyToEnglish, BankStyleWords) {
    const std::pair<double, const char16_t*> cases[] = {
        {1, u"ONE ONLY"},
        {15, u"FIFTEEN ONLY"},
        {21, u"TWENTY-ONE ONLY"},
        {105, u"ONE HUNDRED AND FIVE ONLY"},
        {123.45, u"ONE HUNDRED AND TWENTY-THREE AND FORTY-FIVE CENTS ONLY"},
        {1234, u"ONE THOUSAND AND TWO HUNDRED AND THIRTY-FOUR ONLY"},
        {2001.5, u"TWO THOUSAND AND ONE AND FIFTY CENTS ONLY"},
        {0.75, u"SEVENTY-FIVE CENTS ONLY"},
        {0.05, u"FIVE CENTS ONLY"},
        {0.01, u"ONE CENT ONLY"},
        {1.01, u"ONE AND ONE CENT ONLY"},
        {0.005, u"ONE CENT ONLY"},
        {1234567,
         u"ONE MILLION AND TWO HUNDRED AND THIRTY-FOUR THOUSAND AND FIVE HUNDRED AND SIXTY-SEVEN ONLY"},
        {1234567890, u"ONE BILLION AND TWO HUNDRED AND THIRTY-FOUR MILLION AND FIVE HUNDRED AND SIXTY-SEVEN "
                     u"THOUSAND AND EIGHT HUNDRED AND NINETY ONLY"},
        {999999999999.99,
         u"NINE HUNDRED AND NINETY-NINE BILLION AND NINE HUNDRED AND NINETY-NINE MILLION AND "
         u"NINE HUNDRED AND NINETY-NINE THOUSAND AND NINE HUNDRED AND NINETY-NINE AND "
         u"NINETY-NINE CENTS ONLY"},
        {0.001, u"ZERO"},
        {0, u"ZERO"},
        {-0.0, u"ZERO"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(MoneyToEnglish(value), QString::fromUtf16(expected)) << value;
}

TEST(MoneyToEnglish, AmountsOutOfRangeAreRefusedWithAMessage) {
    // 999999999999.995 rounds to 10^12, so the range is checked after rounding. Any negative is
    // refused, even -0.01.
    for (const double value : {-5.0, -0.01, 999999999999.995, 1000000000000.0, 1e300, std::nan("")}) {
        try {
            const QString words = MoneyToEnglish(value);
            // A value that comes back as words instead of raising is a failure, and the words are
            // shown.
            ADD_FAILURE() << value << " gave " << words.toStdString();
        } catch (const ConvertError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"金额超出英文大写的范围"))) << value;
        }
    }
}

// A group that is all zeros adds neither words nor AND, so 1001000 has no empty group between
// MILLION and THOUSAND.
TEST(MoneyToEnglish, ZeroGroupsLeaveNoDanglingConnector) {
    const std::pair<double, const char16_t*> cases[] = {
        {100, u"ONE HUNDRED ONLY"},
        {1000, u"ONE THOUSAND ONLY"},
        {1100, u"ONE THOUSAND AND ONE HUNDRED ONLY"},
        {1005, u"ONE THOUSAND AND FIVE ONLY"},
        {1000000, u"ONE MILLION ONLY"},
        {1000001, u"ONE MILLION AND ONE ONLY"},
        {1001000, u"ONE MILLION AND ONE THOUSAND ONLY"},
        {300000100, u"THREE HUNDRED MILLION AND ONE HUNDRED ONLY"},
        {2000000000.05, u"TWO BILLION AND FIVE CENTS ONLY"},
        {100.5, u"ONE HUNDRED AND FIFTY CENTS ONLY"},
        {200000000000, u"TWO HUNDRED BILLION ONLY"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(MoneyToEnglish(value), QString::fromUtf16(expected)) << value;
}

// 0.015 giving TWO CENTS shows half a cent rounding up, and 9.999 carries into the whole part as
// TEN.
TEST(MoneyToEnglish, MoreThanTwoDecimalsAreRoundedToCents) {
    EXPECT_EQ(MoneyToEnglish(0.015), QStringLiteral(u"TWO CENTS ONLY"));
    EXPECT_EQ(MoneyToEnglish(5.001), QStringLiteral(u"FIVE ONLY"));
    EXPECT_EQ(MoneyToEnglish(9.999), QStringLiteral(u"TEN ONLY"));
    EXPECT_EQ(MoneyToEnglish(1.10), QStringLiteral(u"ONE AND TEN CENTS ONLY"));
}

// The helpers take digit strings. EnglishUnder20 gives empty text for zero and for values outside
// its range, EnglishTens sends teens to the under-20 words, and EnglishHundreds skips leading zero
// places, gives empty text for "000" and raises ConvertError on a non-digit.
TEST(EnglishWords, GroupBuilders) {
    EXPECT_EQ(EnglishUnder20(QStringLiteral(u"07")), QStringLiteral(u"SEVEN"));
    EXPECT_EQ(EnglishUnder20(QStringLiteral(u"0")), QString());
    EXPECT_EQ(EnglishUnder20(QStringLiteral(u"20")), QString());
    EXPECT_EQ(EnglishTens(QStringLiteral(u"90")), QStringLiteral(u"NINETY"));
    EXPECT_EQ(EnglishTens(QStringLiteral(u"21")), QStringLiteral(u"TWENTY-ONE"));
    EXPECT_EQ(EnglishTens(QStringLiteral(u"13")), QStringLiteral(u"THIRTEEN"));
    EXPECT_EQ(EnglishHundreds(QStringLiteral(u"005")), QStringLiteral(u"FIVE"));
    EXPECT_EQ(EnglishHundreds(QStringLiteral(u"040")), QStringLiteral(u"FORTY"));
    EXPECT_EQ(EnglishHundreds(QStringLiteral(u"999")), QStringLiteral(u"NINE HUNDRED AND NINETY-NINE"));
    EXPECT_EQ(EnglishHundreds(QStringLiteral(u"000")), QString());
    EXPECT_THROW(EnglishHundreds(QStringLiteral(u"1a")), ConvertError);
}
