/*
 * Feeds every conversion random short strings drawn from digits, signs, Chinese numeral and unit
 * characters and whitespace. Each call sits in a try that catches only ConvertError, so any other
 * exception escapes and fails the test. Successful calls are counted, so a run in which every
 * input is refused also fails.
 */
#include "common/Namespaces.h"
#include "convert/ChnBigToNumber.h"
#include "convert/ChnMoney.h"
#include "convert/ConvertError.h"
#include "convert/EngMoney.h"
#include "convert/IdCard.h"
#include "convert/Pinyin.h"
#include "convert/TCalculator.h"
#include "convert/TextHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace tess::all;

// Whatever a user types or a workbook brings, a conversion either answers or raises
// ConvertError; it never crashes and never throws anything else.
TEST(Robustness, RandomTextOnlyEverRaisesConvertError) {
    // The alphabet holds a full-width space and a tab as well as the numeral and unit characters.
    const QString alphabet =
        QStringLiteral(u"0123456789.-+eE ()*/x,元圆角分整零壹贰拾佰仟万萬亿億十百千一二九欠年月日　\t");
    // A fixed seed makes a failing string reproducible.
    std::mt19937 rng(99);
    // A length of zero is included, so the empty string is tried.
    std::uniform_int_distribution<int> len(0, 24);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    // Each lambda wraps one conversion behind the same signature. StrToDateLoose reports its
    // failure through the flag, and MoneyToEnglish takes a number, so it gets one derived from the
    // string's length.
    const std::function<void(const QString&)> calls[] = {
        [](const QString& s) { MoneyToChnBig(s, true, QStringLiteral(u"元")); },
        [](const QString& s) { NumToChnSmall(s); },
        [](const QString& s) { IntToChnBig(s); },
        [](const QString& s) { IntToChnSmall(s); },
        [](const QString& s) { YearToChnNum(s); },
        [](const QString& s) { MonthDayToChnNum(s); },
        [](const QString& s) { ChnBigToMoney(s); },
        [](const QString& s) { CheckIDCardNo(s); },
        [](const QString& s) { GetPYHeadChars(s); },
        [](const QString& s) { TCalculator().Calculate(s); },
        [](const QString& s) {
            bool failed = false;
            StrToDateLoose(s, QString(), failed);
        },
        [](const QString& s) { MoneyToEnglish(s.size() * 1234.567); },
    };
    int answered = 0;
    for (int round = 0; round < 3000; ++round) {
        QString s;
        for (int n = len(rng); n > 0; --n)
            s += alphabet[pick(rng)];
        // Rounds alternate between cutting or padding to 15 and to 18 places with '1', so
        // CheckIDCardNo gets past its length check.
        if (round % 7 == 0) // identity-number lengths come up often enough
            s = s.left(18).leftJustified(round % 2 ? 18 : 15, u'1');
        for (const auto& call : calls) {
            try {
                // A call that returns normally counts as answered.
                call(s);
                ++answered;
            } catch (const ConvertError&) {
            }
        }
    }
    // At least one answer is required, so refusing every input does not pass.
    EXPECT_GT(answered, 0);
}
