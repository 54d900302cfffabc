/*
 * Checks how bill numbers are built and continued. ParseBillPattern splits a pattern such as
 * {C[YYYY][MM][DD][IIII]} into three parts: a dated prefix, a digit counter of some width or a
 * letter counter, and a suffix. GetNextCharIdx steps a letter counter. GetBillIDExd reads the
 * numbers already stored in one category's value column and returns the next number. The
 * parametrised suite runs for the store kinds that TESS_ON_BOTH_ENGINES supplies, and it also
 * checks which column names are accepted as value columns.
 */
#include "RecordsFixture.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "records/BillNumbers.h"
#include "records/FormulaError.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// A second category whose stored numbers must never feed the counter of kCat.
const QString kOther = QStringLiteral("0002");
} // namespace

TEST(BillNumbers, PatternIsSplitAroundItsCounter) {
    // On 5 March 2024, YYYY gives 2024, YY gives 24, MM gives 03, M gives 3, DD gives 05 and D
    // gives 5, which builds the expected prefixes below.
    const QDate d(2024, 3, 5);
    const struct {
        const char16_t* pattern;
        const char16_t* prefix;
        const char16_t* suffix;
        int width;
        bool letter;
    } cases[] = {
        {u"{C[YYYY][MM][DD][IIII]}", u"C20240305", u"", 4, false},
        {u"{HT-[YY][M][D]-[III]号}", u"HT-2435-", u"号", 3, false},
        {u"C[YYYY][IIII]", u"C2024", u"", 4, false},          // braces are optional
        {u"{[YYYY][YYYY][CI]}", u"2024[YYYY]", u"", 1, true}, // each date part once only
        {u"{A[CI]-[MM]}", u"A", u"-03", 1, true},
        {u"{X[II][CI]}", u"X", u"[CI]", 2, false}, // a numeric counter wins over a letter one
    };
    for (const auto& c : cases) {
        const BillPattern bp = ParseBillPattern(S(c.pattern), d);
        EXPECT_EQ(bp.prefix, S(c.prefix)) << S(c.pattern).toStdString();
        EXPECT_EQ(bp.suffix, S(c.suffix)) << S(c.pattern).toStdString();
        EXPECT_EQ(bp.width, c.width) << S(c.pattern).toStdString();
        EXPECT_EQ(bp.letter, c.letter) << S(c.pattern).toStdString();
    }
}

TEST(BillNumbers, PatternWithoutACompleteCounterNamesThePattern) {
    // None of these patterns has a closed digit or letter counter. The FormulaError thrown must
    // quote the whole pattern, so the faulty template can be found from the message.
    for (const char16_t* bad : {u"{C[YYYY][III}", u"{C[YYYY][MM]}", u"{}", u"{C[I}"}) {
        try {
            ParseBillPattern(S(bad), QDate(2024, 3, 5));
            ADD_FAILURE() << "no error for " << S(bad).toStdString();
        } catch (const FormulaError& e) {
            EXPECT_TRUE(e.message().contains(S(bad))) << e.message().toStdString();
        }
    }
}

TEST(BillNumbers, NextLetter) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {{u"A", u"B"},    {u"B", u"C"}, {u"Y", u"Z"}, {u"Z", u"AA"}, {u"AB", u"AC"}, {u"AZ", u"BA"},
                 {u"ZZ", u"AAA"}, {u"0", u"A"}, {u"", u"A"},  {u"a", u"A"},  {u"A1", u"A"}};
    // Letters step like a base-26 odometer: Z rolls to AA, AZ to BA and ZZ to AAA. Input that is
    // not all capital letters restarts at A, as the cases "0", "", "a" and "A1" show.
    for (const auto& c : cases)
        EXPECT_EQ(GetNextCharIdx(S(c.in)), S(c.out)) << S(c.in).toStdString();
}

// Each case: numbers already stored (category, value of Data1), the pattern and date asked for,
// and the number expected.
namespace {
class BillNumbersOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(BillNumbersOn);
} // namespace

TEST_P(BillNumbersOn, CounterContinuesOnlyItsOwnSeries) {
    struct Stored {
        QString category;
        const char16_t* value;
    };
    const struct {
        const char* what;
        std::vector<Stored> stored;
        const char16_t* pattern;
        QDate date;
        const char16_t* expected;
    } cases[] = {
        {"first number of the day", {}, u"{C[YYYY][MM][DD][IIII]}", QDate(2024, 3, 15), u"C202403150001"},
        {"continues the highest",
         {{kCat, u"C202403150007"}, {kCat, u"C202403150012"}, {kCat, u"C202403150009"}},
         u"{C[YYYY][MM][DD][IIII]}",
         QDate(2024, 3, 15),
         u"C202403150013"},
        {"a new day restarts",
         {{kCat, u"C202403150012"}},
         u"{C[YYYY][MM][DD][IIII]}",
         QDate(2024, 3, 16),
         u"C202403160001"},
        {"other categories do not count",
         {{kOther, u"C202403150044"}, {kCat, u"C202403150002"}},
         u"{C[YYYY][MM][DD][IIII]}",
         QDate(2024, 3, 15),
         u"C202403150003"},
        {"suffix kept and outside the lookup",
         {{kCat, u"HT-0007号"}, {kCat, u"HT-0009"}},
         u"{HT-[IIII]号}",
         QDate(2024, 3, 15),
         u"HT-0008号"},
        {"unpadded dates: 15 March does not continue 1 March",
         {{kCat, u"C2024315007"}},
         u"{C[YYYY][M][D][III]}",
         QDate(2024, 3, 1),
         u"C202431001"},
        {"unpadded dates: 15 March continues itself",
         {{kCat, u"C2024315007"}, {kCat, u"C202431001"}},
         u"{C[YYYY][M][D][III]}",
         QDate(2024, 3, 15),
         u"C2024315008"},
        {"past the widest value",
         {{kCat, u"N9999"}, {kCat, u"N0042"}},
         u"{N[IIII]}",
         QDate(2024, 3, 15),
         u"N10000"},
        {"and on past it",
         {{kCat, u"N9999"}, {kCat, u"N10000"}, {kCat, u"N10009"}},
         u"{N[IIII]}",
         QDate(2024, 3, 15),
         u"N10010"},
        {"wider numbers are foreign while the width is not used up",
         {{kCat, u"N0005"}, {kCat, u"N70000"}},
         u"{N[IIII]}",
         QDate(2024, 3, 15),
         u"N0006"},
        {"other text after the prefix is ignored",
         {{kCat, u"N12AB"}, {kCat, u"N0003x"}, {kCat, u"N003"}},
         u"{N[IIII]}",
         QDate(2024, 3, 15),
         u"N0001"},
        {"percent sign is literal",
         {{kCat, u"5%007"}, {kCat, u"5A999"}, {kCat, u"5%%998"}},
         u"{5%[III]}",
         QDate(2024, 3, 15),
         u"5%008"},
        {"underscore is literal",
         {{kCat, u"A_B02"}, {kCat, u"AXB09"}},
         u"{A_B[II]}",
         QDate(2024, 3, 15),
         u"A_B03"},
        {"letter counter continues",
         {{kCat, u"L-B"}, {kCat, u"L-A"}},
         u"{L-[CI]}",
         QDate(2024, 3, 15),
         u"L-C"},
        {"letter counter grows after Z",
         {{kCat, u"L-Z"}, {kCat, u"L-Q"}},
         u"{L-[CI]}",
         QDate(2024, 3, 15),
         u"L-AA"},
        {"and on with two letters",
         {{kCat, u"L-Z"}, {kCat, u"L-AZ"}, {kCat, u"L-AC"}},
         u"{L-[CI]}",
         QDate(2024, 3, 15),
         u"L-BA"},
        {"two letters are foreign while one is not used up",
         {{kCat, u"L-C"}, {kCat, u"L-XY"}},
         u"{L-[CI]}",
         QDate(2024, 3, 15),
         u"L-D"},
        {"letter counter starts at A", {{kCat, u"L-1"}}, u"{L-[CI]}", QDate(2024, 3, 15), u"L-A"},
    };
    Store store(GetParam());
    for (const auto& c : cases) {
        // The table is emptied before each case, so one case's stored numbers never reach the next
        // case's lookup.
        store.dm->db().exec(QStringLiteral("Delete from TContractMain"));
        for (const Stored& s : c.stored)
            store.addRecord(s.category, {{QStringLiteral("Data1"), S(s.value)}});
        // In the unpadded cases on 1 March, the prefix is C202431 with width 3. C2024315007 then
        // leaves four digits after the prefix, so it is foreign and the result is C202431001. On
        // 15 March the prefix is C2024315, which matches 007 and yields 008.
        EXPECT_EQ(GetBillIDExd(store.dm->db(), kCat, QStringLiteral("Data1"), S(c.pattern), c.date),
                  S(c.expected))
            << c.what;
    }
}

TEST_P(BillNumbersOn, LetterCounterNeverRepeatsWithinACategory) {
    Store store(GetParam());
    QSet<QString> seen;
    // Thirty numbers are taken on one day. A to Z use the first 26, then AA, AB, AC and AD follow,
    // so both checks after the loop fall inside the run.
    for (int i = 0; i < 30; ++i) {
        const QString next = GetBillIDExd(store.dm->db(), kCat, QStringLiteral("Data1"),
                                          S(u"{C[YYYY][MM][DD][CI]}"), QDate(2024, 3, 15));
        EXPECT_FALSE(seen.contains(next)) << next.toStdString() << " repeats";
        seen.insert(next);
        // Each result is stored before the next call, because GetBillIDExd only continues from
        // numbers it can find in the table.
        store.addRecord(kCat, {{QStringLiteral("Data1"), next}});
    }
    EXPECT_TRUE(seen.contains(S(u"C20240315Z")));
    EXPECT_TRUE(seen.contains(S(u"C20240315AD")));
}

TEST_P(BillNumbersOn, RefusesAColumnThatIsNotAValueColumn) {
    Store store(GetParam());
    // A name with extra SQL text after Data1 is not a value column, so GetBillIDExd throws
    // FormulaError instead of producing a number.
    EXPECT_THROW(GetBillIDExd(store.dm->db(), kCat, QStringLiteral("Data1) from TPara;--"), S(u"{C[III]}"),
                              QDate(2024, 3, 15)),
                 FormulaError);
    EXPECT_TRUE(IsValueColumnName(QStringLiteral("Memo50")));
    EXPECT_FALSE(IsValueColumnName(QStringLiteral("LockStu")));
    EXPECT_TRUE(IsValueColumnName(QStringLiteral("Data180")));
    // The shown cases accept Data up to Data180 and Memo up to Memo50. Zero, one past the end,
    // lower case, a leading zero and a trailing space are each rejected.
    for (const char* bad : {"Data0", "Data181", "Memo51", "data1", "Data01", "Data1 "})
        EXPECT_FALSE(IsValueColumnName(QString::fromLatin1(bad))) << bad;
}
