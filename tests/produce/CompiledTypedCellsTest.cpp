// Workbooks whose number and date cells take effect, filled compiled: every record writes what
// the processor writes, number cells, the styles they add and the text cells alike.
#include "SameFill.h"
#include "TemplateGenerator.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/CompiledTemplate.h"
#include "produce/DocumentFiller.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

using namespace tess::all;

namespace {

// Cell styles of every sort a typed cell may have: General (0), text (1), bold (2), a date (3),
// the amount format already (4), a text prefix (5); one custom format is there already.
const QByteArray kStyles = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<styleSheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"0.000\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/></font><font><b/><sz val=\"11\"/></font></fonts>"
    "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" quotePrefix=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>");

// The order is amount, date, count, name; typedRows and fieldKinds follow it by index.
const QStringList kNames = {QStringLiteral(u"金额"), QStringLiteral(u"日期"), QStringLiteral(u"件数"),
                            QStringLiteral(u"名称")};

// The amount is a number with grouping and two decimals, the date has a date format, the count is
// a number with no format and the name is text.
PlaceholderKinds fieldKinds() {
    return {{ph(kNames[0]), {kTypeNumber, QStringLiteral("#,##0.00")}},
            {ph(kNames[1]), {kTypeDate, QStringLiteral(u"yyyy年M月d日")}},
            {ph(kNames[2]), {kTypeNumber, QString()}},
            {ph(kNames[3]), {kTypeText, QString()}}};
}

// Typed placeholders filling whole cells as shared, inline (one run and split over runs) and
// literal strings, with every style, one within text, a formula; a second sheet holds only
// shared-string cells of typed fields, so filling changes it only when a value is a number.
QByteArray typedWorkbook() {
    // Items 0 to 2 and 4 are the lone placeholders of amount, date, count and name; item 3 puts
    // the amount after a text prefix.
    const QStringList shared = {
        SharedStringItem(ph(kNames[0])), SharedStringItem(ph(kNames[1])), SharedStringItem(ph(kNames[2])),
        SharedStringItem(QStringLiteral(u"合计 ") + ph(kNames[0])), SharedStringItem(ph(kNames[3]))};
    // Row 1 covers amount with styles 0 and 4, date with text style 1, count with the prefix style
    // 5 and with s="99", past the six cellXfs, amount inside text, an inline bold count, a str
    // date, an inline amount split over runs with the date style, and the name; row 2 has a
    // formula cell and a bold amount.
    std::vector<FixtureEntry> entries = XlsxEntries(
        &shared,
        {{1,
          {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\" t=\"s\"><v>1</v></c>"
                          "<c r=\"C1\" s=\"4\" t=\"s\"><v>0</v></c><c r=\"D1\" s=\"5\" t=\"s\"><v>2</v></c>"
                          "<c r=\"E1\" s=\"99\" t=\"s\"><v>2</v></c><c r=\"F1\" t=\"s\"><v>3</v></c>"
                          "<c r=\"G1\" s=\"2\" t=\"inlineStr\"><is><t>[&lt;件数&gt;]</t></is></c>"
                          "<c r=\"H1\" t=\"str\"><v>[&lt;日期&gt;]</v></c>"
                          "<c r=\"I1\" s=\"3\" t=\"inlineStr\"><is><r><t>[&lt;金</t></r><r><rPr><b/></rPr>"
                          "<t>额&gt;]</t></r></is></c><c r=\"J1\" t=\"s\"><v>4</v></c>"),
           QStringLiteral("<c r=\"A2\"><f>A1*2</f><v>0</v></c><c r=\"B2\" s=\"2\" t=\"s\"><v>0</v></c>")}},
         {2,
          {QStringLiteral("<c r=\"A1\" s=\"3\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>2</v></c>"
                          "<c r=\"C1\" t=\"s\"><v>4</v></c>")}}});
    // The fixture's styles are swapped for kStyles so that style indices in the cells mean what
    // kStyles defines.
    for (FixtureEntry& e : entries) {
        if (e.name == "xl/styles.xml")
            e.data = kStyles;
        // Written as no serializer writes it, so that a sheet written again shows.
        if (e.name == "xl/worksheets/sheet2.xml")
            e.data.replace("?><worksheet", "?>\r\n<worksheet").replace("r=\"C1\"", "r='C1'");
    }
    return MakeZip(entries);
}

QString writeTypedTemplate(const QByteArray& bytes) {
    const QString path = FreshTestDir(QStringLiteral("typed-compiled")) + QStringLiteral("/t.xlsx");
    WriteBytes(path, bytes);
    return path;
}

// Values of the four fields (amount, date, count, name): numbers of every shape, dates, values
// that are neither, empty ones, and orders in which the formats are first asked for differently.
std::vector<QStringList> typedRows() {
    // Row 1 gives grouped numbers and a Chinese date; row 3 none that parse; row 4 only empty
    // values; row 6 a leading plus, month 13 and a padded number; row 7 XML specials, a date
    // before 1900, an exponent and a name equal to the amount's placeholder; row 8 "-0", a padded
    // date and a 16-digit count.
    std::vector<QStringList> rows = {
        {QStringLiteral("1,234.50"), QStringLiteral(u"2024年3月15日"), QStringLiteral("007"),
         QStringLiteral(u"张三")},
        {QStringLiteral("12"), QStringLiteral(u"2024年3月5日"), QStringLiteral("-1,234"), QString()},
        {QStringLiteral(u"约十件"), QStringLiteral(u"下月"), QStringLiteral("1.2.3"), QStringLiteral("x")},
        {QString(), QString(), QString(), QString()},
        {QStringLiteral("x"), QStringLiteral(u"2025年1月2日"), QStringLiteral("5"), QString()},
        {QStringLiteral("+3.10"), QStringLiteral(u"2024年13月1日"), QStringLiteral(" 0.5 "),
         QStringLiteral("a<b")},
        {QStringLiteral("a<b & \"c\""), QStringLiteral(u"1899年12月31日"), QStringLiteral("1e5"),
         ph(kNames[0])},
        {QStringLiteral("-0"), QStringLiteral(u" 2024年3月15日 "), QStringLiteral("1234567890123456"),
         QStringLiteral("\n")},
    };
    // The copy is record 9, so its formats were already asked for by record 1.
    rows.push_back(rows.front()); // formats asked for before: kept, not made again
    for (const QStringList& awkward : AwkwardRowsFor(kNames))
        rows.push_back(awkward);
    return rows;
}

// Parses the filled part and prints the c element whose r attribute is ref, with no indentation;
// pugixml matches the element by name, ignoring the default namespace, and prints nothing when no
// cell matches.
std::string cellXml(const FilledEntries& out, const char* part, const char* ref) {
    pugi::xml_document doc;
    const QByteArray& bytes = out.at(part);
    EXPECT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size())));
    std::ostringstream s;
    doc.select_node((std::string("//c[@r='") + ref + "']").c_str()).node().print(s, "", pugi::format_raw);
    return s.str();
}

} // namespace

TEST(CompiledTypedCells, NumberAndDateCellsAndTheirStylesAreWrittenAsByTheProcessor) {
    const QString path = writeTypedTemplate(typedWorkbook());
    const std::vector<QStringList> rows = typedRows();
    const SameFillResult result = ExpectSameFill(path, kNames, rows, fieldKinds());
    EXPECT_TRUE(result.compiled);
    // Three outputs are needed because the third record is read below.
    ASSERT_GE(result.outputs.size(), 3u);
    // The fixture reaches both forms: the first record makes number cells with added styles…
    const FilledEntries& first = result.outputs[0];
    // "1,234.50" becomes 1234.5 and the shared-string t attribute is dropped; the General style
    // gets a new xf at index 6, after the six existing.
    EXPECT_EQ(cellXml(first, "xl/worksheets/sheet1.xml", "A1"), "<c r=\"A1\" s=\"6\"><v>1234.5</v></c>");
    // C1's style already formats the amount, so it stays s="4" and needs no new xf.
    EXPECT_EQ(cellXml(first, "xl/worksheets/sheet1.xml", "C1"), "<c r=\"C1\" s=\"4\"><v>1234.5</v></c>");
    // With no t attribute the date cell on sheet2 became a number.
    EXPECT_EQ(cellXml(first, "xl/worksheets/sheet2.xml", "A1").find("t=\""), std::string::npos);
    EXPECT_NE(first.at("xl/styles.xml"), kStyles);
    // …the third none: the second sheet and the styles stay as the template has them.
    const FilledEntries& third = result.outputs[2];
    EXPECT_EQ(third.at("xl/styles.xml"), kStyles);
    EXPECT_EQ(cellXml(third, "xl/worksheets/sheet1.xml", "A1"), "<c r=\"A1\" t=\"s\"><v>0</v></c>");
    // Compared with the template's raw bytes: the CRLF and quote survive, so sheet2 was not
    // written again.
    EXPECT_EQ(third.at("xl/worksheets/sheet2.xml"), ReadEntries(path).at("xl/worksheets/sheet2.xml"));
}

TEST(CompiledTypedCells, SuchWorkbooksArePreparedAndRecordsFillTheSameOnSeveralThreads) {
    const QString path = writeTypedTemplate(typedWorkbook());
    const std::vector<QStringList> rows = typedRows();
    DocumentFiller filler;
    // The first record's values are passed as the sample for preparing.
    const auto compiled =
        filler.Prepare(path, kDocTypeXlsx, PlaceholderValues(kNames, rows.front()), fieldKinds());
    ASSERT_TRUE(compiled);
    // Reference outputs, filled one after another on this thread.
    std::vector<QByteArray> alone;
    for (const QStringList& row : rows)
        alone.push_back(compiled->Fill(PlaceholderValues(kNames, row)));
    // Records meet the kept styles from several threads at once, in different orders.
    std::vector<std::vector<QByteArray>> threaded(4, std::vector<QByteArray>(rows.size()));
    // A separate instance compiled from the filler's template, so the threads do not use the one
    // filled in sequence above.
    const auto again = CompiledTemplate::Compile(filler.Template(path), kDocTypeXlsx,
                                                 PlaceholderValues(kNames, rows.front()), fieldKinds());
    ASSERT_TRUE(again);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threaded.size(); ++t) {
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < rows.size(); ++k) {
                // Thread t steps by t+1 from t: thread 0 takes 0, 1, 2, …; with an even record
                // count thread 1 takes 1, 3, 5, … and never reaches the even records.
                const size_t r = (k * (t + 1) + t) % rows.size();
                threaded[t][r] = again->Fill(PlaceholderValues(kNames, rows[r]));
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (size_t t = 0; t < threaded.size(); ++t) {
        for (size_t r = 0; r < rows.size(); ++r) {
            // Skipped slots are those whose step shares a factor with the record count.
            if (threaded[t][r].isEmpty())
                continue; // not reached by this order
            // Each entry of the sequential output must match the same-named entry of the threaded
            // one.
            const auto a = OoxmlPackage::FromBytes(alone[r]), b = OoxmlPackage::FromBytes(threaded[t][r]);
            for (const auto& e : a->entries())
                EXPECT_EQ(*b->find(e.name), e.data) << "thread " << t << " record " << r << " " << e.name;
        }
    }
}

namespace {

// One goods table whose columns are text, a number with no format, a number with grouping and two
// decimals, and a date; returned as a DetailFills of that single table.
DetailFills goodsLines(const QList<QStringList>& lines) {
    DetailFill d;
    d.table = QStringLiteral(u"货物");
    d.columns = {QStringLiteral(u"品名"), QStringLiteral(u"数量"), QStringLiteral(u"单价"),
                 QStringLiteral(u"交货日期")};
    d.kinds = {PlaceholderKind(), PlaceholderKind{kTypeNumber, QString()},
               PlaceholderKind{kTypeNumber, QStringLiteral("#,##0.00")},
               PlaceholderKind{kTypeDate, QStringLiteral("yyyy-MM-dd")}};
    d.lines = lines;
    return {d};
}

// A goods table of a line number, name, count, price and delivery date, an amount formula and
// a total, and a date field below it.
QByteArray detailWorkbook() {
    // Item 0 is a header, 1 the line number placeholder, 2 to 5 the column placeholders, 6 the
    // total label, 7 the date field below the table.
    const QStringList shared = {SharedStringItem(QStringLiteral(u"序号")),
                                SharedStringItem(ph(QStringLiteral(u"货物.序号"))),
                                SharedStringItem(ph(QStringLiteral(u"货物.品名"))),
                                SharedStringItem(ph(QStringLiteral(u"货物.数量"))),
                                SharedStringItem(ph(QStringLiteral(u"货物.单价"))),
                                SharedStringItem(ph(QStringLiteral(u"货物.交货日期"))),
                                SharedStringItem(QStringLiteral(u"合计")),
                                SharedStringItem(ph(QStringLiteral(u"签订日期")))};
    // Row 1 is a header, row 2 the line template with an amount formula C2*D2, row 3 the total
    // SUM(E2:E2) and the date field.
    std::vector<FixtureEntry> entries = XlsxEntries(
        &shared,
        {{1,
          {QStringLiteral("<c r=\"A1\" s=\"2\" t=\"s\"><v>0</v></c>"),
           QStringLiteral("<c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>2</v></c>"
                          "<c r=\"C2\" s=\"2\" t=\"s\"><v>3</v></c><c r=\"D2\" s=\"4\" t=\"s\"><v>4</v></c>"
                          "<c r=\"E2\" s=\"4\"><f>C2*D2</f><v>0</v></c>"
                          "<c r=\"F2\" s=\"3\" t=\"s\"><v>5</v></c>"),
           QStringLiteral("<c r=\"A3\" t=\"s\"><v>6</v></c><c r=\"E3\" s=\"4\"><f>SUM(E2:E2)</f>"
                          "<v>0</v></c><c r=\"F3\" t=\"s\"><v>7</v></c>")}}});
    // Styles swapped for kStyles so that s="2", "3" and "4" mean bold, date and the amount format.
    for (FixtureEntry& e : entries) {
        if (e.name == "xl/styles.xml")
            e.data = kStyles;
    }
    return MakeZip(entries);
}

} // namespace

TEST(CompiledTypedCells, DetailRowsWithNumberAndDateColumnsCompileAndFillAsByTheProcessor) {
    const QString path = writeTypedTemplate(detailWorkbook());
    const QStringList names = {QStringLiteral(u"签订日期")};
    const PlaceholderKinds kinds = {{ph(names[0]), {kTypeDate, QStringLiteral("yyyy-MM-dd")}}};
    // A date, a value that is no date, and an empty value, one record each.
    const std::vector<QStringList> rows = {
        {QStringLiteral("2024-03-15")}, {QStringLiteral(u"待定")}, {QString()}};
    // One details entry per record: ordinary lines, non-numeric counts with a leap day and a date
    // before 1900, then empty and whitespace values.
    const std::vector<DetailFills> details = {
        goodsLines(
            {{QStringLiteral(u"钢材"), QStringLiteral("2"), QStringLiteral("1,200.50"),
              QStringLiteral("2024-03-15")},
             {QStringLiteral(u"水泥"), QStringLiteral(u"十"), QStringLiteral("35"), QStringLiteral(u"下周")},
             {QStringLiteral(u"木料 & 板"), QStringLiteral("3"), QStringLiteral("80.25"), QString()}}),
        goodsLines({{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")},
                    {QStringLiteral("b"), QString(), QStringLiteral("-7"), QStringLiteral("2024-02-29")},
                    {QStringLiteral("c"), QStringLiteral("007"), QStringLiteral("0.10"),
                     QStringLiteral("1899-12-31")}}),
        goodsLines(
            {{QString(), QString(), QString(), QString()},
             {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2024-01-01")},
             {QStringLiteral("\n"), QStringLiteral(" 8 "), QStringLiteral("1,000"), QStringLiteral(" ")}})};
    const SameFillResult result = ExpectSameFill(path, names, rows, kinds, details);
    EXPECT_TRUE(result.compiled);
    ASSERT_EQ(result.outputs.size(), 3u);
    // Line numbers, counts and prices are number cells; a count that is no number stays text.
    const FilledEntries& first = result.outputs[0];
    EXPECT_EQ(cellXml(first, "xl/worksheets/sheet1.xml", "A4"), "<c r=\"A4\" s=\"6\"><v>3</v></c>");
    // C3 is the second line's count "十", which is no number and keeps a type attribute.
    EXPECT_NE(cellXml(first, "xl/worksheets/sheet1.xml", "C3").find("t=\""), std::string::npos);
}

// The benchmark's workbook with its goods table: compiled, and every line written as by the
// processor.
TEST(CompiledTypedCells, TheGeneratedGoodsWorkbookFillsEveryLine) {
    const QString path = writeTypedTemplate(MakeGoodsContractXlsx());
    std::vector<QStringList> rows;
    std::vector<DetailFills> details;
    // Two records, with 20 lines and with 3 lines.
    for (const int count : {20, 3}) {
        // Table name, columns, kinds and lines in that order; kinds and lines are filled below.
        DetailFill fill{QStringLiteral(u"货物"), BenchGoodsColumns(), {}, {}};
        // The first two columns are text, the third a whole number, the last two numbers with two
        // decimals.
        fill.kinds = {PlaceholderKind(), PlaceholderKind(), PlaceholderKind{kTypeNumber, QStringLiteral("0")},
                      PlaceholderKind{kTypeNumber, QStringLiteral("0.00")},
                      PlaceholderKind{kTypeNumber, QStringLiteral("0.00")}};
        // rows.size() is still this record's index here, since the record is appended after its
        // lines.
        for (int line = 0; line < count; ++line)
            fill.lines.append(BenchGoodsLine(int(rows.size()), line));
        rows.push_back(BenchRecordValues(int(rows.size())));
        details.push_back({fill});
    }
    const SameFillResult result = ExpectSameFill(path, BenchFieldNames(), rows, {}, details);
    EXPECT_TRUE(result.compiled);
    for (size_t r = 0; r < rows.size(); ++r) {
        const FilledEntries& out = result.outputs[r];
        const qsizetype lines = details[r].front().lines.size();
        // The last line's number and price are number cells.
        const std::string row = std::to_string(83 + lines - 1);
        EXPECT_EQ(cellXml(out, "xl/worksheets/sheet1.xml", ("A" + row).c_str()).find("t=\""),
                  std::string::npos);
        EXPECT_NE(cellXml(out, "xl/worksheets/sheet1.xml", ("D" + row).c_str())
                      .find("<v>" + std::to_string(100 + (lines - 1) * 7) + "</v>"),
                  std::string::npos);
    }
}

// A production run fills each record from the compiled template and the record's lines as read:
// every table of the category, the one the template shows among them, lines shorter than the
// columns, empty values. The output is what the processor writes.
TEST(CompiledTypedCells, RecordsWithLinesFilledFromThePreparedTemplateAreWrittenAsByTheProcessor) {
    const QString path = writeTypedTemplate(detailWorkbook());
    const QString dir = FreshTestDir(QStringLiteral("typed-lines"));
    const QStringList names = {QStringLiteral(u"签订日期")};
    const PlaceholderKinds kinds = {{ph(names[0]), {kTypeDate, QStringLiteral("yyyy-MM-dd")}}};
    // A table the workbook has no placeholders for, given alongside the goods table.
    DetailFill payments{QStringLiteral(u"付款"),
                        {QStringLiteral(u"金额")},
                        {PlaceholderKind{kTypeNumber, {}}},
                        {{QStringLiteral("100")}, {QStringLiteral("200")}}};
    // The second line of record 1 has one value for four columns; record 3 has no payments.
    const std::vector<DetailFills> records = {
        {payments, goodsLines({{QStringLiteral(u"钢材"), QStringLiteral("2"), QStringLiteral("1,200.50"),
                                QStringLiteral("2024-03-15")},
                               {QStringLiteral(u"水泥")},
                               {QString(), QStringLiteral("3"), QString(), QStringLiteral("2024-01-01")}})
                       .front()},
        {payments,
         goodsLines({{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("-7"), QString()},
                     {QStringLiteral("b"), QStringLiteral("007"), QStringLiteral("0.10"), QString()},
                     {QStringLiteral("\n"), QString(), QStringLiteral(" 8 "), QStringLiteral("2024-02-29")}})
             .front()},
        {goodsLines(
             {{QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2024-01-01")}})
             .front()},
    };
    // The reference filler does not compile, so it fills by the processor alone.
    DocumentFiller compiling, reference;
    reference.SetCompiling(false);
    for (size_t r = 0; r < records.size(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        // Odd records get a date, even ones an empty value.
        const ReplacementList pairs =
            PlaceholderValues(names, {r % 2 ? QStringLiteral("2024-03-15") : QString()});
        // Each record prepares with its own lines, since the line count changes the rows.
        const auto compiled = compiling.Prepare(path, kDocTypeXlsx, pairs, kinds, records[r]);
        ASSERT_TRUE(compiled);
        const QString out = dir + QStringLiteral("/c%1.xlsx").arg(r),
                      ref = dir + QStringLiteral("/r%1.xlsx").arg(r);
        // An empty string means the fill succeeded, as with the reference.
        ASSERT_EQ(DocumentFiller::FillCompiled(*compiled, kDocTypeXlsx, out, pairs, records[r]), QString());
        ASSERT_EQ(reference.Fill(path, ref, pairs, kinds, records[r]), QString());
        EXPECT_EQ(ReadEntries(out), ReadEntries(ref));
    }
}
