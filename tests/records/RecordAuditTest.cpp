/*
 * Tests RecordAudit, which reads the stored records of a category, recomputes their formula
 * fields, reruns their field checks and reports each difference as a finding. Fields and records
 * are set up through the Store fixture and then changed with direct SQL, so the audit sees values
 * the editor never wrote. Run returns an AuditResult holding findings, counts and report text;
 * SaveRecomputed takes that result and writes the recomputable values back, and a later Run shows
 * what is left.
 */
#include "RecordsFixture.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "records/RecordAudit.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// A contract with amounts in words (one of them over an arithmetic result), a Chinese date, a
// value from an identity number, a checked credit code, a text join and an age; the columns are
// Data1 … Data14 in this order.
void defineContract(Store& store) {
    store.addField(kCat, S(u"客户"), 0);
    store.addField(kCat, S(u"金额"), 1, QString(), QStringLiteral("99999999999.99"));
    store.addField(kCat, S(u"金额大写"), 0, S(u"[MONEY_STOB_Z][金额]"));
    store.addField(kCat, S(u"单价"), 1, QString(), QStringLiteral("99999999999.99"));
    store.addField(kCat, S(u"数量"), 1);
    // 总价 multiplies the stored 单价 and 数量, and 总价大写 is computed from 总价, so a change to either
    // source flows through two fields.
    store.addField(kCat, S(u"总价"), 1, S(u"[单价]*[数量]"), QStringLiteral("99999999999.99"));
    store.addField(kCat, S(u"总价大写"), 0, S(u"[MONEY_STOB][总价]"));
    store.addField(kCat, S(u"签约日期"), 2, QString(), QStringLiteral("yyyy-MM-dd"));
    store.addField(kCat, S(u"日期大写"), 0, S(u"[DATE_STOB][签约日期]"));
    store.addField(kCat, S(u"身份证号"), 0);
    store.addField(kCat, S(u"性别"), 0, S(u"[SEXFROMID][身份证号]"));
    store.addField(kCat, S(u"信用代码"), 0);
    store.addField(kCat, S(u"全称"), 0, S(u"[客户]&[信用代码]"));
    store.addField(kCat, S(u"年龄"), 0, S(u"[AGEFROMID][身份证号]"));
    // Check kinds are set by updating the TDataPara rows by PropertyName once the fields exist.
    store.dm->db().exec(QStringLiteral("Update TDataPara set CheckKind=? where PropertyName=?"),
                        {int(kCheckIdCard), S(u"身份证号")});
    store.dm->db().exec(QStringLiteral("Update TDataPara set CheckKind=? where PropertyName=?"),
                        {int(kCheckCreditCode), S(u"信用代码")});
}

// A record whose computed values are all what the editor would store (the join and the age
// hold values the audit does not compare).
qint64 addGoodRecord(Store& store, const QString& customer, int lockStu = 0) {
    // The values agree in pairs: 12000.00 has the words 壹万贰仟元整, 2.50 times 4 is 10.00 with the
    // words 壹拾元, and 2024-03-05 reads 二○二四年三月五日.
    const QStringList values{customer,
                             QStringLiteral("12000.00"),
                             S(u"壹万贰仟元整"),
                             QStringLiteral("2.50"),
                             QStringLiteral("4"),
                             QStringLiteral("10.00"),
                             S(u"壹拾元"),
                             QStringLiteral("2024-03-05"),
                             S(u"二○二四年三月五日"),
                             QStringLiteral("11010519491231002X"),
                             S(u"女"),
                             QStringLiteral("91440300MA5F00001A"),
                             S(u"任意文字"),
                             QStringLiteral("12")};
    QList<QPair<QString, QString>> columns;
    for (int i = 0; i < values.size(); ++i)
        columns.append({QStringLiteral("Data%1").arg(i + 1), values[i]});
    // lockStu 1 gives the locked case, which the audit reports but never changes.
    return store.addRecord(kCat, columns, lockStu);
}

void setColumn(Store& store, qint64 id, const QString& column, const QString& value) {
    // The column name goes into the SQL text while the value and ID are bound, so a value changes
    // without passing through RecordAudit.
    store.dm->db().exec(QStringLiteral("Update TContractMain set %1=? where ID=?").arg(column), {value, id});
}
} // namespace

namespace {
class RecordAuditOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(RecordAuditOn);
} // namespace

TEST_P(RecordAuditOn, RecordsAsTheEditorStoresThemAreClean) {
    Store store(GetParam());
    defineContract(store);
    const qint64 a = addGoodRecord(store, S(u"甲公司"));
    const qint64 b = addGoodRecord(store, S(u"乙公司"));
    // An empty date: its Chinese form is the day it was computed, not something to compare.
    setColumn(store, b, QStringLiteral("Data8"), QString());
    setColumn(store, b, QStringLiteral("Data9"), S(u"二○二三年一月一日"));
    const AuditResult result = RecordAudit(*store.dm, store.dir).Run(kCat, {a, b});
    EXPECT_EQ(result.records, 2);
    EXPECT_TRUE(result.clean()) << result.Report().toStdString();
    EXPECT_TRUE(result.formulaErrors.isEmpty());
}

TEST_P(RecordAuditOn, CapitalAmountEditedInTheDatabaseIsFoundAndRecomputed) {
    Store store(GetParam());
    defineContract(store);
    const qint64 good = addGoodRecord(store, S(u"甲公司"));
    const qint64 edited = addGoodRecord(store, S(u"乙公司"));
    const qint64 locked = addGoodRecord(store, S(u"丙公司"), 1);
    setColumn(store, edited, QStringLiteral("Data3"), S(u"壹万元整"));
    // A source changed behind the program's back: the product and its words follow it.
    setColumn(store, edited, QStringLiteral("Data5"), QStringLiteral("8"));
    setColumn(store, locked, QStringLiteral("Data3"), S(u"壹万元整"));

    RecordAudit audit(*store.dm, store.dir);
    const AuditResult result = audit.Run(kCat, {good, edited, locked});
    // Findings run by record in the order asked and by field within a record: edited's 金额大写, 总价
    // and 总价大写, then locked's 金额大写.
    ASSERT_EQ(result.findings.size(), 4) << result.Report().toStdString();
    EXPECT_EQ(result.findings[0].Text(), S(u"金额大写：存储为「壹万元整」，按金额应为「壹万贰仟元整」"));
    EXPECT_EQ(result.findings[0].RecordLabel, S(u"记录 ID %1（乙公司）").arg(edited));
    // With 数量 now 8, 总价 should be 2.50 × 8 = 20.00, although the column still holds 10.00.
    EXPECT_EQ(result.findings[1].Text(), S(u"总价：存储为「10.00」，按单价、数量应为「20.00」"));
    // The expected words follow the recomputed 20.00, not the stored 10.00, so a formula that
    // reads another computed field sees the value recomputed in the same pass.
    EXPECT_EQ(result.findings[2].Text(), S(u"总价大写：存储为「壹拾元」，按总价应为「贰拾元」"));
    EXPECT_TRUE(result.findings[3].Locked);
    EXPECT_EQ(result.differences(), 4);
    // All four are differences, but the locked one cannot be recomputed, which leaves three.
    EXPECT_EQ(result.recomputable(), 3);
    EXPECT_EQ(result.Summary(), S(u"已检查 3 条记录：计算值不一致 4 处，校验未通过 0 处"));
    EXPECT_TRUE(result.Report().endsWith(
        S(u"金额大写：存储为「壹万元整」，按金额应为「壹万贰仟元整」（已审核锁定，不作修改）")))
        << result.Report().toStdString();

    // SaveRecomputed counts records written, not values: edited's three columns make one.
    EXPECT_EQ(audit.SaveRecomputed(kCat, result), 1);
    EXPECT_EQ(store.column(edited, QStringLiteral("Data3")), S(u"壹万贰仟元整"));
    EXPECT_EQ(store.column(edited, QStringLiteral("Data6")), QStringLiteral("20.00"));
    EXPECT_EQ(store.column(edited, QStringLiteral("Data7")), S(u"贰拾元"));
    EXPECT_EQ(store.column(locked, QStringLiteral("Data3")), S(u"壹万元整"))
        << "a locked contract is never changed";
    const AuditResult after = audit.Run(kCat, {good, edited, locked});
    ASSERT_EQ(after.findings.size(), 1);
    // After saving, only the locked record's finding is left.
    EXPECT_EQ(after.findings[0].RecordID, locked);
}

TEST_P(RecordAuditOn, FailingChecksAreListedAlsoForChecksChosenLater) {
    Store store(GetParam());
    defineContract(store);
    const qint64 id = addGoodRecord(store, S(u"甲公司"));
    // Data12 holds the credit code with its last character altered.
    setColumn(store, id, QStringLiteral("Data12"), QStringLiteral("91440300MA5F00001B"));
    // A check given to a field after its values were stored bites like any other.
    store.dm->db().exec(QStringLiteral("Update TDataPara set CheckKind=? where PropertyName=?"),
                        {int(kCheckMobile), S(u"客户")});
    // A check left on a field that is no longer text does not.
    store.dm->db().exec(QStringLiteral("Update TDataPara set CheckKind=? where PropertyName=?"),
                        {int(kCheckPostcode), S(u"金额")});
    const AuditResult result = RecordAudit(*store.dm, store.dir).Run(kCat, {id});
    ASSERT_EQ(result.findings.size(), 2) << result.Report().toStdString();
    // Check findings follow field order, 客户 before 信用代码, and the postcode check on 金额 produces
    // none.
    EXPECT_EQ(result.findings[0].Text(), S(u"客户「甲公司」：手机号码只能由数字组成"));
    EXPECT_EQ(result.findings[1].Text(), S(u"信用代码「91440300MA5F00001B」：统一社会信用代码校验位不符"));
    EXPECT_EQ(result.checkFailures(), 2);
    // Check failures are reported but are not recomputable.
    EXPECT_EQ(result.recomputable(), 0);
}

TEST_P(RecordAuditOn, OnlyTheCategorysRecordsAreReadEachOnceInTheOrderAsked) {
    Store store(GetParam());
    defineContract(store);
    const qint64 first = addGoodRecord(store, S(u"甲公司"));
    const qint64 second = addGoodRecord(store, S(u"乙公司"));
    setColumn(store, first, QStringLiteral("Data3"), S(u"壹元整"));
    setColumn(store, second, QStringLiteral("Data3"), S(u"贰元整"));
    const qint64 other = store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Data3"), S(u"叁元整")}});
    // The IDs come out of order, with a repeat, a record of category 0002 and an ID that has no
    // record; only second and first are read, each once.
    const AuditResult result =
        RecordAudit(*store.dm, store.dir).Run(kCat, {second, other, first, second, 9999});
    EXPECT_EQ(result.records, 2);
    ASSERT_EQ(result.findings.size(), 2);
    EXPECT_EQ(result.findings[0].RecordID, second);
    // Findings keep the order in which records first appear in the list asked, not ID order.
    EXPECT_EQ(result.findings[1].RecordID, first);
}

// A total over a goods list and its capital amount are recomputed from the stored lines.
TEST_P(RecordAuditOn, DetailSumsFollowTheStoredLines) {
    Store store(GetParam());
    store.addField(kCat, S(u"客户"), 0);
    // 合计 sums the 金额 column of the record's detail lines, and 合计大写 gives the words for that sum.
    store.addField(kCat, S(u"合计"), 1, S(u"[SUMDETAIL]{1:金额}"), QStringLiteral("99999999999.99"));
    store.addField(kCat, S(u"合计大写"), 0, S(u"[MONEY_STOB][合计]"));
    DetailStore details(store.dm->db());
    const qint64 tableId = details.AddTable(kCat, S(u"货物清单"));
    DetailColumn amount;
    amount.name = S(u"金额");
    amount.type = DetailColumnType::Number;
    details.AddColumn(tableId, amount);
    const DetailTable goods = details.Tables(kCat).first();

    const auto add = [&](const QString& customer, const QString& total, const QString& words,
                         const QStringList& amounts) {
        const qint64 id = store.addRecord(kCat, {{QStringLiteral("Data1"), customer},
                                                 {QStringLiteral("Data2"), total},
                                                 {QStringLiteral("Data3"), words}});
        QList<DetailLine> lines;
        // Each line holds one value, for the table's only column.
        for (const QString& a : amounts)
            lines << DetailLine{a};
        details.WriteLines(id, goods, lines);
        return id;
    };
    const qint64 good = add(S(u"甲"), QStringLiteral("30.00"), S(u"叁拾元"), {S(u"10"), S(u"20")});
    const qint64 none = add(S(u"乙"), QStringLiteral("0.00"), S(u"零元"), {});
    // A line added behind the program's back.
    const qint64 stale = add(S(u"丙"), QStringLiteral("100.00"), S(u"壹佰元"), {S(u"100"), S(u"50")});

    RecordAudit audit(*store.dm, store.dir);
    // Only stale differs: good's 10 + 20 = 30.00 matches, none has no lines and 0.00, and stale's
    // 100 + 50 = 150.00 against the stored 100.00 flags both the total and its words.
    const AuditResult result = audit.Run(kCat, {good, none, stale});
    EXPECT_TRUE(result.formulaErrors.isEmpty()) << result.formulaErrors.join(u'|').toStdString();
    ASSERT_EQ(result.findings.size(), 2) << result.Report().toStdString();
    EXPECT_EQ(result.findings[0].RecordID, stale);
    EXPECT_EQ(result.findings[0].Text(), S(u"合计：存储为「100.00」，按明细表“货物清单”应为「150.00」"));
    EXPECT_EQ(result.findings[1].Text(), S(u"合计大写：存储为「壹佰元」，按合计应为「壹佰伍拾元」"));

    // One record is saved, after which every record, stale included, audits clean.
    EXPECT_EQ(audit.SaveRecomputed(kCat, result), 1);
    EXPECT_EQ(store.column(stale, QStringLiteral("Data2")), QStringLiteral("150.00"));
    EXPECT_TRUE(audit.Run(kCat, {good, none, stale}).clean());
}
