// Importing sheet rows as records: values as the sheet shows them, dates and numbers as the
// record editor writes them, duplicate keys, locked records, required fields, complete new
// records, all or nothing.
#include "import/ExcelImport.h"
#include "WorkbookFixture.h"
#include "common/Namespaces.h"
#include "import/ImportError.h"
#include "import/TXLSXReader.h"
#include "storage/DetailTables.h"
#include "support/DataPageFixture.h"
#include "support/EngineFixture.h"
#include "support/TestText.h"

#include <QDate>

#include <gtest/gtest.h>

#include <list>

using namespace tess::all;

namespace {
using Spec = DataPageStore::FieldSpec;
// The category code of the test records. value() repeats the same code literally in its SQL, so
// the two must change together.
const QString kCat = QStringLiteral("0001");

// Parameterised over StoreKind, so every test runs once per storage engine. Each run gets its own
// store, built in SetUp with one category and six fields.
class ExcelImportTest : public ::testing::TestWithParam<StoreKind> {
protected:
    // The amount field has a two-decimal mask, the date field a Chinese date pattern, two fields
    // are filled by formulas (capitals of the amount and a bill number template), and the region
    // field gets a default. That default is written into TDataPara directly, so it must come after
    // the field is added.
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
    // Readers are kept in a std::list so the returned worksheet reference stays valid when later
    // sheets are loaded. EXPECT_TRUE is used because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    const TXLSXWorksheet& sheetOf(const Workbook& wb) {
        readers.emplace_back();
        EXPECT_TRUE(readers.back().LoadFromBytes(wb.bytes()));
        return *readers.back().GetSheet(0);
    }
    // Reads one column of the record whose Data1 equals the key. The column name is concatenated
    // into the statement, while the key is bound as a parameter.
    QString value(const QString& where, const QString& column) {
        return store.dm->db().scalar(
            QStringLiteral("Select ") + column +
                QStringLiteral(" from TContractMain where MainTypeCode='0001' and Data1=?"),
            {where});
    }

    DataPageStore store{ServerStoreFor(GetParam())};
    std::list<TXLSXReader> readers;
};
// Instantiates every TEST_P of the suite for both storage engines.
TESS_ON_BOTH_ENGINES(ExcelImportTest);
} // namespace

TEST_P(ExcelImportTest, ValuesAreStoredAsTheSheetHoldsThemAndNewRecordsAreComplete) {
    ExcelImport import(*store.dm, store.dir, kCat);
    const TXLSXWorksheet& s =
        sheet({{QStringLiteral("Client Name"), S(u"金额"), S(u"签订日期"), QStringLiteral("note")},
               {S(u" 上海 浦东/10:30 "), QStringLiteral("1200"), QStringLiteral("45000")},
               {S(u"乙"), QStringLiteral("99"), QStringLiteral("2023/3/15")}});
    // Headers match field names even with spaces inside, as "Client Name" shows. The list holds
    // one 1-based sheet column per field in field order, with 0 for unmapped fields, so the "note"
    // column is ignored.
    const QList<int> columns = import.AutoMapping(s);
    EXPECT_EQ(columns, (QList<int>{1, 2, 3, 0, 0, 0}));
    // Empty options mean no key field, so every data row is added.
    const ExcelImport::Summary summary = import.Run(s, columns, {});
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(
        ExcelImport::SummaryText(summary),
        S(u"导入完成：新增 2 条，更新 0 条，跳过 0 条（重复 0，锁定 0，空关键字 0），日期未能识别 0 处"));

    // Cell text is trimmed at the ends, but inner spaces and the slash stay.
    const QString first = S(u"上海 浦东/10:30");
    EXPECT_EQ(value(first, QStringLiteral("Data2")), QStringLiteral("1200.00"));
    // The serial 45000 in the first row and the text 2023/3/15 in the second both end as the same
    // value, written in the field's pattern.
    EXPECT_EQ(value(first, QStringLiteral("Data3")), S(u"2023年03月15日"));
    // The capitals field is computed from the stored amount, and the region field, which has no
    // sheet column, takes its default.
    EXPECT_EQ(value(first, QStringLiteral("Data4")), S(u"壹仟贰佰元"));
    EXPECT_EQ(value(first, QStringLiteral("Data6")), S(u"上海"));
    EXPECT_EQ(value(S(u"乙"), QStringLiteral("Data3")), S(u"2023年03月15日"));
    // Bill numbers of one import follow each other.
    EXPECT_EQ(value(first, QStringLiteral("Data5")), QStringLiteral("HT0001"));
    EXPECT_EQ(value(S(u"乙"), QStringLiteral("Data5")), QStringLiteral("HT0002"));
}

TEST_P(ExcelImportTest, DatesAndNumbersAreReadOrKeptAndCounted) {
    ExcelImport import(*store.dm, store.dir, kCat);
    // Fields() follows field order, so index 1 is the amount and index 2 the date.
    const RecordField& amount = import.Fields()[1];
    const RecordField& date = import.Fields()[2];
    struct Case {
        const RecordField* field;
        const char16_t* cell;
        const char16_t* stored;
    };
    ExcelImport::Summary summary;
    // A time part or a day fraction is dropped from dates. Text that reads as neither a date nor a
    // number is stored as written and counted, while an empty cell stays empty and is not counted.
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

TEST_P(ExcelImportTest, KeysSkipOrUpdateAndLockedRecordsStayUnchanged) {
    // The trailing 1 in addRecord creates the record locked, as the locked counts below show.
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
    // The three duplicates are the existing key, the locked key (not counted as locked when
    // nothing would be overwritten) and the second row of the new key.
    EXPECT_EQ(a.added, 1);
    EXPECT_EQ(a.duplicates, 3);
    EXPECT_EQ(a.emptyKeys, 1);
    EXPECT_EQ(store.column(kept, QStringLiteral("Data2")), QStringLiteral("1.00"));
    EXPECT_EQ(value(S(u"新"), QStringLiteral("Data2")), QStringLiteral("8.00"));

    // Overwriting updates in place (the last row of a key wins); locked records are never changed.
    ExcelImport::Summary b = import.Run(s, columns, {QStringLiteral("ClientName"), true});
    EXPECT_EQ(b.added, 0);
    // Three updates: the existing record and both rows of the key added in the first run, each
    // updating in place. In the summary text, the skipped count is locked plus empty keys.
    EXPECT_EQ(b.updated, 3);
    EXPECT_EQ(b.locked, 1);
    EXPECT_EQ(store.column(kept, QStringLiteral("Data2")), QStringLiteral("2.00"));
    // The update recomputes the capitals field from the new amount.
    EXPECT_EQ(store.column(kept, QStringLiteral("Data4")), S(u"贰元"));
    EXPECT_EQ(store.column(locked, QStringLiteral("Data2")), QStringLiteral("5.00"));
    EXPECT_EQ(value(S(u"新"), QStringLiteral("Data2")), QStringLiteral("9.00"));
    // Still three records, because the overwriting run adds none.
    EXPECT_EQ(store.recordCount(kCat), 3);
    EXPECT_EQ(
        ExcelImport::SummaryText(b),
        S(u"导入完成：新增 0 条，更新 3 条，跳过 2 条（重复 0，锁定 1，空关键字 1），日期未能识别 0 处"));
}

TEST_P(ExcelImportTest, NothingIsWrittenWhenTheImportCannotComplete) {
    ExcelImport import(*store.dm, store.dir, kCat);
    const TXLSXWorksheet& s =
        sheet({{QStringLiteral("ClientName"), QStringLiteral("x")}, {S(u"甲")}, {S(u"乙")}, {S(u"丙")}});
    // Returns the ImportError message, or an empty string when Run completes.
    auto message = [&](const QList<int>& columns, const ExcelImport::Options& options,
                       const ExcelImport::Progress& progress) {
        try {
            import.Run(s, columns, options, progress);
        } catch (const ImportError& e) {
            return e.message();
        }
        return QString();
    };
    // An all-zero mapping is refused before any row is read.
    EXPECT_EQ(message({0, 0, 0, 0, 0, 0}, {}, {}), S(u"没有任何指标对应到Excel列，未导入任何数据。"));
    // The key field named in the options has no mapped column, because the sheet has no amount
    // header.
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

TEST_P(ExcelImportTest, TextFieldsTakeWhatTheSheetShowsAndOtherFieldsTheValue) {
    // The day count from the 1904 epoch, which is the serial a 1904-system workbook stores for
    // that day.
    const double day2008 = double(QDate(1904, 1, 1).daysTo(QDate(2008, 3, 15)));
    Workbook wb = Workbook::OfTexts({{QStringLiteral("ClientName"), S(u"金额"), S(u"签订日期"), S(u"地区")}});
    wb.workbookPr = QStringLiteral("date1904=\"1\"");
    // Style indexes 1 to 3 use the built-in number formats 14 (short date), 10 (percent with two
    // decimals) and 4 (#,##0.00); index 0 is General.
    wb.styles = QStringLiteral("<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"10\"/>"
                               "<xf numFmtId=\"4\"/></cellXfs>");
    // Row 2: a float with binary noise for the amount, a styled date serial and a styled percent
    // for the region. Row 3: a boolean key, a styled number, an unstyled eight-digit date and an
    // eighteen-digit number. Row 4: a styled date serial in the text field.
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
    // The region header maps to sheet column D, the fourth.
    EXPECT_EQ(columns, (QList<int>{1, 2, 3, 0, 0, 4}));
    const ExcelImport::Summary summary = import.Run(s, columns, {});
    EXPECT_EQ(summary.added, 3);
    EXPECT_EQ(summary.unreadDates, 0);

    // A percentage and a date into a text field as the sheet shows them; a number into a
    // number field at its value, without the float noise; dates in the workbook's own system.
    EXPECT_EQ(value(S(u"甲"), QStringLiteral("Data2")), QStringLiteral("250.47"));
    EXPECT_EQ(value(S(u"甲"), QStringLiteral("Data3")), S(u"2008年03月15日"));
    EXPECT_EQ(value(S(u"甲"), QStringLiteral("Data6")), QStringLiteral("12.50%"));
    // The boolean key cell is stored as the text TRUE, so that row is found by it.
    EXPECT_EQ(value(QStringLiteral("TRUE"), QStringLiteral("Data2")), QStringLiteral("1234.50"));
    EXPECT_EQ(value(QStringLiteral("TRUE"), QStringLiteral("Data3")), S(u"2024年05月06日"));
    // The text field takes the date as format 14 displays it, counted from the 1904 epoch because
    // the workbook declares that system.
    EXPECT_EQ(value(S(u"丙"), QStringLiteral("Data6")),
              QDate(1904, 1, 1).addDays(45000).toString(QStringLiteral("yyyy/M/d")));

    // An identity number typed as a number has lost its last digits: stored, and said.
    EXPECT_EQ(value(QStringLiteral("TRUE"), QStringLiteral("Data6")), QStringLiteral("110101199003071000"));
    // The long number is counted once, and the summary names its row and field.
    EXPECT_EQ(summary.longNumbers, 1);
    const QString text = ExcelImport::SummaryText(summary);
    EXPECT_TRUE(text.contains(S(u"超过15位的数字 1 处"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S(u"第 3 行（地区）"))) << text.toStdString();
}

TEST_P(ExcelImportTest, RowsLeavingARequiredFieldEmptyAreSkippedAndNamed) {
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
    // Row 3 has no amount cell, and row 4 has only a blank, which counts as empty.
    EXPECT_EQ(summary.requiredEmpty, 2);
    EXPECT_EQ(store.recordCount(kCat), 1);
    // The bill-number formula fills the other required field, so the remaining row passes.
    EXPECT_EQ(value(S(u"甲"), QStringLiteral("Data5")), QStringLiteral("HT0001"));
    // With required fields skipped, the summary adds a count and a second line naming each row and
    // field.
    EXPECT_EQ(ExcelImport::SummaryText(summary),
              S(u"导入完成：新增 1 条，更新 0 条，跳过 2 条（重复 0，锁定 0，空关键字 0，必填为空 "
                u"2），日期未能识别 0 "
                u"处\n必填指标为空，未导入：第 3 行（金额）、第 4 行（金额）"));
}

// The sheet brings no detail lines: a record it updates keeps the lines it has.
TEST_P(ExcelImportTest, AnUpdatedRecordKeepsItsDetailLines) {
    DetailStore details(store.dm->db());
    const qint64 tableId = details.AddTable(kCat, S(u"货物清单"));
    DetailColumn name;
    name.name = S(u"品名");
    details.AddColumn(tableId, name);
    const DetailTable goods = details.Tables(kCat).first();
    const qint64 id = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"甲")}});
    const QList<DetailLine> lines{{S(u"钢管")}, {S(u"阀门")}};
    // Two lines are stored for the record before the import.
    details.WriteLines(id, goods, lines);

    const TXLSXWorksheet& s =
        sheet({{QStringLiteral("ClientName"), S(u"金额")}, {S(u"甲"), QStringLiteral("2")}});
    ExcelImport import(*store.dm, store.dir, kCat);
    const ExcelImport::Summary summary =
        import.Run(s, import.AutoMapping(s), {QStringLiteral("ClientName"), true});
    EXPECT_EQ(summary.updated, 1);
    EXPECT_EQ(store.column(id, QStringLiteral("Data2")), QStringLiteral("2.00"));
    // ReadLines returns lines keyed by table id. The workbook has only one sheet, so the table
    // keeps its two lines.
    EXPECT_EQ(details.ReadLines(id, {goods}).value(goods.id), lines);
}

namespace {

// A goods table whose amount is computed per line, and a field totalling it (with its amount in
// capitals), as the record editor keeps them.
class ExcelImportLinesTest : public ExcelImportTest {
protected:
    void SetUp() override {
        ExcelImportTest::SetUp();
        // The total sums the per-line amount column of the goods table, and the next field writes
        // that total in capitals.
        store.addField(kCat, Spec{S(u"合计"), 1, QStringLiteral("Data7"), QStringLiteral("0.00"), 0,
                                  S(u"[SUMDETAIL]{1:金额}")});
        store.addField(
            kCat, Spec{S(u"合计大写"), 0, QStringLiteral("Data8"), QString(), 0, S(u"[MONEY_STOB][合计]")});
        DetailStore details(store.dm->db());
        const qint64 id = details.AddTable(kCat, S(u"货物"));
        details.AddColumn(id, DetailColumn{-1, S(u"品名")});
        details.AddColumn(id, DetailColumn{-1, S(u"数量"), DetailColumnType::Number});
        details.AddColumn(id, DetailColumn{-1, S(u"单价"), DetailColumnType::Number, QStringLiteral("0.00")});
        // The line amount is computed from quantity times price, and the price and amount are kept
        // at two decimals.
        details.AddColumn(id, DetailColumn{-1, S(u"金额"), DetailColumnType::Number, QStringLiteral("0.00"),
                                           S(u"[数量]*[单价]")});
        details.AddColumn(id, DetailColumn{-1, S(u"交货日期"), DetailColumnType::Date, S(u"yyyy年MM月dd日")});
        goods = details.Tables(kCat).first();
    }

    // The records sheet and the goods sheet, read as the import reads a workbook.
    const TXLSXReader& workbook(const QList<QStringList>& records, const QList<QStringList>& lines) {
        readers.emplace_back();
        // The second sheet carries the detail table's name, which is how the import ties its rows
        // to that table.
        EXPECT_TRUE(readers.back().LoadFromBytes(
            Workbook::OfTextSheets({{QStringLiteral("Sheet1"), records}, {S(u"货物"), lines}}).bytes()));
        return readers.back();
    }
    ExcelImport::Summary run(const TXLSXReader& wb, const ExcelImport::Options& options) {
        ExcelImport import(*store.dm, store.dir, kCat);
        const TXLSXWorksheet& s = *wb.GetSheet(0);
        // Uses the Run overload that takes the whole reader, so sheets other than the first can
        // supply detail lines; mapping still comes from the first sheet.
        return import.Run(wb, s, import.AutoMapping(s), options);
    }
    QList<DetailLine> linesOf(qint64 id) {
        return DetailStore(store.dm->db()).ReadLines(id, {goods}).value(goods.id);
    }
    qint64 idOf(const QString& client) {
        return store.dm->db()
            .scalar(QStringLiteral("Select ID from TContractMain where MainTypeCode='0001' and Data1=?"),
                    {client})
            .toLongLong();
    }

    DetailTable goods;
};

const QList<QStringList> kRecords{{QStringLiteral("ClientName"), S(u"金额")},
                                  {S(u"甲"), QStringLiteral("5")},
                                  {S(u"新"), QStringLiteral("6")}};
// Lines are keyed by ClientName. A 序号 header is accepted even though the table has no such column.
// Lines of the locked record's key are included so they can be counted as locked.
const QList<QStringList> kLines{
    {QStringLiteral("ClientName"), S(u"序号"), S(u"品名"), S(u"数量"), S(u"单价"), S(u"交货日期")},
    {S(u"新"), QStringLiteral("1"), S(u"钢管"), QStringLiteral("2"), QStringLiteral("3.5"),
     QStringLiteral("2024-5-6")},
    {S(u"甲"), QStringLiteral("1"), S(u"阀门"), QStringLiteral("1"), QStringLiteral("10")},
    {S(u"新"), QStringLiteral("2"), S(u"法兰"), QStringLiteral("1,000"), QStringLiteral("1")},
    {S(u"锁"), QStringLiteral("1"), S(u"螺栓"), QStringLiteral("1"), QStringLiteral("1")}};

} // namespace

TESS_ON_BOTH_ENGINES(ExcelImportLinesTest);

TEST_P(ExcelImportLinesTest, NewAndUpdatedRecordsTakeTheirLinesInSheetOrderAndTheirSums) {
    const qint64 old = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"甲")}});
    const qint64 locked = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"锁")}}, 1);
    const QList<DetailLine> oldLines{
        {S(u"旧货"), QStringLiteral("1"), QStringLiteral("1.00"), QStringLiteral("1.00"), QString()}};
    // Both the existing record and the locked one start with the same single line.
    DetailStore(store.dm->db()).WriteLines(old, goods, oldLines);
    DetailStore(store.dm->db()).WriteLines(locked, goods, oldLines);
    const TXLSXReader& wb = workbook(kRecords, kLines);

    // Without overwriting: the new record takes its lines, the existing ones keep theirs.
    const ExcelImport::Summary kept = run(wb, {QStringLiteral("ClientName"), false});
    EXPECT_EQ(kept.added, 1);
    // Two lines go to the new record. The existing record's line is kept out because overwriting
    // is off, and the locked record's line is kept out because the record is locked.
    EXPECT_EQ(kept.lines, 2);
    EXPECT_EQ(kept.linesKept, 1);
    EXPECT_EQ(kept.linesLocked, 1);
    EXPECT_EQ(ExcelImport::SummaryText(kept),
              S(u"导入完成：新增 1 条，更新 0 条，跳过 1 条（重复 1，锁定 0，空关键字 0），日期未能识别 0 "
                u"处，导入明细 2 "
                u"行\n明细未导入 2 行（记录已存在且未选择覆盖 1，记录已锁定 1，记录未导入 0）"));
    const qint64 added = idOf(S(u"新"));
    // Price 3.5 becomes 3.50, the amount 7.00 is computed, the date is written in the column's
    // pattern, "1,000" becomes 1000, and a missing date stays empty.
    const QList<DetailLine> newLines{
        {S(u"钢管"), QStringLiteral("2"), QStringLiteral("3.50"), QStringLiteral("7.00"),
         S(u"2024年05月06日")},
        {S(u"法兰"), QStringLiteral("1000"), QStringLiteral("1.00"), QStringLiteral("1000.00"), QString()}};
    EXPECT_EQ(linesOf(added), newLines);
    // The total is 7.00 + 1000.00 = 1007.00, with its capitals beside it.
    EXPECT_EQ(store.column(added, QStringLiteral("Data7")), QStringLiteral("1007.00"));
    EXPECT_EQ(store.column(added, QStringLiteral("Data8")), S(u"壹仟零柒元"));
    EXPECT_EQ(linesOf(old), oldLines);

    // Overwriting: a record's lines of the table are replaced as a whole, never added to; the
    // locked record is left as it was.
    const ExcelImport::Summary replaced = run(wb, {QStringLiteral("ClientName"), true});
    EXPECT_EQ(replaced.updated, 2);
    // Three lines are written: the new record's two again, plus the existing record's one.
    EXPECT_EQ(replaced.lines, 3);
    EXPECT_EQ(replaced.linesLocked, 1);
    // The new record still has exactly its two lines, not four: rewriting replaces them.
    EXPECT_EQ(linesOf(added), newLines);
    EXPECT_EQ(linesOf(old), (QList<DetailLine>{{S(u"阀门"), QStringLiteral("1"), QStringLiteral("10.00"),
                                                QStringLiteral("10.00"), QString()}}));
    // The total is recomputed from the replaced line, 1 × 10.00.
    EXPECT_EQ(store.column(old, QStringLiteral("Data7")), QStringLiteral("10.00"));
    EXPECT_EQ(store.column(old, QStringLiteral("Data8")), S(u"壹拾元"));
    EXPECT_EQ(linesOf(locked), oldLines);
    EXPECT_EQ(store.recordCount(kCat), 3);
}

TEST_P(ExcelImportLinesTest, WithoutAKeyFieldTheLinesAreLeftAsideAndTheSummarySaysWhy) {
    const TXLSXReader& wb = workbook(kRecords, kLines);
    const ExcelImport::Summary summary = run(wb, {});
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(summary.lines, 0);
    EXPECT_TRUE(ExcelImport::SummaryText(summary).endsWith(S(u"\n未选择关键字段，明细表“货物”未导入")))
        << ExcelImport::SummaryText(summary).toStdString();
    EXPECT_TRUE(linesOf(idOf(S(u"新"))).isEmpty());
    ExcelImport import(*store.dm, store.dir, kCat);
    // LineSheets and LineSheetNotes describe, before any run, what will happen to each detail
    // sheet under the given options.
    const auto sheets = import.LineSheets(wb, *wb.GetSheet(0));
    EXPECT_EQ(ExcelImport::LineSheetNotes(sheets, {}), QStringList{S(u"未选择关键字段，明细表“货物”未导入")});
    EXPECT_EQ(ExcelImport::LineSheetNotes(sheets, {QStringLiteral("ClientName"), true}),
              QStringList{S(u"明细表“货物”按关键字段“ClientName”导入")});
}

TEST_P(ExcelImportLinesTest, BadLinesRefuseTheWholeImportNamingSheetRowAndColumn) {
    const qint64 old = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"甲")}});
    const QStringList header{QStringLiteral("ClientName"), S(u"品名"), S(u"数量")};
    struct Case {
        QList<QStringList> lines;
        const char16_t* message;
    };
    const Case cases[] = {
        {{header, {S(u"新"), S(u"钢管"), QStringLiteral("1")}, {S(u"戊"), S(u"阀门"), QStringLiteral("1")}},
         u"导入在工作表“货物”第 3 "
         u"行停止，没有写入任何数据。\n原因：“ClientName”为“戊”的记录既不在本次导入的记录中，"
         u"也不在已有记录中"},
        {{header, {S(u"甲"), S(u"钢管"), QStringLiteral("abc")}},
         u"导入在工作表“货物”第 2 行停止，没有写入任何数据。\n原因：第 2 行“数量”：“abc”不是数值"},
        {{header, {QString(), S(u"钢管"), QStringLiteral("1")}},
         u"导入在工作表“货物”第 2 "
         u"行停止，没有写入任何数据。\n原因：关键字段“ClientName”为空，明细行无法对应到记录"},
        {{{QStringLiteral("ClientName"), S(u"品名"), S(u"品明")}, {S(u"甲"), S(u"钢管"), S(u"钢")}},
         u"工作表“货物”第 1 行 C 列“品明”不是明细表“货物”的列，也不是关键字段“ClientName”，未导入任何数据。"},
        {{{S(u"品名"), S(u"数量")}, {S(u"钢管"), QStringLiteral("1")}},
         u"工作表“货物”第 1 行没有关键字段“ClientName”的列，明细行无法对应到记录，未导入任何数据。"},
    };
    for (const Case& c : cases) {
        const TXLSXReader& wb = workbook(kRecords, c.lines);
        QString message;
        try {
            run(wb, {QStringLiteral("ClientName"), true});
        } catch (const ImportError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, S(c.message));
        // Nothing half-saved: neither the records nor the lines of the sheet before the bad row.
        EXPECT_EQ(store.recordCount(kCat), 1);
        // The amount 5 that the records sheet gives this existing record is not written either.
        EXPECT_EQ(store.column(old, QStringLiteral("Data2")), QString());
        EXPECT_TRUE(linesOf(old).isEmpty());
    }
}
