/*
 * Exercises FormulaEngine, which recalculates a RecordForm's fields from their formulas after a
 * field changes. It also fills creation-time values and bill numbers for a new record and sums
 * detail tables into fields. Bench ties a form, a Store and a RecordingHost to one engine, with
 * today fixed at 15 March 2024. Tests write a value through type(), then read the resulting field
 * values and the errors, status and caption that the host recorded. Cases cover each formula tag
 * with good and bad input, arithmetic, cascades, cycles, identity-number tags and detail sums.
 */
#include "RecordsFixture.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "common/Session.h"
#include "records/FormulaEngine.h"
#include "support/TestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tess::all;

namespace {
const QDate kToday(2024, 3, 15);
// Every formula error shown to the user starts with this text. The reason follows, then a line
// that quotes the formula.
const QString kErrorHead =
    QString::fromUtf16(u"自动计算公式出错！请检验扩展参数模板中的计算字段设置！\r\n错误原因：");

// An engine over in-memory rows; the store is there for bill numbers and the region table.
struct Bench {
    // Only the StoreKind constructor sets this. The shared constructor leaves it empty and borrows
    // the caller's store, which must then outlive the bench.
    std::unique_ptr<Store> owned;
    Store& store;
    RecordForm form;
    RecordingHost host;
    // Members are initialised in declaration order, so owned and store are already bound when this
    // initialiser reads store.dm and store.dir. Placing engine above them would read an unbound
    // reference.
    FormulaEngine engine{form, *store.dm, host, store.dir};
    explicit Bench(StoreKind kind) : owned(std::make_unique<Store>(kind)), store(*owned) { ready(); }
    // Over a store the cases of one test share: the engine only reads it.
    explicit Bench(Store& shared) : store(shared) { ready(); }
    // Gives every bench the kCat category and the title that appears later in status and caption.
    // It also fixes today, so cases that fall back to today stay reproducible.
    void ready() {
        form.SelTypeCode = kCat;
        form.ActClassTitle = S(u"借款合同");
        engine.setToday(kToday);
    }
    QString value(const char16_t* name) const { return form.value(S(name)); }
    // Stores the typed value and recalculates, as the editor does after an edit.
    bool type(const char16_t* name, const QString& v) {
        form.setValue(S(name), v);
        return engine.CheckAutoCalc(S(name), v);
    }
};

// Installs a current Session with money unit 元 for one test's lifetime. The destructor clears it,
// so later tests never see a destroyed session.
struct Session_ {
    Session session;
    Session_() {
        session.MoneyUnit = S(u"元");
        Session::setCurrent(&session);
    }
    ~Session_() { Session::setCurrent(nullptr); }
};
} // namespace

// One target field T with a formula over the source field 源 (or 源 and 乙); the source gets a
// value and T must then hold the expected text, or the formula error must name the reason.
namespace {
class FormulaEngineOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(FormulaEngineOn);
} // namespace

TEST_P(FormulaEngineOn, EveryTagWithAGoodAndABadInput) {
    Session_ session;
    // T starts as 旧 in every case, so an error case shows up as T keeping that text.
    const struct {
        const char16_t* formula;
        const char16_t* format; // FormatStr of T
        const char16_t* value;  // typed into 源
        const char16_t* other;  // value of 乙
        const char16_t* expected;
        bool error;
    } cases[] = {
        {u"[DATE_STOB][源]", u"", u"2024-03-05", u"", u"二○二四年三月五日", false},
        {u"[DATE_STOB][源]", u"", u"2024年10月1日", u"", u"二○二四年十月一日", false},
        {u"[DATE_STOB][源]", u"", u"", u"", u"二○二四年三月十五日", false}, // empty: today
        {u"[DATE_STOB][源]", u"", u"不是日期", u"", u"旧", true},
        {u"[CUTTXT]{[源]}{甲方：/N/，/N/Y}", u"", u"甲方：张 三，乙方：李四", u"", u"张三", false},
        {u"[CUTTXT]{[源]}{甲方：/y/，/y/n}", u"", u"甲方：张三，乙方", u"", u"甲方：张三，", false},
        {u"[CUTTXT]{[源]}", u"", u"x", u"", u"旧", true},
        {u"[INT_STOBEXD][源]", u"", u"12,345,678", u"", u"壹仟贰佰叁拾肆萬伍仟陆佰柒拾捌", false},
        {u"[INT_STOBEXD][源]", u"", u"abc", u"", u"旧", true},
        {u"[INT_STOB][源]", u"", u"105000", u"", u"一十万零五千", false},
        {u"[INT_STOB][源]", u"", u"", u"", u"零", false},
        {u"[INT_STOB][源]", u"", u"1.2.3", u"", u"旧", true},
        {u"[INCLUDE]{违约/[源]}{无/有}[INCLUDE]{保密/[源]}{否/是}", u"", u"违约责任", u"", u"有否", false},
        {u"[INCLUDE]{违约<?>金/[源]}{无/有}", u"", u"如违约应付违约金", u"", u"有", false},
        {u"[INCLUDE]{违约[源]}{无/有}", u"", u"违约", u"", u"旧", true},
        {u"[DOCQRCODE][源]", u"", u"x", u"", u"文书二维码ID", false},
        {u"[TEIMNUMERIAL]{源}", u"", u"a1.2.3b", u"", u"12.3", false},
        {u"[TEIMNUMERIAL]{源}", u"", u"", u"", u"0", false},
        {u"[MONEY_BTOS][源]", u"", u" 壹万贰仟叁佰肆拾伍元陆角柒分 ", u"", u"12345.67", false},
        {u"[MONEY_BTOS][源]", u"", u"无金额", u"", u"0.00", false},
        {u"[MONEY_STOB_Z][源]", u"", u"1,234.5", u"", u"壹仟贰佰叁拾肆元伍角", false},
        {u"[MONEY_STOB_Z][源]", u"", u"10", u"", u"壹拾元整", false},
        {u"[MONEY_STOB_Z][源]", u"", u"待定", u"", u"待定", false}, // text is copied
        {u"[MONEY_STOB][源]", u"", u"10", u"", u"壹拾元", false},
        {u"[MONEY_STOB][源]", u"", u"", u"", u"零元", false},
        {u"[MONEY_STOB][源]", u"", u"1.2.3", u"", u"旧", true}, // looks numeric, is not
        {u"[GETNUM]{[源],元}", u"", u"人民币伍仟元整", u"", u"伍仟", false},
        {u"[GETNUM]{[源]元}", u"", u"x", u"", u"旧", true},
        {u"[NUMTOCHNNUM][源]", u"", u"12.34", u"", u"一十二三四", false},
        {u"[NUMTOCHNNUM][源]", u"", u"x", u"", u"旧", true},
        {u"[MONEY_STOBEN][源]", u"", u"123.45", u"",
         u"ONE HUNDRED AND TWENTY-THREE AND FORTY-FIVE CENTS ONLY", false},
        {u"[MONEY_STOBEN][源]", u"", u"x", u"", u"旧", true},
        {u"[MONEY_STOBEN][源]", u"", u"0.01", u"", u"ONE CENT ONLY", false},
        {u"[MONEY_STOBEN][源]", u"", u"-5", u"", u"旧", true},
        {u"[MONEY_STOBEN][源]", u"", u"1,000,000,000,000", u"", u"旧", true},
        {u"[GETPYWHENNULL][源]", u"", u"张三,李四", u"", u"ZSLS", false},
        {u"[LEFT]{4}[源]", u"", u"HT20240315", u"", u"HT20", false},
        {u"[LEFT]{}[源]", u"", u"HT20240315", u"", u"", false},
        {u"[LEFT]{x}[源]", u"", u"HT", u"", u"旧", true},
        {u"[RIGHT]{4}[源]", u"", u"AB", u"", u"AB", false},
        {u"[RIGHT]{2}[源]", u"", u"ABCD", u"", u"CD", false},
        {u"[RIGHT]{-1}[源]", u"", u"ABCD", u"", u"", false},
        {u"[MID]{3,2}[源]", u"", u"ABCDEF", u"", u"CD", false},
        {u"[MID]{,2}[源]", u"", u"ABCDEF", u"", u"AB", false},
        {u"[MID]{9,2}[源]", u"", u"ABC", u"", u"", false},
        {u"[MID]{a,2}[源]", u"", u"ABC", u"", u"旧", true},
        {u"[SUMDETAIL]{1:金额}[源]", u"", u"x", u"", u"旧", true}, // the form has no detail table 1
        {u"[DAYOFDATE][源]", u"", u"2024-03-15", u"", u"15", false},
        {u"[DAYOFDATE][源]", u"", u"2024年3月5日", u"", u"05", false},
        {u"[DAYOFDATE][源]", u"", u"03/15/2024", u"", u"15", false},
        {u"[DAYOFDATE][源]", u"", u"无", u"", u"", false},
        {u"[DAYBETWEEN]{[源],[乙]}", u"", u"2024-03-01", u"2024-03-31", u"30", false},
        {u"[DAYBETWEEN]{[乙],[源]}", u"", u"2024年3月31日", u"2024-03-01", u"30", false},
        {u"[DAYBETWEEN]{[源],[乙]}", u"", u"2024-03-10", u"", u"5", false}, // empty date: today
        {u"[DAYBETWEEN]{[源],[乙]}", u"", u"坏日期", u"", u"旧", true},
        {u"[DATEADDM]{[源],1,0}", u"", u"2024-01-31", u"", u"2024-02-29", false},
        {u"[DATEADDM]{[源],2,0}", u"", u"2024-01-31", u"", u"2024-03-31", false},
        {u"[DATEADDM]{[源],1,0}", u"", u"2023-01-31", u"", u"2023-02-28", false},
        {u"[DATEADDM]{[源],12,-1}", u"yyyy年MM月dd日", u"2024-02-29", u"", u"2025年02月27日", false},
        {u"[DATEADDM]{[源],[乙],1}", u"", u"2024-11-30", u"2", u"2025-01-31", false},
        {u"[DATEADDM]{[源],1,0}", u"", u"", u"", u"2024-04-15", false}, // empty start: today
        {u"[DATEADDM]{[源],0,10}", u"", u"2024-03-25", u"", u"2024-04-04", false},
        {u"[DATEADDM]{[源],x,0}", u"", u"2024-03-25", u"", u"旧", true},
        {u"[DATEADDM]{[源],1200,0}", u"", u"2024-01-31", u"", u"2124-01-31", false},
        {u"[DATEADDM]{[源],-5,0}", u"", u"2024-03-25", u"", u"2024-03-25", false},
        {u"[DATEADDM]{[源],95375,0}", u"", u"2024-03-31", u"", u"9972-02-29", false},
        {u"[DATEADDM]{[源],3000000,0}", u"", u"2024-03-25", u"", u"旧", true},
        {u"[DATEADDM]{[源],[乙],0}", u"", u"2024-03-25", u"3000000", u"旧", true},
        {u"[DATEADDM]{[源],1,0}", u"", u"9999-12-01", u"", u"旧", true},
        {u"[DATEADDM]{[源],0,1}", u"", u"9999-12-31", u"", u"旧", true},
        {u"[DATEADDM]{[源],0,2000000000}", u"", u"2024-03-25", u"", u"旧", true},
        {u"[COMBIN]{[源]年[乙]号}", u"", u"2024", u"", u"2024年号", false}, // empty stays empty
        {u"[COMBIN]{[源],[乙]}", u"", u"1,000", u"x", u"1000x", false},
        {u"[源]&[乙]", u"", u"x", u"", u"x", false},
        {u"[乙]&[源]", u"", u"", u"x", u"x0", false}, // an empty source is written as 0
        {u"[源]*[乙]", u"99999999999.99", u"12.5", u"4", u"50.00", false},
        {u"[源]*[乙]", u"", u"12.5", u"", u"0", false}, // empty field computes with 0
        {u"[源]+[乙]", u"", u"10", u"-5", u"5", false}, // a negative value is a sign
        {u"[源]*[乙]", u"0.00", u"4", u"-2.5", u"-10.00", false},
        {u"[乙]-[源]", u"", u"-3", u"1", u"4", false},
        {u"[源]/([乙]-1)", u"0.0", u"-3", u"-1", u"1.5", false},
        {u"([源]+1)/3", u"###,###0.000", u"1,999", u"", u"666.667", false},
        {u"[源]/[乙]", u"0.00", u"1", u"0", u"旧", true},
        {u"[源]+abc", u"0.00", u"1", u"", u"旧", true},
    };
    // One store serves every case. Each case builds a fresh Bench, so host errors and form rows
    // never carry over.
    Store shared(GetParam());
    for (const auto& c : cases) {
        Bench b(shared);
        // 源 starts empty, so typing c.value into it counts as a change. 乙 holds the case's other
        // value, and T holds its formula and format.
        b.form.rows = {Field(S(u"源"), QString()), Field(S(u"乙"), S(c.other)),
                       Field(S(u"T"), S(u"旧"), S(c.formula), S(c.format))};
        // For DATEADDM {[源],12,-1} on 2024-02-29, twelve months lands on the end of February,
        // 2025-02-28, and minus one day gives 2025-02-27. In the same way, 95375 months is 7947
        // years and 11 months, which takes 2024-03-31 to the end of February 9972, a leap year.
        const bool ok = b.type(u"源", S(c.value));
        const std::string what = S(c.formula).toStdString() + " with " + S(c.value).toStdString();
        // For ([源]+1)/3 with 1,999, the comma is dropped and 2000/3 = 666.666… shows as 666.667
        // under ###,###0.000. For [源]/([乙]-1) with -3 and -1, the result is -3/-2 = 1.5.
        EXPECT_EQ(b.value(u"T"), S(c.expected)) << what;
        EXPECT_EQ(ok, !c.error) << what;
        if (c.error) {
            // A failing formula yields exactly one message. It starts with the fixed head and
            // carries the original formula after a carriage return.
            ASSERT_EQ(b.host.errors.size(), 1) << what;
            EXPECT_TRUE(b.host.errors[0].startsWith(kErrorHead)) << what;
            EXPECT_TRUE(b.host.errors[0].contains(S(u"\r原公式："))) << what;
        } else {
            EXPECT_TRUE(b.host.errors.isEmpty()) << what << ": " << b.host.errors.join(u'|').toStdString();
        }
    }
}

TEST_P(FormulaEngineOn, ErrorMessageNamesReasonAndFormula) {
    Bench b(GetParam());
    // T is the second row, and B after it already holds 0, so typing 5 into A divides 5 by 0.
    b.form.rows = {Field(S(u"A"), QString()), Field(S(u"T"), QString(), S(u"[A]/[B]"), S(u"0.00")),
                   Field(S(u"B"), QStringLiteral("0"))};
    EXPECT_FALSE(b.type(u"A", QStringLiteral("5")));
    ASSERT_EQ(b.host.errors.size(), 1);
    // An arithmetic formula is shown with its values filled in.
    EXPECT_EQ(b.host.errors[0], kErrorHead + S(u"除数不能为零\r原公式：5/0"));

    b.host.errors.clear();
    // A tag formula is quoted as written, unlike the arithmetic formula above, whose references
    // were replaced by values.
    b.form.rows[1].CalcStr = S(u"[LEFT]{x}[A]");
    EXPECT_FALSE(b.type(u"A", QStringLiteral("5")));
    ASSERT_EQ(b.host.errors.size(), 1);
    EXPECT_TRUE(b.host.errors[0].endsWith(S(u"\r原公式：[LEFT]{x}[A]"))) << b.host.errors[0].toStdString();
}

TEST_P(FormulaEngineOn, CascadeFollowsTheChainAndReadsCurrentValues) {
    Bench b(GetParam());
    // C stands before B, yet it reads B's new value. Typing 5 into A gives B = 10, then C = 11,
    // and D joins A, a literal dash and C into 5-11.
    b.form.rows = {Field(S(u"C"), QString(), S(u"[B]+1"), S(u"0")), Field(S(u"A"), QString()),
                   Field(S(u"B"), QString(), S(u"[A]*2"), S(u"0")),
                   Field(S(u"D"), QString(), S(u"[A]&-&[C]"))};
    EXPECT_TRUE(b.type(u"A", QStringLiteral("5")));
    EXPECT_EQ(b.value(u"B"), QStringLiteral("10"));
    EXPECT_EQ(b.value(u"C"), QStringLiteral("11"));
    EXPECT_EQ(b.value(u"D"), QStringLiteral("5-11"));
    EXPECT_TRUE(b.host.errors.isEmpty());
    // Row 0 is C, which is reached only through B, yet the host is still told that it changed.
    EXPECT_TRUE(b.host.changedRows.contains(0));
}

TEST_P(FormulaEngineOn, ErrorInsideACascadeStopsOnlyThatLevel) {
    Bench b(GetParam());
    b.form.rows = {Field(S(u"A"), QString()), Field(S(u"B"), QString(), S(u"[A]+1"), S(u"0")),
                   Field(S(u"C"), S(u"旧"), S(u"[B]/0"), S(u"0")),
                   Field(S(u"D"), QString(), S(u"[A]*3"), S(u"0"))};
    // The failure in C (a cascade from B) does not keep A's own pass from reaching D.
    EXPECT_TRUE(b.type(u"A", QStringLiteral("2")));
    EXPECT_EQ(b.value(u"B"), QStringLiteral("3"));
    EXPECT_EQ(b.value(u"C"), S(u"旧"));
    EXPECT_EQ(b.value(u"D"), QStringLiteral("6"));
    // The division by zero in C is the only message, and it does not make the outer call fail.
    EXPECT_EQ(b.host.errors.size(), 1);
}

TEST_P(FormulaEngineOn, CycleIsStoppedAndNamed) {
    Bench b(GetParam());
    b.form.rows = {Field(S(u"A"), QString(), S(u"[C]+1"), S(u"0")),
                   Field(S(u"B"), QString(), S(u"[A]+1"), S(u"0")),
                   Field(S(u"C"), QString(), S(u"[B]+1"), S(u"0")), Field(S(u"X"), QString())};
    // A = 1 drives B = 2 and C = 3. C's formula would then write A again, closing the loop, so the
    // call fails and the message spells out the path.
    EXPECT_FALSE(b.type(u"A", QStringLiteral("1")));
    ASSERT_EQ(b.host.errors.size(), 1);
    EXPECT_TRUE(b.host.errors[0].contains(QStringLiteral("A → B → C → A"))) << b.host.errors[0].toStdString();
    EXPECT_EQ(b.value(u"A"), QStringLiteral("1")); // the typed value is not overwritten
    EXPECT_EQ(b.value(u"C"), QStringLiteral("3"));

    // A formula that refers to its own field is the shortest cycle.
    b.host.errors.clear();
    b.form.rows = {Field(S(u"A"), QString(), S(u"[LEFT]{2}[A]"))};
    EXPECT_FALSE(b.type(u"A", QStringLiteral("abcdef")));
    ASSERT_EQ(b.host.errors.size(), 1);
    EXPECT_TRUE(b.host.errors[0].contains(QStringLiteral("A → A")));

    // A pass over all rows reports the cycle once, though it starts from each of its fields.
    b.host.errors.clear();
    b.form.rows = {Field(S(u"A"), QString(), S(u"[B]+1"), S(u"0")),
                   Field(S(u"B"), QString(), S(u"[A]+1"), S(u"0")),
                   Field(S(u"C"), QString(), S(u"[A]*2"), S(u"0"))};
    // A and B each lead into the same cycle, yet the host receives only one message and the call
    // returns false.
    EXPECT_FALSE(b.engine.CheckAutoCalcFrom(0));
    EXPECT_EQ(b.host.errors.size(), 1);
    EXPECT_EQ(b.value(u"C"), QStringLiteral("0")); // rows outside the cycle are still computed

    // The next invocation starts afresh.
    b.host.errors.clear();
    b.form.rows = {Field(S(u"A"), QString()), Field(S(u"B"), QString(), S(u"[A]+1"), S(u"0"))};
    EXPECT_TRUE(b.type(u"A", QStringLiteral("1")));
    EXPECT_EQ(b.value(u"B"), QStringLiteral("2"));
}

TEST_P(FormulaEngineOn, ReferenceInBracesAndSecondReferenceReadsTheStoredValue) {
    Bench b(GetParam());
    // Only the first "[S]" takes the passed value; the other reads the row.
    b.form.rows = {Field(S(u"S"), QStringLiteral("7")), Field(S(u"T"), QString(), S(u"[S]+[S]"), S(u"0"))};
    // CheckAutoCalc is called without setValue, so the row still holds 7. The first [S] takes the
    // passed 1 and the second reads 7, giving 8.
    EXPECT_TRUE(b.engine.CheckAutoCalc(S(u"S"), QStringLiteral("1")));
    EXPECT_EQ(b.value(u"T"), QStringLiteral("8"));
    // A missing field reads as 0.
    b.form.rows = {Field(S(u"S"), QString()), Field(S(u"T"), QString(), S(u"[S]+[无此字段]"), S(u"0"))};
    EXPECT_TRUE(b.type(u"S", QStringLiteral("4")));
    EXPECT_EQ(b.value(u"T"), QStringLiteral("4"));
}

TEST_P(FormulaEngineOn, IdentityTagsCheckTheNumberAndReportToTheStatusLine) {
    const struct {
        const char16_t* formula;
        const char16_t* format;
        const char16_t* idNo;
        const char16_t* expected;
        bool valid;
    } cases[] = {
        {u"[BIRTHDAYFROMID][证号]", u"", u"11010519491231002X", u"1949-12-31", true},
        {u"[BIRTHDAYFROMID][证号]", u"yyyy年MM月dd日", u"110101200002290018", u"2000年02月29日", true},
        {u"[BIRTHDAYFROMID][证号]", u"", u"110105491231002", u"1949-12-31", true}, // 15 digits
        {u"[SEXFROMID][证号]", u"", u"44030419900307123X", u"男", true},
        {u"[SEXFROMID][证号]", u"", u"11010519491231002X", u"女", true},
        {u"[SEXFROMID][证号]", u"", u"110105491231003", u"男", true},               // 15 digits: the last one
        {u"[AREAFROMID][证号]", u"", u"11010519491231002X", u"北京市朝阳区", true}, // CRLF line
        {u"[AREAFROMID][证号]", u"", u"44030419900307123X", u"广东省深圳市福田区", true},
        {u"[AREAFROMID][证号]", u"", u"990101200002290011", u"旧", true}, // valid, unknown region
        {u"[BIRTHDAYFROMID][证号]", u"", u"11010519491231002x", u"旧", false},
        {u"[SEXFROMID][证号]", u"", u"1101051949123", u"旧", false},
        {u"[AREAFROMID][证号]", u"", u"110105194913310028", u"旧", false},
    };
    Store shared(GetParam());
    for (const auto& c : cases) {
        Bench b(shared);
        // U appends ! to T, so U's value shows whether the change cascaded past T.
        b.form.rows = {Field(S(u"证号"), QString()), Field(S(u"T"), S(u"旧"), S(c.formula), S(c.format)),
                       Field(S(u"U"), QString(), S(u"[T]&!"))};
        // The expected sexes follow the 17th digit: 3 is odd and gives 男, and 2 is even and gives
        // 女. A 15-digit number uses its last digit. The rejected cases are a lower-case check
        // letter, thirteen digits and month 13.
        const bool ok = b.type(u"证号", S(c.idNo));
        const std::string what = S(c.formula).toStdString() + " " + S(c.idNo).toStdString();
        EXPECT_EQ(b.value(u"T"), S(c.expected)) << what;
        EXPECT_EQ(ok, c.valid) << what;
        EXPECT_TRUE(b.host.errors.isEmpty()) << what; // never the formula error box
        EXPECT_EQ(b.host.statusIsError, !c.valid) << what;
        if (c.valid) {
            EXPECT_EQ(b.host.status, S(u"增/改 借款合同")) << what;
            EXPECT_EQ(b.host.caption, S(u"增/改 借款合同")) << what;
            EXPECT_EQ(b.value(u"U"), S(c.expected) + u'!') << what; // cascades on
        } else {
            EXPECT_TRUE(b.host.status.contains(S(u"身份证号"))) << what << b.host.status.toStdString();
            EXPECT_TRUE(b.host.caption.isEmpty()) << what;
            EXPECT_EQ(b.value(u"U"), QString()) << what; // no cascade after a rejected number
        }
    }
}

TEST_P(FormulaEngineOn, AgeFromIdIsWholeYearsTurningOnTheBirthday) {
    const struct {
        const char* born; // digits 7-14 of the number
        QDate today;
        const char* age; // nullptr: a formula error
    } cases[] = {
        {"19900320", QDate(2024, 3, 15), "33"}, {"19900315", QDate(2024, 3, 15), "34"},
        {"19900316", QDate(2024, 3, 15), "33"}, {"19901231", QDate(2024, 12, 31), "34"},
        {"20000229", QDate(2023, 2, 28), "22"}, {"20000229", QDate(2023, 3, 1), "23"},
        {"20000229", QDate(2024, 2, 28), "23"}, {"20000229", QDate(2024, 2, 29), "24"},
        {"20240315", QDate(2024, 3, 15), "0"},  {"20240316", QDate(2024, 3, 15), nullptr},
    };
    Store shared(GetParam());
    for (const auto& c : cases) {
        Bench b(shared);
        b.engine.setToday(c.today);
        b.form.rows = {Field(S(u"证号"), QString()), Field(S(u"年龄"), S(u"旧"), S(u"[AGEFROMID][证号]"))};
        // Each number is 440304, then the eight birth digits, then 123X, so only the birth date
        // differs between cases.
        const QString id = QStringLiteral("440304") + QString::fromLatin1(c.born) + QStringLiteral("123X");
        const std::string what = id.toStdString() + " on " + c.today.toString(Qt::ISODate).toStdString();
        // Age counts whole years and rises on the birthday itself. Someone born 2000-02-29 is
        // still 22 on 2023-02-28 and 23 on 2023-03-01, and becomes 24 only on 2024-02-29. A birth
        // date after today is a formula error and leaves 旧.
        EXPECT_EQ(b.type(u"证号", id), c.age != nullptr) << what;
        EXPECT_EQ(b.value(u"年龄"), c.age ? QString::fromLatin1(c.age) : S(u"旧")) << what;
    }
}

TEST_P(FormulaEngineOn, AgeFromIdCountsWholeYearsToToday) {
    Bench b(GetParam());
    b.form.rows = {Field(S(u"证号"), QString()), Field(S(u"年龄"), S(u"旧"), S(u"[AGEFROMID][证号]"))};
    EXPECT_TRUE(b.type(u"证号", S(u"44030419900307123X")));
    EXPECT_EQ(b.value(u"年龄"), QStringLiteral("34")); // 1990-03-07 to 2024-03-15
    EXPECT_TRUE(b.type(u"证号", QString()));
    EXPECT_EQ(b.value(u"年龄"), QStringLiteral("34")); // empty number: unchanged
    // A one-character number raises the formula error box here, unlike the identity tags above,
    // which report only to the status line.
    EXPECT_FALSE(b.type(u"证号", S(u"短")));
    EXPECT_EQ(b.host.errors.size(), 1);
}

TEST_P(FormulaEngineOn, MissingRegionTableIsAFormulaError) {
    Bench b(GetParam());
    // The region lookup reads AreaSF.txt from the store's directory. Without that file, the
    // failure names the file.
    QFile::remove(b.store.dir + QStringLiteral("AreaSF.txt"));
    b.form.rows = {Field(S(u"证号"), QString()), Field(S(u"T"), S(u"旧"), S(u"[AREAFROMID][证号]"))};
    EXPECT_FALSE(b.type(u"证号", S(u"11010519491231002X")));
    ASSERT_EQ(b.host.errors.size(), 1);
    EXPECT_TRUE(b.host.errors[0].contains(QStringLiteral("AreaSF.txt")));
}

TEST_P(FormulaEngineOn, CreationTimeValuesOfANewRecord) {
    Bench b(GetParam());
    // The number C202403150004 is already stored under kCat in Data1, so the new record's number
    // continues at 0005.
    b.store.addRecord(kCat, {{QStringLiteral("Data1"), QStringLiteral("C202403150004")}});
    // SelID -1 is the new-record state in which these creation-time formulas are evaluated.
    b.form.SelID = -1;
    b.form.rows = {
        Field(S(u"编号"), QString(), S(u"[GETBILLID]{C[YYYY][MM][DD][IIII]}"), QString(),
              QStringLiteral("Data1")),
        Field(S(u"到期"), QString(), S(u"[NOWADD]3")), Field(S(u"经办"), S(u"某人"), S(u"[LOGUSERNAME]")),
        Field(S(u"坏"), S(u"旧"), S(u"[NOWADD]x")), Field(S(u"编号尾"), QString(), S(u"[RIGHT]{4}[编号]"))};
    // NOWADD 3 gives 2024-03-18 from the fixed today, and LOGUSERNAME replaces 某人 with an empty
    // value here. [NOWADD]x fails, keeps 旧 and is the only error. 编号尾 reads the fresh number and
    // gets 0005.
    b.engine.ReadyCalculatedValues();
    EXPECT_EQ(b.value(u"编号"), QStringLiteral("C202403150005"));
    EXPECT_EQ(b.value(u"到期"), S(u"2024年03月18日"));
    EXPECT_EQ(b.value(u"经办"), QString());
    EXPECT_EQ(b.value(u"坏"), S(u"旧"));
    EXPECT_EQ(b.value(u"编号尾"), QStringLiteral("0005"));
    ASSERT_EQ(b.host.errors.size(), 1);
    EXPECT_TRUE(b.host.errors[0].contains(S(u"原公式：[NOWADD]x")));
}

TEST_P(FormulaEngineOn, ExistingRecordKeepsItsNumbers) {
    Bench b(GetParam());
    b.form.SelID = 5;
    b.form.rows = {Field(S(u"编号"), QStringLiteral("C1"), S(u"[GETBILLID]{C[IIII]}"), QString(),
                         QStringLiteral("Data1")),
                   Field(S(u"经办"), S(u"某人"), S(u"[LOGUSERNAME]"))};
    // With SelID 5 the record counts as existing, so ReadyBillID succeeds without renumbering and
    // the user field keeps 某人.
    EXPECT_TRUE(b.engine.ReadyBillID(kToday));
    EXPECT_EQ(b.value(u"编号"), QStringLiteral("C1"));
    EXPECT_EQ(b.value(u"经办"), S(u"某人"));
}

TEST_P(FormulaEngineOn, BillNumberFollowsTheDateFieldItRefersTo) {
    Bench b(GetParam());
    b.form.SelID = -1;
    b.form.rows = {Field(S(u"签订日期"), QString()),
                   Field(S(u"编号"), QString(), S(u"[GETBILLID]{HT[YYYY][MM][DD][III]}{签订日期}"), QString(),
                         QStringLiteral("Data2")),
                   Field(S(u"编号大写"), QString(), S(u"[LEFT]{4}[编号]"))};
    // The second brace names the date field. While 签订日期 is empty, the number uses the fixed today
    // and gives HT20240315001.
    b.engine.ReadyCalculatedValues();
    EXPECT_EQ(b.value(u"编号"), QStringLiteral("HT20240315001"));
    // A new date starts that day's series at 001. An unreadable date fails and leaves the previous
    // number in place.
    EXPECT_TRUE(b.type(u"签订日期", S(u"2024年4月2日")));
    EXPECT_EQ(b.value(u"编号"), QStringLiteral("HT20240402001"));
    EXPECT_FALSE(b.type(u"签订日期", S(u"下周")));
    EXPECT_EQ(b.value(u"编号"), QStringLiteral("HT20240402001"));
    ASSERT_EQ(b.host.errors.size(), 1);

    // Once saved, a changed date no longer renumbers.
    b.host.errors.clear();
    b.form.SelID = 9;
    EXPECT_TRUE(b.type(u"签订日期", QStringLiteral("2024-05-01")));
    EXPECT_EQ(b.value(u"编号"), QStringLiteral("HT20240402001"));
}

TEST_P(FormulaEngineOn, BadBillPatternIsReportedWithItsFormula) {
    Bench b(GetParam());
    b.form.SelID = -1;
    b.form.rows = {
        Field(S(u"编号"), QString(), S(u"[GETBILLID]{C[YYYY][III}"), QString(), QStringLiteral("Data1")),
        Field(S(u"编号2"), QString(), S(u"[GETBILLID]{D[II]}"), QString(), QStringLiteral("Data2"))};
    // The first pattern has an unclosed counter. ReadyBillID reports it with the pattern and
    // returns false, but it still gives 编号2 its two-digit number D01.
    EXPECT_FALSE(b.engine.ReadyBillID(kToday));
    ASSERT_EQ(b.host.errors.size(), 1);
    EXPECT_TRUE(b.host.errors[0].contains(S(u"C[YYYY][III"))) << b.host.errors[0].toStdString();
    EXPECT_EQ(b.value(u"编号2"), QStringLiteral("D01")); // the other field is still numbered
}

TEST_P(FormulaEngineOn, LoadedRecordIsRecalculatedTopToBottom) {
    Session_ session;
    Bench b(GetParam());
    b.store.addField(kCat, S(u"金额"), 1, QString(), QStringLiteral("0.00"), QStringLiteral("100"));
    b.store.addField(kCat, S(u"大写"), 0, S(u"[MONEY_STOB_Z][金额]"));
    b.store.addField(kCat, S(u"编号"), 0, S(u"[GETBILLID]{B[IIII]}"));
    b.store.addField(kCat, S(u"链接"), 0, S(u"[KEYLINK]{0002:金额}{金额=金额;}"), QString(), S(u"原样"));
    b.form.SelID = -1;
    // ReadyDataFD builds the form's rows from the fields just added to the store. The test stops
    // here if that fails.
    ASSERT_TRUE(b.form.ReadyDataFD(*b.store.dm));
    // 金额 yields 100 before 大写 reads it, giving 壹佰元整. 编号 is the first number of its series, B0001,
    // and the KEYLINK field keeps its stored text.
    b.engine.ReadyCalculatedValues();
    EXPECT_EQ(b.value(u"大写"), S(u"壹佰元整"));
    EXPECT_EQ(b.value(u"编号"), QStringLiteral("B0001"));
    EXPECT_EQ(b.value(u"链接"), S(u"原样")); // link settings are not formulas to evaluate
    EXPECT_TRUE(b.host.errors.isEmpty()) << b.host.errors.join(u'|').toStdString();
}

TEST_P(FormulaEngineOn, GetCalcStrReplacesEachReferenceOnce) {
    Bench b(GetParam());
    // A holds 1,234, B is empty, and C holds the text [A] with a date format.
    b.form.rows = {Field(S(u"A"), QStringLiteral("1,234")), Field(S(u"B"), QString()),
                   Field(S(u"C"), S(u"[A]"), QString(), S(u"yyyy年MM月dd日"))};
    const struct {
        const char16_t* text;
        bool emptyIsZero;
        const char16_t* expected;
    } cases[] = {
        {u"[A]+[B]", true, u"1234+0"},  {u"[A]+[B]", false, u"1234+"},
        {u"[[A]]", false, u"[1234]"},   // the innermost brackets name the field
        {u"[C]&[A", false, u"[A]&[A"},  // a value is not searched again; an open "[" stays
        {u"[无此字段]x", false, u"0x"}, // a missing field reads as 0
        {u"a,b,[A]", false, u"ab1234"}, // every "," goes
    };
    // With emptyIsZero an empty field becomes 0, otherwise nothing. The comma inside 1,234 is
    // dropped as well, just like every other comma in the text.
    for (const auto& c : cases)
        EXPECT_EQ(b.engine.GetCalcStr(S(c.text), c.emptyIsZero), S(c.expected)) << S(c.text).toStdString();
    // GetValue also sets ActFormat to the format of the field it read, which the last check
    // observes.
    b.engine.GetValue(S(u"C"), false);
    EXPECT_EQ(b.engine.ActFormat, S(u"yyyy年MM月dd日"));
}

TEST_P(FormulaEngineOn, ShippedRegionTableNamesTheRegion) {
    Store store(GetParam());
    RecordForm form;
    RecordingHost host;
    // The engine takes its region table from ShippedDbDir() rather than from the store's
    // directory.
    FormulaEngine engine(form, *store.dm, host, ShippedDbDir());
    form.rows = {Field(S(u"证号"), QString()), Field(S(u"地区"), QString(), S(u"[AREAFROMID][证号]"))};
    form.setValue(S(u"证号"), S(u"44030419900307123X"));
    EXPECT_TRUE(engine.CheckAutoCalc(S(u"证号"), S(u"44030419900307123X")));
    EXPECT_EQ(form.value(S(u"地区")), S(u"广东省深圳市福田区"));
}

namespace {
// A bench whose form has a goods list (table 1: 品名, 金额) with the given amounts.
void giveGoods(Bench& b, const QStringList& amounts) {
    DetailTable goods;
    // Formulas name the table by its number 1, while form.details is keyed by its id 7.
    goods.id = 7;
    goods.number = 1;
    goods.name = S(u"货物清单");
    for (const QString& name : {S(u"品名"), S(u"金额")}) {
        DetailColumn c;
        c.name = name;
        c.type = name == S(u"金额") ? DetailColumnType::Number : DetailColumnType::Text;
        goods.columns << c;
    }
    b.form.detailTables = {goods};
    QList<DetailLine> lines;
    for (const QString& a : amounts)
        lines << DetailLine{S(u"货"), a};
    b.form.details.clear();
    // With no amounts, the table has no entry in details at all, and the empty case expects 0.00.
    if (!lines.isEmpty())
        b.form.details.insert(goods.id, lines);
}
} // namespace

TEST_P(FormulaEngineOn, DetailSumIsExactInTheFieldsFormat) {
    const struct {
        const char16_t* formula;
        const char16_t* format;
        QStringList amounts;
        const char16_t* expected; // the value, or the reason of the error
        bool error;
    } cases[] = {
        {u"[SUMDETAIL]{1:金额}", u"", {S(u"0.1"), S(u"0.1"), S(u"0.1")}, u"0.30", false},
        {u"[SUMDETAIL]{ 1 : 金额 }", u"", {S(u"1,000.25"), S(u"-0.25")}, u"1000.00", false},
        {u"[SUMDETAIL]{1:金额}", u"99999999999.99", {S(u"1.005"), QString()}, u"1.01", false},
        {u"[SUMDETAIL]{1:金额}", u"99999", {S(u"2.5"), S(u"1")}, u"4", false},
        {u"[SUMDETAIL]{1:金额}", u"###,###0", {S(u"1234567")}, u"1,234,567", false},
        {u"[SUMDETAIL]{1:金额}", u"", {S(u"-0.001")}, u"0.00", false}, // no "-0.00"
        {u"[SUMDETAIL]{1:金额}", u"", {S(u"-1.5")}, u"-1.50", false},
        {u"[SUMDETAIL]{1:金额}", u"", {}, u"0.00", false},
        {u"[SUMDETAIL]{2:金额}", u"", {S(u"1")}, u"明细表 2 不存在", true},
        {u"[SUMDETAIL]{1:重量}", u"", {S(u"1")}, u"明细表“货物清单”没有列“重量”", true},
        {u"[SUMDETAIL]{金额}", u"", {S(u"1")}, u"明细合计公式应为", true},
        {u"[SUMDETAIL]{1:金额}", u"", {S(u"1"), S(u"abc")}, u"abc", true},
    };
    for (const auto& c : cases) {
        Bench b(GetParam());
        // Sums are exact decimals rounded to the field's format. 1.005 becomes 1.01 under
        // 99999999999.99, 2.5 + 1 = 3.5 becomes 4 under 99999, an empty format gives two decimals,
        // and -0.001 becomes 0.00 with no sign.
        b.form.rows = {Field(S(u"合计"), S(u"旧"), S(c.formula), S(c.format))};
        giveGoods(b, c.amounts);
        // When a sum fails, RecalculateDetailSums returns false. The field keeps 旧, and the
        // message ends with the field's formula.
        const bool ok = b.engine.RecalculateDetailSums();
        const std::string what = S(c.formula).toStdString() + " " + c.amounts.join(u'|').toStdString();
        EXPECT_EQ(ok, !c.error) << what;
        if (c.error) {
            EXPECT_EQ(b.value(u"合计"), S(u"旧")) << what;
            ASSERT_EQ(b.host.errors.size(), 1) << what;
            EXPECT_TRUE(b.host.errors[0].startsWith(kErrorHead)) << what;
            EXPECT_TRUE(b.host.errors[0].contains(S(c.expected))) << what;
            EXPECT_TRUE(b.host.errors[0].endsWith(S(u"\r原公式：") + S(c.formula))) << what;
        } else {
            EXPECT_EQ(b.value(u"合计"), S(c.expected)) << what;
            EXPECT_TRUE(b.host.errors.isEmpty()) << what;
        }
    }
}

TEST_P(FormulaEngineOn, ChangedLinesCascadeToTheCapitalAmount) {
    Session_ session;
    Bench b(GetParam());
    b.form.rows = {Field(S(u"合计"), QString(), S(u"[SUMDETAIL]{1:金额}"), S(u"99999999999.99")),
                   Field(S(u"合计大写"), QString(), S(u"[MONEY_STOB][合计]")),
                   Field(S(u"含税"), QString(), S(u"[合计]*1.1"), S(u"0.00"))};
    giveGoods(b, {S(u"1000"), S(u"234.5")});
    // 1000 + 234.5 = 1234.50. The capital form follows from it, and 含税 = 1234.50 × 1.1 = 1357.95.
    b.engine.ReadyCalculatedValues(); // as after loading
    EXPECT_EQ(b.value(u"合计"), S(u"1234.50"));
    EXPECT_EQ(b.value(u"合计大写"), S(u"壹仟贰佰叁拾肆元伍角"));
    EXPECT_EQ(b.value(u"含税"), S(u"1357.95"));

    // The lines are replaced and changedRows is cleared, so the checks below see only the rows
    // that the new sum touches.
    giveGoods(b, {S(u"20000")});
    b.host.changedRows.clear();
    // The new total of 20000.00 cascades to 贰万元 and to 22000.00, and both the sum row and the
    // capital row are reported as changed.
    EXPECT_TRUE(b.engine.RecalculateDetailSums());
    EXPECT_EQ(b.value(u"合计"), S(u"20000.00"));
    EXPECT_EQ(b.value(u"合计大写"), S(u"贰万元"));
    EXPECT_EQ(b.value(u"含税"), S(u"22000.00"));
    EXPECT_TRUE(b.host.changedRows.contains(0));
    EXPECT_TRUE(b.host.changedRows.contains(1));
    EXPECT_TRUE(b.host.errors.isEmpty()) << b.host.errors.join(u'|').toStdString();
}
