// Importing sheet rows as records: values as the sheet shows them, dates and numbers as the
// record editor writes them, duplicate keys, locked records, required fields, complete new
// records, all or nothing.
#include "import/ExcelImport.h"
#include "WorkbookFixture.h"
#include "import/ImportError.h"
#include "import/TXLSXReader.h"
#include "storage/DetailTables.h"
#include "support/DataPageFixture.h"

#include <QDate>

#include <gtest/gtest.h>

#include <list>

namespace {
using Spec = DataPageStore::FieldSpec;
QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}
const QString kCat = QStringLiteral("0001");

class ExcelImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.addCategory(kCat, S(u"客户"));
        store.addField(kCat, Spec{QStringLiteral("ClientName"), 0, QStringLiteral("Data1")});
        store.addField(kCat, Spec{S(u"金额"), 1, QStringLiteral("Data2"), QStringLiteral("99999999999.99")});
        store.addField(kCat, Spec{S(u"签订日期"), 2, QStringLiteral("Data3"), S(u"yyyy年MM月dd日")});
        store.addField(kCat,
                       Spec{S(u"大写"), 0, QStringLiteral("Data4"), QString(), 0, S(u"[MONEY_STOB][金额]")});
        store.addField(
            kCat, Spec{S(u"编号"), 0, QStringLiteral("Data5"), QString(), 0, S(u"[GETBILLID]{HT[IIII]}")});
        store.addField(kCat, Spec{S(u"地区"), 0, QStringLiteral("Data6")});
        store.dm->db().exec(QStringLiteral("Update TDataPara set DefaultValue=? where PropertyName=?"),
                            {S(u"上海"), S(u"地区")});
    }

    // Row 1 holds the headers; each further string list one row from column A on, as texts.
    const TXLSXWorksheet& sheet(const QList<QStringList>& rows) { return sheetOf(Workbook::OfTexts(rows)); }
    const TXLSXWorksheet& sheetOf(const Workbook& wb) {
        readers.emplace_back();
        EXPECT_TRUE(readers.back().LoadFromBytes(wb.bytes()));
        return *readers.back().GetSheet(0);
    }
    QString value(const QString& where, const QString& column) {
        return store.dm->db().scalar(
            QStringLiteral("Select ") + column +
                QStringLiteral(" from TContractMain where MainTypeCode='0001' and Data1=?"),
            {where});
    }

    DataPageStore store;
    std::list<TXLSXReader> readers;
};
} // namespace

TEST_F(ExcelImportTest, ValuesAreStoredAsTheSheetHoldsThemAndNewRecordsAreComplete) {
    ExcelImport import(*store.dm, store.dir, kCat);
    const TXLSXWorksheet& s =
        sheet({{QStringLiteral("Client Name"), S(u"金额"), S(u"签订日期"), QStringLiteral("note")},
               {S(u" 上海 浦东/10:30 "), QStringLiteral("1200"), QStringLiteral("45000")},
               {S(u"乙"), QStringLiteral("99"), QStringLiteral("2023/3/15")}});
    const QList<int> columns = import.AutoMapping(s);
    EXPECT_EQ(columns, (QList<int>{1, 2, 3, 0, 0, 0}));
    const ExcelImport::Summary summary = import.Run(s, columns, {});
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(
        ExcelImport::SummaryText(summary),
        S(u"导入完成：新增 2 条，更新 0 条，跳过 0 条（重复 0，锁定 0，空关键字 0），日期未能识别 0 处"));

    const QString first = S(u"上海 浦东/10:30");
    EXPECT_EQ(value(first, QStringLiteral("Data2")), QStringLiteral("1200.00"));
    EXPECT_EQ(value(first, QStringLiteral("Data3")), S(u"2023年03月15日"));
    EXPECT_EQ(value(first, QStringLiteral("Data4")), S(u"壹仟贰佰元"));
    EXPECT_EQ(value(first, QStringLiteral("Data6")), S(u"上海"));
    EXPECT_EQ(value(S(u"乙"), QStringLiteral("Data3")), S(u"2023年03月15日"));
    // Bill numbers of one import follow each other.
    EXPECT_EQ(value(first, QStringLiteral("Data5")), QStringLiteral("HT0001"));
    EXPECT_EQ(value(S(u"乙"), QStringLiteral("Data5")), QStringLiteral("HT0002"));
}

TEST_F(ExcelImportTest, DatesAndNumbersAreReadOrKeptAndCounted) {
    ExcelImport import(*store.dm, store.dir, kCat);
    const RecordField& amount = import.Fields()[1];
    const RecordField& date = import.Fields()[2];
    struct Case {
        const RecordField* field;
        const char16_t* cell;
        const char16_t* stored;
    };
    ExcelImport::Summary summary;
    for (const Case& c :
         {Case{&date, u"45000", u"2023年03月15日"}, Case{&date, u"45000.75", u"2023年03月15日"},
          Case{&date, u"2023-03-15", u"2023年03月15日"}, Case{&date, u"2023.3.15", u"2023年03月15日"},
          Case{&date, u"2023年3月15日", u"2023年03月15日"},
          Case{&date, u"2023-03-15 10:30:00", u"2023年03月15日"}, Case{&date, u"下周一", u"下周一"},
          // Read as the record editor reads a typed date.
          Case{&date, u"20240506", u"2024年05月06日"}, Case{&date, u"2024.5.6", u"2024年05月06日"},
          Case{&date, u"", u""}, Case{&amount, u"1,234.5", u"1234.50"}, Case{&amount, u"-3", u"-3.00"},
          Case{&amount, u"约五千", u"约五千"}})
        EXPECT_EQ(ExcelImport::ConvertValue(*c.field, S(c.cell), summary), S(c.stored))
            << S(c.cell).toStdString();
    EXPECT_EQ(summary.unreadDates, 1);
    EXPECT_EQ(summary.unreadNumbers, 1);
}

TEST_F(ExcelImportTest, KeysSkipOrUpdateAndLockedRecordsStayUnchanged) {
    const qint64 kept = store.addRecord(
        kCat, {{QStringLiteral("Data1"), S(u"甲")}, {QStringLiteral("Data2"), QStringLiteral("1.00")}});
    const qint64 locked = store.addRecord(
        kCat, {{QStringLiteral("Data1"), S(u"锁")}, {QStringLiteral("Data2"), QStringLiteral("5.00")}}, 1);
    const TXLSXWorksheet& s = sheet({{QStringLiteral("ClientName"), S(u"金额")},
                                     {S(u"甲"), QStringLiteral("2")},
                                     {S(u"锁"), QStringLiteral("6")},
                                     {QString(), QStringLiteral("7")},
                                     {S(u"新"), QStringLiteral("8")},
                                     {S(u"新"), QStringLiteral("9")}});
    ExcelImport import(*store.dm, store.dir, kCat);
    const QList<int> columns = import.AutoMapping(s);

    // Without overwriting, existing keys are skipped; a key seen earlier in the sheet too.
    ExcelImport::Summary a = import.Run(s, columns, {QStringLiteral("ClientName"), false});
    EXPECT_EQ(a.added, 1);
    EXPECT_EQ(a.duplicates, 3);
    EXPECT_EQ(a.emptyKeys, 1);
    EXPECT_EQ(store.column(kept, QStringLiteral("Data2")), QStringLiteral("1.00"));
    EXPECT_EQ(value(S(u"新"), QStringLiteral("Data2")), QStringLiteral("8.00"));

    // Overwriting updates in place (the last row of a key wins); locked records are never changed.
    ExcelImport::Summary b = import.Run(s, columns, {QStringLiteral("ClientName"), true});
    EXPECT_EQ(b.added, 0);
    EXPECT_EQ(b.updated, 3);
    EXPECT_EQ(b.locked, 1);
    EXPECT_EQ(store.column(kept, QStringLiteral("Data2")), QStringLiteral("2.00"));
    EXPECT_EQ(store.column(kept, QStringLiteral("Data4")), S(u"贰元"));
    EXPECT_EQ(store.column(locked, QStringLiteral("Data2")), QStringLiteral("5.00"));
    EXPECT_EQ(value(S(u"新"), QStringLiteral("Data2")), QStringLiteral("9.00"));
    EXPECT_EQ(store.recordCount(kCat), 3);
    EXPECT_EQ(
        ExcelImport::SummaryText(b),
        S(u"导入完成：新增 0 条，更新 3 条，跳过 2 条（重复 0，锁定 1，空关键字 1），日期未能识别 0 处"));
}

TEST_F(ExcelImportTest, NothingIsWrittenWhenTheImportCannotComplete) {
    ExcelImport import(*store.dm, store.dir, kCat);
    const TXLSXWorksheet& s =
        sheet({{QStringLiteral("ClientName"), QStringLiteral("x")}, {S(u"甲")}, {S(u"乙")}, {S(u"丙")}});
    auto message = [&](const QList<int>& columns, const ExcelImport::Options& options,
                       const ExcelImport::Progress& progress) {
        try {
            import.Run(s, columns, options, progress);
        } catch (const ImportError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message({0, 0, 0, 0, 0, 0}, {}, {}), S(u"没有任何指标对应到Excel列，未导入任何数据。"));
    EXPECT_EQ(message(import.AutoMapping(s), {S(u"金额"), false}, {}),
              S(u"你指定了重复性判断指标，但该指标没有指定对应的数据列！"));
    // Cancelled after the second row: the rows before it are not kept either.
    const QString cancelled = message(import.AutoMapping(s), {}, [](int done, int) { return done < 2; });
    EXPECT_TRUE(cancelled.contains(S(u"第 3 行"))) << cancelled.toStdString();
    EXPECT_EQ(store.recordCount(kCat), 0);
    // A failing statement (here: a field whose column does not exist) rolls back the same way.
    store.dm->db().exec(
        QStringLiteral("Update TDataPara set DataFieldA='Nope9' where PropertyName='ClientName'"));
    ExcelImport broken(*store.dm, store.dir, kCat);
    EXPECT_THROW(broken.Run(s, broken.AutoMapping(s), {}), ImportError);
    EXPECT_EQ(store.recordCount(kCat), 0);
}

TEST_F(ExcelImportTest, TextFieldsTakeWhatTheSheetShowsAndOtherFieldsTheValue) {
    const double day2008 = double(QDate(1904, 1, 1).daysTo(QDate(2008, 3, 15)));
    Workbook wb = Workbook::OfTexts({{QStringLiteral("ClientName"), S(u"金额"), S(u"签订日期"), S(u"地区")}});
    wb.workbookPr = QStringLiteral("date1904=\"1\"");
    wb.styles = QStringLiteral("<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"10\"/>"
                               "<xf numFmtId=\"4\"/></cellXfs>");
    wb.sheets[0].rows +=
        QStringLiteral("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>甲</t></is></c>"
                       "<c r=\"B2\"><v>250.47239999999999</v></c><c r=\"C2\" s=\"1\"><v>%1</v></c>"
                       "<c r=\"D2\" s=\"2\"><v>0.125</v></c></row>"
                       "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" s=\"3\"><v>1234.5</v></c>"
                       "<c r=\"C3\"><v>20240506</v></c><c r=\"D3\"><v>110101199003071234</v></c></row>"
                       "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>丙</t></is></c>"
                       "<c r=\"D4\" s=\"1\"><v>45000</v></c></row>")
            .arg(day2008);
    ExcelImport import(*store.dm, store.dir, kCat);
    const TXLSXWorksheet& s = sheetOf(wb);
    const QList<int> columns = import.AutoMapping(s);
    EXPECT_EQ(columns, (QList<int>{1, 2, 3, 0, 0, 4}));
    const ExcelImport::Summary summary = import.Run(s, columns, {});
    EXPECT_EQ(summary.added, 3);
    EXPECT_EQ(summary.unreadDates, 0);

    // A percentage and a date into a text field as the sheet shows them; a number into a
    // number field at its value, without the float noise; dates in the workbook's own system.
    EXPECT_EQ(value(S(u"甲"), QStringLiteral("Data2")), QStringLiteral("250.47"));
    EXPECT_EQ(value(S(u"甲"), QStringLiteral("Data3")), S(u"2008年03月15日"));
    EXPECT_EQ(value(S(u"甲"), QStringLiteral("Data6")), QStringLiteral("12.50%"));
    EXPECT_EQ(value(QStringLiteral("TRUE"), QStringLiteral("Data2")), QStringLiteral("1234.50"));
    EXPECT_EQ(value(QStringLiteral("TRUE"), QStringLiteral("Data3")), S(u"2024年05月06日"));
    EXPECT_EQ(value(S(u"丙"), QStringLiteral("Data6")),
              QDate(1904, 1, 1).addDays(45000).toString(QStringLiteral("yyyy/M/d")));

    // An identity number typed as a number has lost its last digits: stored, and said.
    EXPECT_EQ(value(QStringLiteral("TRUE"), QStringLiteral("Data6")), QStringLiteral("110101199003071000"));
    EXPECT_EQ(summary.longNumbers, 1);
    const QString text = ExcelImport::SummaryText(summary);
    EXPECT_TRUE(text.contains(S(u"超过15位的数字 1 处"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S(u"第 3 行（地区）"))) << text.toStdString();
}

TEST_F(ExcelImportTest, RowsLeavingARequiredFieldEmptyAreSkippedAndNamed) {
    // 金额 must be given; 编号 is required too but its formula fills it.
    store.dm->db().exec(QStringLiteral("Update TDataPara set NoNull=1 where PropertyName in (?, ?)"),
                        {S(u"金额"), S(u"编号")});
    ExcelImport import(*store.dm, store.dir, kCat);
    const TXLSXWorksheet& s = sheet({{QStringLiteral("ClientName"), S(u"金额")},
                                     {S(u"甲"), QStringLiteral("5")},
                                     {S(u"乙")},
                                     {S(u"丙"), QStringLiteral(" ")}});
    const ExcelImport::Summary summary = import.Run(s, import.AutoMapping(s), {});
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(summary.requiredEmpty, 2);
    EXPECT_EQ(store.recordCount(kCat), 1);
    EXPECT_EQ(value(S(u"甲"), QStringLiteral("Data5")), QStringLiteral("HT0001"));
    EXPECT_EQ(ExcelImport::SummaryText(summary),
              S(u"导入完成：新增 1 条，更新 0 条，跳过 2 条（重复 0，锁定 0，空关键字 0，必填为空 "
                u"2），日期未能识别 0 "
                u"处\n必填指标为空，未导入：第 3 行（金额）、第 4 行（金额）"));
}

// The sheet brings no detail lines: a record it updates keeps the lines it has.
TEST_F(ExcelImportTest, AnUpdatedRecordKeepsItsDetailLines) {
    DetailStore details(store.dm->db());
    const qint64 tableId = details.AddTable(kCat, S(u"货物清单"));
    DetailColumn name;
    name.name = S(u"品名");
    details.AddColumn(tableId, name);
    const DetailTable goods = details.Tables(kCat).first();
    const qint64 id = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"甲")}});
    const QList<DetailLine> lines{{S(u"钢管")}, {S(u"阀门")}};
    details.WriteLines(id, goods, lines);

    const TXLSXWorksheet& s =
        sheet({{QStringLiteral("ClientName"), S(u"金额")}, {S(u"甲"), QStringLiteral("2")}});
    ExcelImport import(*store.dm, store.dir, kCat);
    const ExcelImport::Summary summary =
        import.Run(s, import.AutoMapping(s), {QStringLiteral("ClientName"), true});
    EXPECT_EQ(summary.updated, 1);
    EXPECT_EQ(store.column(id, QStringLiteral("Data2")), QStringLiteral("2.00"));
    EXPECT_EQ(details.ReadLines(id, {goods}).value(goods.id), lines);
}
