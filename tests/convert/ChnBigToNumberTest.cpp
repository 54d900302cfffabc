/*
 * Tests turning Chinese capital-numeral money text back into a decimal amount string, a round trip
 * through MoneyToChnBig, and the helpers that read one place at a time off the end of the text and
 * shorten it.
 */
#include "convert/ChnBigToNumber.h"
#include "common/Namespaces.h"
#include "convert/ChnMoney.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <random>

using namespace tess::all;

namespace {} // namespace

// Currency prefixes and prefix words are skipped, traditional forms read like simple ones, and a
// unit with no digit before it gives zero at that place. Plain numbers come back unchanged. Text
// that cannot be read gives "0.00", but empty text gives "0".
TEST(ChnBigToMoney, ReadsCapitalAmounts) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"壹万贰仟叁佰肆拾伍元陆角柒分", u"12345.67"},
        {u"壹佰元伍角陆分", u"100.56"},
        {u"壹佰元整", u"100.00"},
        {u"壹佰元零伍分", u"100.05"},
        {u"壹仟零伍元", u"1005.00"},
        {u"拾万元", u"100000.00"},
        {u"十五元", u"15.00"},
        {u"伍角", u"0.50"},
        {u"零元伍角", u"0.50"},
        {u"一百二十三元四角", u"123.40"},
        {u"叁仟萬元", u"30000000.00"},
        {u"壹亿零伍佰万元整", u"105000000.00"},
        {u"壹拾亿零壹仟万元", u"1010000000.00"},
        {u"壹拾億零伍佰萬圆整", u"1005000000.00"},
        {u"人民币壹佰元整", u"100.00"},
        {u"欠壹拾伍元贰角", u"15.20"},
        {u"壹佰", u"100.00"},
        {u"零元", u"0.00"},
        {u"", u"0"},
        // a unit standing first or alone
        {u"分", u"0.00"},
        {u"角伍", u"0.00"},
        {u"元", u"0.00"},
        {u"角", u"0.00"},
        {u"元伍角", u"0.50"},
        {u"元零伍分", u"0.05"},
        // plain numbers come back as they are
        {u"100", u"100"},
        {u"-100", u"-100"},
        {u"-12.5", u"-12.5"},
        {u"15.5", u"15.5"},
        {u"1000.00", u"1000.00"},
        {u"0", u"0"},
        {u".5", u".5"},
        // not readable: characters count as zero
        {u"abc", u"0.00"},
        {u"1,000", u"0.00"},
        {u".", u"0.00"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ChnBigToMoney(S(text)), S(expected)) << S(text).toStdString();
}

TEST(ChnBigToMoney, EveryAmountBelowATrillionReadsBack) {
    // A fixed seed makes the digits, and so any failure, repeat from run to run.
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> nonZero(1, 9);
    const QString fracs[] = {QStringLiteral(u"00"), QStringLiteral(u"05"), QStringLiteral(u"50"),
                             QStringLiteral(u"99")};
    // Each of the 4096 twelve-bit patterns marks which integer places hold a nonzero digit, so
    // every arrangement of zeros below a trillion is written and read back.
    for (int pattern = 0; pattern < (1 << 12); ++pattern) {
        QString intDigits;
        for (int bit = 11; bit >= 0; --bit)
            intDigits += (pattern >> bit) & 1 ? QChar(u'0' + nonZero(rng)) : QChar(u'0');
        // One digit is always kept, so pattern 0 gives "0" and the amount "0.00".
        while (intDigits.size() > 1 && intDigits.startsWith(u'0'))
            intDigits.remove(0, 1);
        for (const QString& frac : fracs) {
            const QString amount = intDigits + u'.' + frac;
            for (const QString& unit : {S(u"元"), S(u"圆")}) {
                for (bool zheng : {false, true}) {
                    const QString written = MoneyToChnBig(amount, zheng, unit);
                    // ASSERT stops at the first mismatch rather than reporting thousands.
                    ASSERT_EQ(ChnBigToMoney(written), amount) << written.toStdString();
                }
            }
        }
    }
}

TEST(ChnBigToMoney, PlaceReaders) {
    QString rest = S(u"壹佰元伍角");
    EXPECT_EQ(TakeFracDigit(rest, S(u"分")), QStringLiteral(u"0"));
    EXPECT_EQ(rest, S(u"壹佰元伍角"));
    EXPECT_EQ(TakeFracDigit(rest, S(u"角")), QStringLiteral(u"5"));
    EXPECT_EQ(rest, S(u"壹佰元"));

    rest = S(u"壹佰元");
    EXPECT_EQ(TakeUnitDigit(rest, S(u"圆")), QString()) << "does not end with the unit";
    EXPECT_EQ(rest, S(u"壹佰元"));
    EXPECT_EQ(TakeUnitDigit(rest, S(u"元")), QStringLiteral(u"0"));
    EXPECT_EQ(rest, S(u"壹佰"));
    EXPECT_EQ(TakeUnitDigit(rest, S(u"佰")), QStringLiteral(u"1"));
    EXPECT_EQ(rest, QString());

    // A trailing 零 with no unit counts as a zero at the asked place and is taken off.
    rest = S(u"壹仟零");
    EXPECT_EQ(TakeUnitDigit(rest, S(u"佰")), QStringLiteral(u"0"));
    EXPECT_EQ(rest, S(u"壹仟"));

    // The last of three characters gives 3, so the position counts from one. A missing character
    // gives -1.
    EXPECT_EQ(LastCharPos(S(u"元"), S(u"元壹元")), 3);
    EXPECT_EQ(LastCharPos(S(u"元"), S(u"壹佰")), -1);
}
