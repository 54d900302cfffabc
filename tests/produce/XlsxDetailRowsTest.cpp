// Detail rows of workbooks: the row of a goods list repeated once per line, and what refers to
// the rows below moving with them.
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/DetailFill.h"
#include "produce/DocumentFiller.h"
#include "produce/TXLSXProcessor.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace tess::all;

namespace {

// Namespace URIs spliced in as %1 and %2 by the sheet, workbook and style XML below; kRel is also
// the prefix that rels() joins to each relationship type.
const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
// A plain char pointer, so rels() converts it with fromLatin1 before the string is formatted.
const char* const kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

QByteArray utf8(const QString& s) {
    return s.toUtf8();
}

// Reads items in triples (Id, type suffix, target) and writes one Relationship per complete
// triple, with the type formed as kRel + "/" + suffix. The condition i + 2 < size drops an
// incomplete trailing group: 6 items give two relationships, 4 items give one.
QByteArray rels(const QStringList& items) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"%1\">")
                      .arg(QString::fromLatin1(kPkgRel));
    for (qsizetype i = 0; i + 2 < items.size(); i += 3)
        xml += QStringLiteral("<Relationship Id=\"%1\" Type=\"%2/%3\" Target=\"%4\"/>")
                   .arg(items[i], kRel, items[i + 1], items[i + 2]);
    return utf8(xml + QStringLiteral("</Relationships>"));
}

// The goods list of a sales contract on sheet 明细 (title, header row 4, detail row 5 with
// 金额 = 数量 × 单价, total row 6, notes), with a summary sheet 汇总 that refers to it.
struct GoodsWorkbook {
    // Part name and bytes for each entry of the zip that MakeZip builds in expanded().
    std::vector<FixtureEntry> entries;
    GoodsWorkbook() {
        // The order of this list fixes the shared-string indices that the sheet's <v> values use:
        // 0 is the title in A1, 6 to 9 are the detail placeholders of row 5, 10 is the total label
        // and 11 the notes in A8.
        const QStringList shared = {
            SharedStringItem(QStringLiteral(u"合同编号：[<合同编号>]")),
            SharedStringItem(QStringLiteral(u"序号")),
            SharedStringItem(QStringLiteral(u"品名")),
            SharedStringItem(QStringLiteral(u"数量")),
            SharedStringItem(QStringLiteral(u"单价")),
            SharedStringItem(QStringLiteral(u"金额")),
            SharedStringItem(QStringLiteral(u"[<货物.序号>]")),
            SharedStringItem(QStringLiteral(u"[<货物.品名>]")),
            SharedStringItem(QStringLiteral(u"[<货物.数量>]")),
            SharedStringItem(QStringLiteral(u"[<货物.单价>]")),
            SharedStringItem(QStringLiteral(u"合计")),
            SharedStringItem(QStringLiteral(u"签约地点：[<签约地点>]")),
        };
        // Row 5 is the only row with 货物 placeholders, so it is the detail row. Everything else
        // here sits at or below it so the tests can watch it move or grow: the own-row formula F5,
        // the shared formula G5:G6, the total SUM(F5:F5), the merges, the autoFilter, the
        // conditional format on F6, the validations, the hyperlink and selection on A8, the page
        // break with id 6 and the drawing.
        const QString sheet1 =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"%1\" xmlns:r=\"%2\">"
                "<dimension ref=\"A1:G8\"/><sheetViews><sheetView workbookViewId=\"0\">"
                "<selection activeCell=\"A8\" sqref=\"A8\"/></sheetView></sheetViews>"
                "<sheetData>"
                "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>1</v></c><c r=\"B4\" t=\"s\"><v>2</v></c>"
                "<c r=\"D4\" t=\"s\"><v>3</v></c><c r=\"E4\" t=\"s\"><v>4</v></c><c r=\"F4\" "
                "t=\"s\"><v>5</v></c></row>"
                "<row r=\"5\" ht=\"20\" customHeight=\"1\"><c r=\"A5\" t=\"s\"><v>6</v></c>"
                "<c r=\"B5\" t=\"s\"><v>7</v></c><c r=\"D5\" t=\"s\"><v>8</v></c><c r=\"E5\" "
                "t=\"s\"><v>9</v></c>"
                "<c r=\"F5\" s=\"1\"><f>D5*E5</f><v>0</v></c>"
                "<c r=\"G5\"><f t=\"shared\" ref=\"G5:G6\" si=\"0\">F5/10</f><v>0</v></c></row>"
                "<row r=\"6\" ht=\"30\" customHeight=\"1\"><c r=\"A6\" t=\"s\"><v>10</v></c>"
                "<c r=\"F6\" s=\"1\"><f>SUM(F5:F5)</f><v>0</v></c><c r=\"G6\"><f t=\"shared\" "
                "si=\"0\"/><v>0</v></c>"
                "</row>"
                "<row r=\"8\"><c r=\"A8\" t=\"s\"><v>11</v></c></row>"
                "</sheetData>"
                "<autoFilter ref=\"A4:F5\"/>"
                "<mergeCells count=\"4\"><mergeCell ref=\"A1:F1\"/><mergeCell ref=\"B4:C4\"/>"
                "<mergeCell ref=\"B5:C5\"/><mergeCell ref=\"A6:E6\"/></mergeCells>"
                "<conditionalFormatting sqref=\"F6\"><cfRule type=\"expression\" dxfId=\"0\" priority=\"1\">"
                "<formula>F6&gt;1000</formula></cfRule></conditionalFormatting>"
                "<dataValidations count=\"2\"><dataValidation type=\"decimal\" operator=\"greaterThan\" "
                "sqref=\"D5\"><formula1>0</formula1></dataValidation>"
                "<dataValidation type=\"textLength\" operator=\"lessThan\" sqref=\"A8\"><formula1>LEN(A6)+50"
                "</formula1></dataValidation></dataValidations>"
                "<hyperlinks><hyperlink ref=\"A8\" location=\"'明细'!A1\" display=\"top\"/></hyperlinks>"
                "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                "footer=\"0.3\"/>"
                "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"6\" max=\"16383\" "
                "man=\"1\"/></rowBreaks>"
                "<drawing r:id=\"rId1\"/></worksheet>")
                .arg(kMain, kRel);
        // A1 and B1 reach into 明细 without and with quotes around the sheet name. C1 holds the same
        // text only as a string literal, which the tests expect to stay unchanged.
        const QString sheet2 =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"%1\"><sheetData>"
                "<row r=\"1\"><c r=\"A1\"><f>明细!F6</f><v>0</v></c><c r=\"B1\"><f>SUM('明细'!F5:F5)*2</f>"
                "<v>0</v></c><c r=\"C1\"><f>\"明细!F6\"</f><v>0</v></c></row>"
                "</sheetData></worksheet>")
                .arg(kMain);
        // Both defined names refer to 明细 with absolute references. The print area ends below the
        // detail row and the named total sits on the total row, so both are expected to move.
        const QString workbook =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"%1\" xmlns:r=\"%2\">"
                           "<sheets><sheet name=\"明细\" sheetId=\"1\" r:id=\"rId1\"/>"
                           "<sheet name=\"汇总\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"
                           "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">"
                           "明细!$A$1:$F$8</definedName><definedName name=\"合计金额\">明细!$F$6"
                           "</definedName></definedNames><calcPr calcId=\"191029\"/></workbook>")
                .arg(kMain, kRel);
        // DrawingML anchor rows count from zero. The shape spans rows 6 to 8, which lie below the
        // detail row, so with three lines the tests expect 8 and 10.
        const QString drawing = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xdr:wsDr "
            "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor>"
            "<xdr:from><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0"
            "</xdr:rowOff></xdr:from><xdr:to><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>8"
            "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr>"
            "<xdr:cNvPr id=\"2\" name=\"印章\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom "
            "prst=\"ellipse\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:sp><xdr:clientData/>"
            "</xdr:twoCellAnchor></xdr:wsDr>");
        // cellXfs index 1 carries numFmt 164 ("0.00"); the F cells use it through s="1". The
        // single dxf is the one the conditional format points at with dxfId 0.
        const QString styles =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"%1\">"
                "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
                "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts><fills "
                "count=\"2\"><fill><patternFill "
                "patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
                "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                "</cellStyleXfs><cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                "borderId=\"0\" "
                "xfId=\"0\"/><xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                "applyNumberFormat=\"1\"/></cellXfs><dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs>"
                "</styleSheet>")
                .arg(kMain);
        // Only the first cell of each sheet carries i here. After expansion the test expects every
        // entry, copies included, to carry i: 1 for 明细 cells and 2 for 汇总 cells.
        const QString calcChain =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><calcChain xmlns=\"%1\">"
                           "<c r=\"F5\" i=\"1\"/><c r=\"G5\"/><c r=\"F6\"/><c r=\"G6\"/><c r=\"A1\" i=\"2\"/>"
                           "<c r=\"B1\"/><c r=\"C1\"/></calcChain>")
                .arg(kMain);
        // Common content-type prefix, substituted for every %1 in the Types XML below.
        const QString ct = QStringLiteral("application/vnd.openxmlformats-officedocument.");
        const QString types =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/"
                "vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"%1spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"%1spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
                "ContentType=\"%1spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/sharedStrings.xml\" "
                "ContentType=\"%1spreadsheetml.sharedStrings+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" ContentType=\"%1spreadsheetml.styles+xml\"/>"
                "<Override PartName=\"/xl/calcChain.xml\" "
                "ContentType=\"%1spreadsheetml.calcChain+xml\"/>"
                "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"%1drawing+xml\"/>"
                "</Types>")
                .arg(ct);
        // The drawing is linked from sheet1's own rels, not from the workbook's. Each workbook
        // relationship target is relative to xl/.
        entries = {
            {"[Content_Types].xml", utf8(types)},
            {"_rels/.rels", rels({QStringLiteral("rId1"), QStringLiteral("officeDocument"),
                                  QStringLiteral("xl/workbook.xml")})},
            {"xl/workbook.xml", utf8(workbook)},
            {"xl/_rels/workbook.xml.rels",
             rels({QStringLiteral("rId1"), QStringLiteral("worksheet"),
                   QStringLiteral("worksheets/sheet1.xml"), QStringLiteral("rId2"),
                   QStringLiteral("worksheet"), QStringLiteral("worksheets/sheet2.xml"),
                   QStringLiteral("rId3"), QStringLiteral("sharedStrings"),
                   QStringLiteral("sharedStrings.xml"), QStringLiteral("rId4"), QStringLiteral("styles"),
                   QStringLiteral("styles.xml"), QStringLiteral("rId5"), QStringLiteral("calcChain"),
                   QStringLiteral("calcChain.xml")})},
            {"xl/sharedStrings.xml", SharedStringsXml(shared)},
            {"xl/styles.xml", utf8(styles)},
            {"xl/calcChain.xml", utf8(calcChain)},
            {"xl/worksheets/sheet1.xml", utf8(sheet1)},
            {"xl/worksheets/_rels/sheet1.xml.rels", rels({QStringLiteral("rId1"), QStringLiteral("drawing"),
                                                          QStringLiteral("../drawings/drawing1.xml")})},
            {"xl/worksheets/sheet2.xml", utf8(sheet2)},
            {"xl/drawings/drawing1.xml", utf8(drawing)},
        };
    }
};

// Table name that matches the [<货物.…>] placeholders in the workbook's shared strings.
const QString kGoods = QStringLiteral(u"货物");

// One goods table whose kinds run parallel to columns: default for 品名, a plain number for 数量, and
// a number with a thousands format for 单价. Lines cycle through three sample rows by n % 3, so 0
// gives no lines and 4 gives 钢材 again as the fourth. 序号 is not a column, yet the tests expect
// A5..A7 to show 1..3.
DetailFills goodsFills(int lines) {
    DetailFill d;
    d.table = kGoods;
    d.columns = {QStringLiteral(u"品名"), QStringLiteral(u"数量"), QStringLiteral(u"单价")};
    d.kinds = {PlaceholderKind(), PlaceholderKind{kTypeNumber, QString()},
               PlaceholderKind{kTypeNumber, QStringLiteral("#,##0.00")}};
    const QStringList names = {QStringLiteral(u"钢材"), QStringLiteral(u"水泥"), QStringLiteral(u"木料")};
    const QStringList counts = {QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("3")};
    // The first price carries a thousands separator. The first test expects the stored value
    // 1200.5, while the office test expects it shown as 1,200.50.
    const QStringList prices = {QStringLiteral("1,200.50"), QStringLiteral("35"), QStringLiteral("80.25")};
    for (int n = 0; n < lines; ++n)
        d.lines.append({names[n % 3], counts[n % 3], prices[n % 3]});
    return {d};
}

// Parses a part once and answers XPath queries on it. A load failure is a non-fatal EXPECT that
// prints the raw bytes. When a query matches nothing, pugixml yields empty strings, and several
// assertions compare against "" on purpose.
struct SheetPartXml {
    pugi::xml_document doc;
    explicit SheetPartXml(const QByteArray& bytes) {
        EXPECT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size()))) << bytes.constData();
    }
    // Only the first node in document order is read.
    std::string text(const char* xpath) const { return doc.select_node(xpath).node().text().get(); }
    std::string attr(const char* xpath, const char* name) const {
        return doc.select_node(xpath).node().attribute(name).value();
    }
    // A node without the attribute still adds "", so the vector has one entry per matched node.
    // The row-height check relies on this.
    std::vector<std::string> attrs(const char* xpath, const char* name) const {
        std::vector<std::string> out;
        for (const auto& n : doc.select_nodes(xpath))
            out.push_back(n.node().attribute(name).value());
        return out;
    }
    size_t count(const char* xpath) const { return doc.select_nodes(xpath).size(); }
};

// The workbook with its detail rows repeated for these lines, as a package.
std::shared_ptr<const OoxmlPackage> expanded(const std::vector<FixtureEntry>& entries,
                                             const DetailFills& details,
                                             const QSet<QString>& fieldNames = {}) {
    // Runs only the row expansion: RepeatXlsxDetailRows returns the rewritten parts keyed by part
    // name, and WriteToBytes lays them over the original package. Re-reading the bytes gives the
    // tests a package as a later stage would open it.
    const auto package = OoxmlPackage::FromBytes(MakeZip(entries));
    const auto parts = RepeatXlsxDetailRows(*package, ShapeOf(details, fieldNames));
    return OoxmlPackage::FromBytes(package->WriteToBytes(parts));
}

// Field pairs and the line pairs with their kinds, as a production run fills a record.
struct Filling {
    // Pairs for the two plain fields, the contract number in A1 and the signing place in the notes
    // row.
    ReplacementList pairs{{QStringLiteral(u"[<合同编号>]"), QStringLiteral("HT-001")},
                          {QStringLiteral(u"[<签约地点>]"), QStringLiteral(u"北京")}};
    PlaceholderKinds kinds;
    // AppendLinePairs extends pairs and kinds with what the detail lines contribute.
    explicit Filling(const DetailFills& details) { AppendLinePairs(details, pairs, kinds); }
};

// Every entry of the filled workbook.
std::map<std::string, QByteArray> filled(const std::shared_ptr<const OoxmlPackage>& package,
                                         const DetailFills& details) {
    // Fills the expanded package as a production run would: ReplaceAll with all pairs and kinds,
    // then a save to a fresh directory. The saved zip is read back into a map from entry name to
    // bytes.
    const Filling f(details);
    TXLSXProcessor p;
    p.OpenXLSX(package, QString());
    p.ReplaceAll(f.pairs, f.kinds);
    const QString out = FreshTestDir(QStringLiteral("detail")) + QStringLiteral("/out.xlsx");
    EXPECT_TRUE(p.SaveXLSX(out));
    return ReadEntries(out);
}

// The text a cell shows in the filled workbook: its shared string, inline string or value.
std::string shown(const std::map<std::string, QByteArray>& out, const SheetPartXml& sheet,
                  const std::string& ref) {
    // Cells with t="s" are looked up by their <v> index in the output's shared strings. Any other
    // cell returns the <v> text, which is empty if there is none.
    const pugi::xml_node c = sheet.doc.select_node(("//c[@r='" + ref + "']").c_str()).node();
    if (std::string(c.attribute("t").value()) == "s")
        return SharedStringTexts(out.at("xl/sharedStrings.xml"))
            .at(c.child("v").text().as_int())
            .toStdString();
    return c.child("v").text().get();
}

// A workbook of named sheets, each given as the raw XML of its rows, with shared strings.
std::vector<FixtureEntry> namedSheets(const std::vector<std::pair<QString, QString>>& sheets,
                                      const QStringList& shared) {
    // Sheet i becomes worksheets/sheet{i+1}.xml with sheetId and rId i+1. The shared-strings
    // relationship uses rIdS so it cannot clash with those numbered ids.
    QString list;
    QStringList relItems;
    std::vector<FixtureEntry> entries;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const QString n = QString::number(i + 1);
        QString name = sheets[i].first;
        // & is escaped before " so the ampersand of &quot; is not escaped a second time. An
        // apostrophe is left as is, since the attribute is double-quoted.
        name.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
        list += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>").arg(name, n);
        relItems << QStringLiteral("rId") + n << QStringLiteral("worksheet")
                 << QStringLiteral("worksheets/sheet%1.xml").arg(n);
        entries.push_back({"xl/worksheets/sheet" + n.toStdString() + ".xml",
                           utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                                               "xmlns=\"%1\"><sheetData>%2</sheetData></worksheet>")
                                    .arg(kMain, sheets[i].second))});
    }
    relItems << QStringLiteral("rIdS") << QStringLiteral("sharedStrings")
             << QStringLiteral("sharedStrings.xml");
    // The sheet names, already escaped, go into the <sheets> list in the same order as their
    // files.
    entries.push_back({"xl/workbook.xml",
                       utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"%1\" "
                                           "xmlns:r=\"%2\"><sheets>%3</sheets></workbook>")
                                .arg(kMain, kRel, list))});
    entries.push_back({"xl/_rels/workbook.xml.rels", rels(relItems)});
    entries.push_back({"xl/sharedStrings.xml", SharedStringsXml(shared)});
    return entries;
}

// A cell holding a formula.
QString formulaCell(const QString& ref, const QString& formula) {
    // Escapes only & (first, for the same reason as above) and <, the characters that cannot stand
    // in element text.
    QString f = formula;
    f.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    return QStringLiteral("<c r=\"%1\"><f>%2</f></c>").arg(ref, f);
}

const QString kPayments = QStringLiteral(u"付款");

// Two columns and no kinds. DateColumnsFillDateCells sets the kinds itself. The date text pads
// only one digit, so it forms a valid day only for up to 9 lines.
DetailFills payments(int lines) {
    DetailFill d;
    d.table = kPayments;
    d.columns = {QStringLiteral(u"金额"), QStringLiteral(u"日期")};
    for (int n = 0; n < lines; ++n)
        d.lines.append({QString::number(100 * (n + 1)), QStringLiteral("2024-05-0%1").arg(n + 1)});
    return {d};
}

} // namespace

// Three lines turn row 5 into rows 5 to 7, so everything below shifts down by lines - 1 = 2: the
// total row 6 becomes 8 and the notes row 8 becomes 10.
TEST(XlsxDetailRows, ThreeLinesRepeatTheRowAndMoveWhatIsBelow) {
    const DetailFills details = goodsFills(3);
    const auto out = filled(expanded(GoodsWorkbook().entries, details), details);
    const SheetPartXml sheet(out.at("xl/worksheets/sheet1.xml"));

    // Each copy keeps the detail row's height of 20, and the total row keeps its 30. The absent
    // rows 2, 3 and 9 stay absent.
    EXPECT_EQ(sheet.attrs("//row", "r"), (std::vector<std::string>{"1", "4", "5", "6", "7", "8", "10"}));
    EXPECT_EQ(sheet.attrs("//row", "ht"), (std::vector<std::string>{"", "", "20", "20", "20", "30", ""}));
    // Each line shows its own values; numbers are number cells with the column's format.
    const char* names[] = {"钢材", "水泥", "木料"};
    // In each copy, A and D lose t="s" and become number cells. F's formula is rebased to its own
    // row, and G, once part of a shared formula, gets a plain formula per row.
    for (int n = 0; n < 3; ++n) {
        const std::string row = std::to_string(5 + n);
        SCOPED_TRACE(row);
        EXPECT_EQ(shown(out, sheet, "A" + row), std::to_string(n + 1));
        EXPECT_EQ(shown(out, sheet, "B" + row), names[n]);
        EXPECT_STREQ(sheet.attr(("//c[@r='A" + row + "']").c_str(), "t").c_str(), "");
        EXPECT_STREQ(sheet.attr(("//c[@r='D" + row + "']").c_str(), "t").c_str(), "");
        EXPECT_EQ(sheet.text(("//c[@r='F" + row + "']/f").c_str()), "D" + row + "*E" + row);
        EXPECT_EQ(sheet.text(("//c[@r='G" + row + "']/f").c_str()), "F" + row + "/10");
    }
    EXPECT_EQ(shown(out, sheet, "D6"), "10");
    // The price typed as "1,200.50" is stored as the number 1200.5: the separator is gone and the
    // trailing zero dropped.
    EXPECT_EQ(shown(out, sheet, "E5"), "1200.5");
    EXPECT_EQ(shown(out, sheet, "A8"), "合计");
    EXPECT_EQ(shown(out, sheet, "A10"), "签约地点：北京");
    EXPECT_EQ(shown(out, sheet, "A1"), "合同编号：HT-001");
    // The range ends on the detail row, so it grows to cover all three lines while its cell moves
    // to row 8. G8 was the shared follower and is now written out as F8/10.
    EXPECT_EQ(sheet.text("//c[@r='F8']/f"), "SUM(F5:F7)");
    EXPECT_EQ(sheet.text("//c[@r='G8']/f"), "F8/10");
    EXPECT_EQ(sheet.count("//f[@t='shared']"), 0u);
    // Cached results of formulas are gone, and the workbook calculates when opened.
    EXPECT_EQ(sheet.count("//c[f]/v"), 0u);
    EXPECT_EQ(SheetPartXml(out.at("xl/workbook.xml")).attr("//calcPr", "fullCalcOnLoad"), "1");

    // B5:C5 is copied once per extra line, and A6:E6 moves with the total row. The count attribute
    // follows, going from 4 to 6.
    EXPECT_EQ(sheet.attrs("//mergeCell", "ref"),
              (std::vector<std::string>{"A1:F1", "B4:C4", "B5:C5", "B6:C6", "B7:C7", "A8:E8"}));
    EXPECT_EQ(sheet.attr("//mergeCells", "count"), "6");
    // The dimension end grows with the shift, from G8 to G10.
    EXPECT_EQ(sheet.attr("//dimension", "ref"), "A1:G10");
    // The autoFilter ends on the detail row, so it grows to row 7.
    EXPECT_EQ(sheet.attr("//autoFilter", "ref"), "A4:F7");
    EXPECT_EQ(sheet.attr("//conditionalFormatting", "sqref"), "F8");
    EXPECT_EQ(sheet.text("//cfRule/formula"), "F8>1000");
    // The validation on the detail cell D5 grows to D5:D7. The one on A8 moves to A10, and the A6
    // inside its formula moves to A8.
    EXPECT_EQ(sheet.attrs("//dataValidation", "sqref"), (std::vector<std::string>{"D5:D7", "A10"}));
    EXPECT_EQ(sheet.text("//dataValidation[2]/formula1"), "LEN(A8)+50");
    EXPECT_EQ(sheet.attr("//hyperlink", "ref"), "A10");
    EXPECT_EQ(sheet.attr("//selection", "activeCell"), "A10");
    // The manual break after row 6 follows that row to 8.
    EXPECT_EQ(sheet.attr("//brk", "id"), "8");

    const SheetPartXml drawing(out.at("xl/drawings/drawing1.xml"));
    // The zero-based anchor rows 6 and 8 both shift by the same 2.
    EXPECT_EQ(drawing.text("//xdr:from/xdr:row"), "8");
    EXPECT_EQ(drawing.text("//xdr:to/xdr:row"), "10");

    const SheetPartXml workbook(out.at("xl/workbook.xml"));
    // Absolute references below the detail row move too: the print area ends at $F$10 and the
    // named total points at $F$8.
    EXPECT_EQ(workbook.text("//definedName[1]"), "明细!$A$1:$F$10");
    EXPECT_EQ(workbook.text("//definedName[2]"), "明细!$F$8");

    const SheetPartXml summary(out.at("xl/worksheets/sheet2.xml"));
    // The cross-sheet reference moves and the cross-sheet range grows, while the quoted literal in
    // C1 is not treated as a reference.
    EXPECT_EQ(summary.text("//c[@r='A1']/f"), "明细!F8");
    EXPECT_EQ(summary.text("//c[@r='B1']/f"), "SUM('明细'!F5:F7)*2");
    EXPECT_EQ(summary.text("//c[@r='C1']/f"), "\"明细!F6\"");

    const SheetPartXml chain(out.at("xl/calcChain.xml"));
    // Entries for the copies F6, G6 and F7, G7 come right after those of row 5 and before the
    // moved total cells. Each entry now states its sheet index.
    EXPECT_EQ(chain.attrs("//c", "r"),
              (std::vector<std::string>{"F5", "G5", "F6", "G6", "F7", "G7", "F8", "G8", "A1", "B1", "C1"}));
    EXPECT_EQ(chain.attrs("//c", "i"),
              (std::vector<std::string>{"1", "1", "1", "1", "1", "1", "1", "1", "2", "2", "2"}));
}

// With one line the shift is zero, so rows, merges, the dimension, the print area and the drawing
// all stay where they were.
TEST(XlsxDetailRows, OneLineKeepsEveryRowWhereItWas) {
    const DetailFills details = goodsFills(1);
    const auto out = filled(expanded(GoodsWorkbook().entries, details), details);
    const SheetPartXml sheet(out.at("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(sheet.attrs("//row", "r"), (std::vector<std::string>{"1", "4", "5", "6", "8"}));
    EXPECT_EQ(shown(out, sheet, "A5"), "1");
    EXPECT_EQ(shown(out, sheet, "B5"), "钢材");
    EXPECT_EQ(shown(out, sheet, "E5"), "1200.5");
    EXPECT_EQ(sheet.text("//c[@r='F6']/f"), "SUM(F5:F5)");
    EXPECT_EQ(sheet.attrs("//mergeCell", "ref"),
              (std::vector<std::string>{"A1:F1", "B4:C4", "B5:C5", "A6:E6"}));
    EXPECT_EQ(sheet.attr("//dimension", "ref"), "A1:G8");
    EXPECT_EQ(SheetPartXml(out.at("xl/workbook.xml")).text("//definedName[1]"), "明细!$A$1:$F$8");
    EXPECT_EQ(SheetPartXml(out.at("xl/drawings/drawing1.xml")).text("//xdr:from/xdr:row"), "6");
    // The template's strings stay for cells outside the row; the line has strings of its own.
    EXPECT_TRUE(SharedStringTexts(out.at("xl/sharedStrings.xml")).contains(QStringLiteral(u"[<货物.品名>]")));
}

// With zero lines, row 5 stays in place but is hidden. Its placeholder cells keep no child at all,
// while the F5 formula and the SUM over F5:F5 remain, so the total is computed over an empty row.
TEST(XlsxDetailRows, NoLineHidesTheEmptiedRowSoTotalsReadZero) {
    const DetailFills details = goodsFills(0);
    const auto out = filled(expanded(GoodsWorkbook().entries, details), details);
    const SheetPartXml sheet(out.at("xl/worksheets/sheet1.xml"));
    // Nothing moves; the row stays hidden, its detail cells without a value and its formula
    // kept, so that the total over it is a total over nothing rather than a broken reference.
    EXPECT_EQ(sheet.attrs("//row", "r"), (std::vector<std::string>{"1", "4", "5", "6", "8"}));
    EXPECT_EQ(sheet.count("//row[@hidden='1']"), 1u);
    EXPECT_EQ(sheet.attr("//row[@hidden]", "r"), "5");
    for (const char* cell : {"A5", "B5", "D5", "E5"})
        EXPECT_EQ(sheet.count((std::string("//c[@r='") + cell + "']/*").c_str()), 0u) << cell;
    EXPECT_EQ(sheet.text("//c[@r='F5']/f"), "D5*E5");
    EXPECT_EQ(sheet.text("//c[@r='F6']/f"), "SUM(F5:F5)");
    EXPECT_EQ(shown(out, sheet, "A6"), "合计");
    EXPECT_EQ(shown(out, sheet, "A8"), "签约地点：北京");
    EXPECT_EQ(sheet.count("//c[f]/v"), 0u);
    EXPECT_EQ(sheet.attrs("//mergeCell", "ref"),
              (std::vector<std::string>{"A1:F1", "B4:C4", "B5:C5", "A6:E6"}));
    EXPECT_EQ(SheetPartXml(out.at("xl/workbook.xml")).text("//definedName[1]"), "明细!$A$1:$F$8");
    // No U+E000 character may remain in any shared string of the filled workbook.
    EXPECT_FALSE(SharedStringTexts(out.at("xl/sharedStrings.xml")).join(QString()).contains(QChar(0xE000)));
}

// What the clerk sees: the filled workbook opened by LibreOffice, which calculates it, and saved
// as text (cell contents as shown), row by row.
TEST(XlsxDetailRowsInOffice, TheTotalAddsEveryLineAndNumbersShowAsTyped) {
    // The test is skipped when no soffice executable is on the PATH.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the filled workbook as shown not tested";
    const DetailFills details = goodsFills(3);
    const QString dir = FreshTestDir(QStringLiteral("office"));
    // The expanded template is written unchanged (no replacement parts) as t.xlsx. DocumentFiller
    // then fills it into filled.xlsx and returns an empty string on success.
    WriteBytes(dir + QStringLiteral("/t.xlsx"), expanded(GoodsWorkbook().entries, details)->WriteToBytes({}));
    const Filling f(details);
    DocumentFiller filler;
    ASSERT_EQ(filler.FillXlsx(dir + QStringLiteral("/t.xlsx"), dir + QStringLiteral("/filled.xlsx"), f.pairs,
                              f.kinds),
              QString());
    QProcess office;
    // The user installation points at a profile directory inside the test dir. The converted file
    // is written to the same dir as filled.csv.
    office.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                               QUrl::fromLocalFile(dir + QStringLiteral("/profile")).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,true"),
                           QStringLiteral("--outdir"), dir, dir + QStringLiteral("/filled.xlsx")});
    // A run that has not finished within 180 seconds fails the test. If the CSV is missing, the
    // office's standard error is printed.
    ASSERT_TRUE(office.waitForFinished(180000));
    QFile csv(dir + QStringLiteral("/filled.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    // Carriage returns are dropped and trailing blank lines removed, so the row count matches
    // expected exactly.
    QStringList lines = QString::fromUtf8(csv.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    // Rows 2, 3 and 9 do not exist in the sheet and come out empty, and column C is the empty
    // right half of the B:C merges. F uses the 0.00 format, while G has no format. The total is
    // 2×1200.5 + 10×35 + 3×80.25 = 2401 + 350 + 240.75 = 2991.75, and G shows a tenth of it,
    // 299.175.
    const std::vector<QStringList> expected = {
        {QStringLiteral(u"合同编号：HT-001")},
        {},
        {},
        {QStringLiteral(u"序号"), QStringLiteral(u"品名"), QString(), QStringLiteral(u"数量"),
         QStringLiteral(u"单价"), QStringLiteral(u"金额")},
        {QStringLiteral("1"), QStringLiteral(u"钢材"), QString(), QStringLiteral("2"),
         QStringLiteral("1,200.50"), QStringLiteral("2401.00"), QStringLiteral("240.1")},
        {QStringLiteral("2"), QStringLiteral(u"水泥"), QString(), QStringLiteral("10"), QStringLiteral("35"),
         QStringLiteral("350.00"), QStringLiteral("35")},
        {QStringLiteral("3"), QStringLiteral(u"木料"), QString(), QStringLiteral("3"),
         QStringLiteral("80.25"), QStringLiteral("240.75"), QStringLiteral("24.075")},
        {QStringLiteral(u"合计"), QString(), QString(), QString(), QString(), QStringLiteral("2991.75"),
         QStringLiteral("299.175")},
        {},
        {QStringLiteral(u"签约地点：北京")},
    };
    ASSERT_EQ(size_t(lines.size()), expected.size());
    for (size_t row = 0; row < expected.size(); ++row) {
        // Cells are split on tab, and trailing empty cells are trimmed, so rows compare by their
        // meaningful content only.
        QStringList cells = lines[qsizetype(row)].split(QLatin1Char('\t'));
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        EXPECT_EQ(cells, expected[row]) << "row " << row + 1;
    }
}

// References as formulas write them, after the payment row 2 of sheet S became three rows.
TEST(XlsxDetailRows, FormulasReferToTheRowsWhereTheyAreNow) {
    // Row 5 becomes row 7. Here SUM(B2:B2), 2:2 and $B$1:$B$3 grow because they span row 2, whole
    // columns do not change, and the row-2 references B$2 and $B2 stay put. Literals, error
    // values, array constants, structured and external references, and 1.5E+3 are not cell
    // references, and 'O''Brien'!B6 names the other sheet. The reversed B7:B2 is written as B2:B9.
    struct Case {
        const char16_t* formula;
        const char16_t* moved;
    };
    // In the repeated row, as they read in its first and second copy (rows 2 and 3).
    const struct {
        // In the copies, a relative reference to the own row follows the copy, while $B$2 keeps
        // pointing at the first line. $B$5 lies below, so it becomes $B$7 in every copy. LOG10 has
        // the shape of a cell in column LOG but is a function name and stays.
        const char16_t* formula;
        const char16_t* first;
        const char16_t* second;
    } inRow[] = {
        {u"B2*$B$2", u"B2*$B$2", u"B3*$B$2"},                // the own line's cell, and the first line's
        {u"SUM($B$2:B2)", u"SUM($B$2:B2)", u"SUM($B$2:B3)"}, // a running total
        {u"B2/$B$5", u"B2/$B$7", u"B3/$B$7"},                // the share of the total below
        {u"LOG10(B2)", u"LOG10(B2)", u"LOG10(B3)"},
    };
    // Below it (row 5, now 7), and on another sheet.
    const Case below[] = {
        {u"SUM(B2:B2)", u"SUM(B2:B4)"},
        {u"SUM(B:B)", u"SUM(B:B)"},
        {u"SUM(2:2)", u"SUM(2:4)"},
        {u"SUM($B$1:$B$3)", u"SUM($B$1:$B$5)"},
        {u"B$2+$B2", u"B$2+$B2"},
        {u"\"B6\"&B6", u"\"B6\"&B8"},
        {u"IF(ISERROR(B1),#N/A,B1)", u"IF(ISERROR(B1),#N/A,B1)"},
        {u"'O''Brien'!B6+S!B6", u"'O''Brien'!B6+S!B8"},
        {u"T1[金额]+LOG10(B6)", u"T1[金额]+LOG10(B8)"},
        {u"1.5E+3+B6", u"1.5E+3+B8"},
        {u"[1]S!B6+B6", u"[1]S!B6+B8"},
        {u"SUM(B2:B6 B2)", u"SUM(B2:B8 B2)"},
        {u"B7:B2", u"B2:B9"},
        {u"{1,2;3,4}", u"{1,2;3,4}"},
        {u"ROW(B6)-ROW(B5)", u"ROW(B8)-ROW(B7)"},
    };
    // On O'Brien, S!B2:B2 grows because its unqualified end belongs to sheet S. 's'!$B$8 shows the
    // sheet name matched regardless of case. S!B2 is the first line itself and stays, and the
    // unqualified B6 points at O'Brien and does not change.
    const Case otherSheet[] = {
        {u"SUM(S!B2:B2)", u"SUM(S!B2:B4)"},
        {u"'s'!$B$6", u"'s'!$B$8"},
        {u"S!B2", u"S!B2"},
        {u"B6", u"B6"},
    };
    // A2 holds shared string 0, the 付款 placeholder, which makes row 2 the detail row. Its formulas
    // go into C2, D2 and onward, one per case.
    QString row2 = QStringLiteral("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c>");
    for (size_t i = 0; i < std::size(inRow); ++i)
        row2 += formulaCell(QString(QChar(char16_t(u'C' + i))) + QStringLiteral("2"),
                            QString::fromUtf16(inRow[i].formula));
    row2 += QStringLiteral("</row>");
    // Row 5 lies below the detail row, and its cases go into columns C onward.
    QString row5 = QStringLiteral("<row r=\"5\">");
    for (size_t i = 0; i < std::size(below); ++i)
        row5 += formulaCell(QString(QChar(char16_t(u'C' + i))) + QStringLiteral("5"),
                            QString::fromUtf16(below[i].formula));
    row5 += QStringLiteral("</row>");
    QString other = QStringLiteral("<row r=\"1\">");
    for (size_t i = 0; i < std::size(otherSheet); ++i)
        other += formulaCell(QString(QChar(char16_t(u'A' + i))) + QStringLiteral("1"),
                             QString::fromUtf16(otherSheet[i].formula));
    other += QStringLiteral("</row>");
    const auto entries = namedSheets({{QStringLiteral("S"), row2 + row5}, {QStringLiteral("O'Brien"), other}},
                                     {SharedStringItem(QStringLiteral(u"[<付款.金额>]"))});
    // Three payment lines give a shift of 2. Only the expansion is checked, read straight from the
    // package parts with no filling.
    const auto package = expanded(entries, payments(3));
    const SheetPartXml sheet(*package->find("xl/worksheets/sheet1.xml"));
    const SheetPartXml brien(*package->find("xl/worksheets/sheet2.xml"));
    for (size_t i = 0; i < std::size(inRow); ++i) {
        const std::string at = std::string(1, char('C' + i));
        EXPECT_EQ(sheet.text(("//c[@r='" + at + "2']/f").c_str()),
                  QString::fromUtf16(inRow[i].first).toStdString());
        EXPECT_EQ(sheet.text(("//c[@r='" + at + "3']/f").c_str()),
                  QString::fromUtf16(inRow[i].second).toStdString());
    }
    for (size_t i = 0; i < std::size(below); ++i) {
        const std::string at = std::string(1, char('C' + i)) + "7";
        EXPECT_EQ(sheet.text(("//c[@r='" + at + "']/f").c_str()),
                  QString::fromUtf16(below[i].moved).toStdString());
    }
    for (size_t i = 0; i < std::size(otherSheet); ++i) {
        const std::string at = std::string(1, char('A' + i)) + "1";
        EXPECT_EQ(brien.text(("//c[@r='" + at + "']/f").c_str()),
                  QString::fromUtf16(otherSheet[i].moved).toStdString());
    }
}

// Which rows repeat: those with detail placeholders of one table, whatever else they hold.
TEST(XlsxDetailRows, OnlyRowsOfOneTableRepeat) {
    // Index 2 names a column that is also a plain field, and index 3 holds the placeholder with
    // its brackets escaped in the XML.
    const QStringList shared = {
        SharedStringItem(QStringLiteral(u"[<货物.品名>]")),         // 0
        SharedStringItem(QStringLiteral(u"[<付款.金额>]")),         // 1
        SharedStringItem(QStringLiteral(u"[<付款.日期>]")),         // 2: a field has that name
        SharedStringItem(QStringLiteral(u"[&lt;付款.金额&gt;]元")), // 3: shown escaped
    };
    // Row 1 mixes goods and payments, so it is not repeated. Row 2 splits its placeholder across
    // two runs and includes 规格, a column goods lacks; it repeats with 品名 filled and 规格 left. Row 3
    // stays single because 付款.日期 is in the field names. Row 4 repeats for the payments.
    const QString rows = QStringLiteral(
        // goods and payments in one row: left as written
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        // an inline string with a column the table lacks
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>[&lt;货物.</t></r><r><t>品名&gt;]·"
        "[&lt;货物.规格&gt;]</t></r></is></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>3</v></c></row>");
    const auto entries = namedSheets({{QStringLiteral("S"), rows}}, shared);
    // Two goods lines push row 3 to 4 and turn row 4 into rows 5 and 6 for the two payment lines.
    DetailFills details = goodsFills(2);
    details.push_back(payments(2).front());
    const QSet<QString> fields{QStringLiteral(u"付款.日期")};
    auto out = filled(expanded(entries, details, fields), details);
    const SheetPartXml sheet(out.at("xl/worksheets/sheet1.xml"));
    EXPECT_EQ(sheet.attrs("//row", "r"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(shown(out, sheet, "A1"), "[<货物.品名>]");
    EXPECT_EQ(shown(out, sheet, "B1"), "[<付款.金额>]");
    const auto inlineText = [&](const char* ref) {
        return sheet.text((std::string("//c[@r='") + ref + "']/is/r[1]/t").c_str()) +
               sheet.text((std::string("//c[@r='") + ref + "']/is/r[2]/t").c_str());
    };
    EXPECT_EQ(inlineText("A2"), "钢材·[<货物.规格>]");
    EXPECT_EQ(inlineText("A3"), "水泥·[<货物.规格>]");
    EXPECT_EQ(shown(out, sheet, "A4"), "[<付款.日期>]");
    EXPECT_EQ(shown(out, sheet, "A5"), "100元");
    EXPECT_EQ(shown(out, sheet, "A6"), "200元");
}

// Row 1048570 with 7 lines reaches 1048570 + 6 = 1048576, the sheet's last row, and is accepted.
// One line more would need row 1048577, so the call throws a DocumentError naming the sheet.
TEST(XlsxDetailRows, MoreLinesThanASheetHoldsAreRefused) {
    const auto entries =
        namedSheets({{QStringLiteral("S"),
                      QStringLiteral("<row r=\"1048570\"><c r=\"A1048570\" t=\"s\"><v>0</v></c></row>")}},
                    {SharedStringItem(QStringLiteral(u"[<付款.金额>]"))});
    const auto package = OoxmlPackage::FromBytes(MakeZip(entries));
    DetailShape shape;
    // A shape table holds the table name, its column names and a line count. The count 7 is the
    // one raised by one at 594.
    shape.tables.push_back({kPayments, {QStringLiteral(u"金额")}, 7});
    EXPECT_EQ(RepeatXlsxDetailRows(*package, shape).count("xl/worksheets/sheet1.xml"), 1u);
    shape.tables.front().lines += 1;
    try {
        RepeatXlsxDetailRows(*package, shape);
        FAIL() << "no error";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral(u"明细行太多：工作表“S”将超过 1048576 行"));
    }
    // An empty shape rewrites no part at all.
    EXPECT_TRUE(RepeatXlsxDetailRows(*package, DetailShape()).empty());
}

// Rows 1 and 3 hold a plain string and row 2 the payment placeholder, so four lines add three
// rows. The table grows from A1:A3 to A1:A6, and its autoFilter from A1:A2 to A1:A5. The comment
// on the detail row stays at A2 and the one below moves to A6, while the chart range S!$A$2:$A$2
// grows to $A$5.
TEST(XlsxDetailRows, TablesCommentsAndChartsFollowTheRows) {
    auto entries = namedSheets(
        {{QStringLiteral("S"), QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"
                                              "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>"
                                              "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c></row>")}},
        {SharedStringItem(QStringLiteral(u"[<付款.金额>]")), SharedStringItem(QStringLiteral(u"金额"))});
    for (FixtureEntry& e : entries) {
        // The tablePart needs the r prefix, so the namespace is added to the root element. The
        // comments part is linked only through rId2 of the same sheet rels.
        if (e.name == "xl/worksheets/sheet1.xml")
            e.data.replace("<worksheet ", QByteArray("<worksheet xmlns:r=\"") + kRel.toUtf8() + "\" ")
                .replace("</worksheet>",
                         "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>");
    }
    entries.push_back(
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels({QStringLiteral("rId1"), QStringLiteral("table"), QStringLiteral("../tables/table1.xml"),
               QStringLiteral("rId2"), QStringLiteral("comments"), QStringLiteral("../comments1.xml")})});
    entries.push_back(
        {"xl/tables/table1.xml",
         utf8(QStringLiteral("<?xml version=\"1.0\"?><table xmlns=\"%1\" id=\"1\" name=\"T1\" "
                             "displayName=\"T1\" ref=\"A1:A3\" totalsRowCount=\"1\"><autoFilter "
                             "ref=\"A1:A2\"/><tableColumns count=\"1\"><tableColumn id=\"1\" "
                             "name=\"金额\"/></tableColumns></table>")
                  .arg(kMain))});
    entries.push_back(
        {"xl/comments1.xml",
         utf8(QStringLiteral("<?xml version=\"1.0\"?><comments xmlns=\"%1\"><authors><author>a"
                             "</author></authors><commentList><comment ref=\"A2\" authorId=\"0\">"
                             "<text><t>x</t></text></comment><comment ref=\"A3\" authorId=\"0\">"
                             "<text><t>y</t></text></comment></commentList></comments>")
                  .arg(kMain))});
    entries.push_back(
        {"xl/charts/chart1.xml",
         QByteArrayLiteral("<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"http://schemas."
                           "openxmlformats.org/drawingml/2006/chart\"><c:ser><c:val><c:numRef><c:f>"
                           "S!$A$2:$A$2</c:f></c:numRef></c:val></c:ser></c:chartSpace>")});
    const auto package = expanded(entries, payments(4));
    EXPECT_EQ(SheetPartXml(*package->find("xl/charts/chart1.xml")).text("//c:f"), "S!$A$2:$A$5");
    const SheetPartXml table(*package->find("xl/tables/table1.xml"));
    EXPECT_EQ(table.attr("/table", "ref"), "A1:A6");
    EXPECT_EQ(table.attr("//autoFilter", "ref"), "A1:A5");
    const SheetPartXml comments(*package->find("xl/comments1.xml"));
    EXPECT_EQ(comments.attrs("//comment", "ref"), (std::vector<std::string>{"A2", "A6"}));
}

TEST(XlsxDetailRows, DateColumnsFillDateCells) {
    auto entries =
        namedSheets({{QStringLiteral("S"), QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                                          "<c r=\"B1\" t=\"s\"><v>1</v></c></row>")}},
                    {SharedStringItem(QStringLiteral(u"[<付款.日期>]")),
                     SharedStringItem(QStringLiteral(u"于[<付款.日期>]前"))});
    // Only one cellXf exists at first, so a date style has to be added for the filled cells.
    entries.push_back(
        {"xl/styles.xml", utf8(QStringLiteral("<?xml version=\"1.0\"?><styleSheet xmlns=\"%1\"><cellXfs "
                                              "count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>")
                                   .arg(kMain))});
    DetailFills details = payments(2);
    // Kinds follow columns: 金额 keeps the default, and 日期 becomes a date written yyyy-MM-dd.
    details.front().kinds = {PlaceholderKind(), PlaceholderKind{kTypeDate, QStringLiteral("yyyy-MM-dd")}};
    const auto out = filled(expanded(entries, details), details);
    const SheetPartXml sheet(out.at("xl/worksheets/sheet1.xml"));
    // 2024-05-01 and 2024-05-02 as serial numbers, in a style that writes them as the record does.
    EXPECT_EQ(sheet.text("//c[@r='A1']/v"), "45413");
    EXPECT_EQ(sheet.text("//c[@r='A2']/v"), "45414");
    EXPECT_EQ(sheet.attr("//c[@r='A2']", "t"), "");
    const SheetPartXml styles(out.at("xl/styles.xml"));
    const std::string style = sheet.attr("//c[@r='A2']", "s");
    ASSERT_FALSE(style.empty());
    // xf is 1-based in XPath while the s attribute is 0-based, hence the + 1. The format code
    // found must render the date the same way the record's yyyy-MM-dd does.
    const std::string format =
        styles.attr(("//cellXfs/xf[" + std::to_string(std::stoi(style) + 1) + "]").c_str(), "numFmtId");
    EXPECT_EQ(styles.attr(("//numFmt[@numFmtId='" + format + "']").c_str(), "formatCode"),
              "yyyy\"-\"mm\"-\"dd");
    // Within other text a date stays text.
    EXPECT_EQ(shown(out, sheet, "B2"), "于2024-05-02前");
}
