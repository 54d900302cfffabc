// Filling by the kind of each field: number and date cells of workbooks, pictures in Word
// documents and workbooks.
#include "support/PackageFixture.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/CellValues.h"
#include "produce/CompiledTemplate.h"
#include "produce/DocumentFiller.h"
#include "produce/PdfConverter.h"
#include "produce/PictureParts.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <array>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <set>

using namespace tess::all;

namespace {

// Checks that filling by field kind turns number and date values into real spreadsheet numbers
// with a matching number format, and picture values into drawings in Word documents and workbooks.
// Each scenario builds a template in memory and writes it to a fresh directory. It fills the
// template through the document's processor (TXLSXProcessor or TDocXProcessor) via fillXlsx or
// fillDocx, and reads the output back as a map from entry name to bytes, which PartXml parses for
// XPath checks. Several tests then fill the same template through DocumentFiller and require
// identical output, and check whether CompiledTemplate::Compile accepts the template together with
// its kinds. The TypedFillInOffice tests render the output with LibreOffice and poppler tools, and
// skip when those are not installed.
struct PartXml {
    pugi::xml_document doc;
    // Parses one package entry and keeps whitespace-only text nodes, so a run or cell holding just
    // spaces is still seen. A failed parse is recorded as a non-fatal expectation with the raw
    // bytes as its message, so the test goes on.
    explicit PartXml(const QByteArray& bytes) {
        EXPECT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                                    pugi::parse_default | pugi::parse_ws_pcdata))
            << bytes.constData();
    }
    // Both helpers take XPath as written, with prefixes such as w: or xdr:. pugixml compares
    // element names literally and has no namespace handling, so the prefixes must match the part's
    // own, and unprefixed names match elements in the default namespace. at returns a null node
    // when nothing matches, which the tests use as false.
    pugi::xml_node at(const char* xpath) const { return doc.select_node(xpath).node(); }
    size_t count(const char* xpath) const { return doc.select_nodes(xpath).size(); }
};

// Writes bytes to a fresh directory as in.<ext>; returns the directory.
QString templateFile(const QByteArray& bytes, const char* ext) {
    const QString dir = FreshTestDir(QStringLiteral("typed"));
    WriteBytes(dir + QStringLiteral("/in.") + QString::fromLatin1(ext), bytes);
    return dir;
}

// Runs the processor path for a workbook: template to in.xlsx, open, replace with the given kinds,
// save as out.xlsx, and return every entry of the result. Open and save failures are non-fatal
// expectations, and the function still returns whatever ReadEntries reads.
std::map<std::string, QByteArray> fillXlsx(const QByteArray& xlsx, const ReplacementList& pairs,
                                           const PlaceholderKinds& kinds) {
    const QString dir = templateFile(xlsx, "xlsx");
    TXLSXProcessor p;
    EXPECT_TRUE(p.OpenXLSX(dir + QStringLiteral("/in.xlsx")));
    p.ReplaceAll(pairs, kinds);
    EXPECT_TRUE(p.SaveXLSX(dir + QStringLiteral("/out.xlsx")));
    return ReadEntries(dir + QStringLiteral("/out.xlsx"));
}

// Same sequence as fillXlsx, through the Word processor with in.docx and out.docx.
std::map<std::string, QByteArray> fillDocx(const QByteArray& docx, const ReplacementList& pairs,
                                           const PlaceholderKinds& kinds) {
    const QString dir = templateFile(docx, "docx");
    TDocXProcessor p;
    EXPECT_TRUE(p.OpenDocX(dir + QStringLiteral("/in.docx")));
    p.ReplaceAll(pairs, kinds);
    EXPECT_TRUE(p.SaveDocX(dir + QStringLiteral("/out.docx")));
    return ReadEntries(dir + QStringLiteral("/out.docx"));
}

// Stores picture bytes as seal.png in its own fresh directory and returns the path, which serves
// as the replacement value of a picture field.
QString picture(const QByteArray& png) {
    const QString path = FreshTestDir(QStringLiteral("pic")) + QStringLiteral("/seal.png");
    WriteBytes(path, png);
    return path;
}

std::shared_ptr<const OoxmlPackage> package(const QByteArray& bytes) {
    return OoxmlPackage::FromBytes(bytes);
}

// The number format a cell of a filled workbook is shown with: its style's format code (the
// built-in ones by name).
std::string formatOfCell(const std::map<std::string, QByteArray>& out, const pugi::xml_node& cell) {
    // Returns a bracketed marker instead of a format code when the workbook has no styles part,
    // when the cell's style index is past the cellXfs list, or when a custom id has no numFmt
    // entry. The failure message then shows which of these happened.
    if (!out.count("xl/styles.xml"))
        return "(no styles part)";
    const PartXml styles(out.at("xl/styles.xml"));
    const pugi::xpath_node_set xfs = styles.doc.select_nodes("/styleSheet/cellXfs/xf");
    // A cell without s uses style 0, the first xf.
    const size_t style = size_t(cell.attribute("s").as_int(0));
    if (style >= xfs.size())
        return "(no such style)";
    const int id = xfs[style].node().attribute("numFmtId").as_int();
    // Only the built-in ids these tests meet are named, and 14 is shown as (date) rather than as a
    // code. Any other id is looked up among the workbook's own numFmt entries by its numFmtId.
    static const std::map<int, std::string> builtin = {
        {0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {14, "(date)"}, {49, "@"}};
    if (const auto it = builtin.find(id); it != builtin.end())
        return it->second;
    const std::string path = "/styleSheet/numFmts/numFmt[@numFmtId='" + std::to_string(id) + "']";
    const pugi::xml_node f = styles.doc.select_node(path.c_str()).node();
    return f ? f.attribute("formatCode").value() : "(missing format)";
}

} // namespace

// NumberCell accepts plain decimal text with an optional sign, thousands groups of three and a
// decimal point. It returns the value with a format code that writes the number back as typed: 007
// keeps its width through 000, 12,000.50 keeps grouping and two decimals, and a leading + becomes
// a quoted literal. Text beyond 15 digits or 15 decimals stays text, as do -0.00, exponents, a
// bare leading or trailing point, malformed groups, units and full-width digits.
TEST(CellValues, NumbersWithTheFormatThatWritesThemBack) {
    const struct {
        const char* text;
        const char* value; // nullptr: stays text
        const char* code;
    } cases[] = {
        {"12,000.50", "12000.5", "#,##0.00"},
        {"1234.5", "1234.5", "0.0"},
        {"-7", "-7", "0"},
        {" 12 ", "12", "0"},
        {"+0.25", "0.25", "\"+\"0.00"},
        {"0.05", "0.05", "0.00"},
        {"007", "7", "000"},
        {"0,123", "123", "0,000"},
        {"-1,234,567.5", "-1234567.5", "#,##0.0"},
        {"123456789012345", "123456789012345", "0"},
        {"0.000000000000001", "1e-15", "0.000000000000000"},
        {"1234567890123456", nullptr, nullptr},    // more digits than a sheet shows
        {"6222021234567890123", nullptr, nullptr}, // an account number kept as typed
        {"0.0000000000000001", nullptr, nullptr},  // more decimals than a format writes
        {"-0.00", nullptr, nullptr},
        {"1,23", nullptr, nullptr},
        {"约一千", nullptr, nullptr},
        {"1e5", nullptr, nullptr},
        {".5", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"12元", nullptr, nullptr},
        {"12,345", "12345", "#,##0"},
        {"1,234,56", nullptr, nullptr},
        {"1234,567", nullptr, nullptr},
        {",123", nullptr, nullptr},
        {"1,000.", nullptr, nullptr},
        {"1.", nullptr, nullptr},
        {"1..2", nullptr, nullptr},
        {"+-1", nullptr, nullptr},
        {"-", nullptr, nullptr},
        {"１２", nullptr, nullptr}, // digits of another width are not read as a number
    };
    // A case must give either no cell at all or both its value and its code. ASSERT stops at the
    // first case whose acceptance differs, since its value and code would then be meaningless.
    for (const auto& c : cases) {
        const auto cell = NumberCell(QString::fromUtf8(c.text));
        ASSERT_EQ(cell.has_value(), c.value != nullptr) << c.text;
        if (cell) {
            EXPECT_EQ(cell->value, QString::fromLatin1(c.value)) << c.text;
            EXPECT_EQ(cell->formatCode, QString::fromLatin1(c.code)) << c.text;
        }
    }
}

TEST(CellValues, DatesWithTheFieldsOwnPattern) {
    // The 1900 system counts a 29 February 1900 that never was.
    EXPECT_EQ(DateSerial(QDate(1900, 1, 1)), 1);
    EXPECT_EQ(DateSerial(QDate(1900, 2, 28)), 59);
    // 28 February is day 59 and 1 March is day 61. Day 60 is the counted 29 February, so every
    // later date is one higher than a plain day count from 31 December 1899.
    EXPECT_EQ(DateSerial(QDate(1900, 3, 1)), 61);
    // 45366 is the serial every date cell below must hold for this day.
    EXPECT_EQ(DateSerial(QDate(2024, 3, 15)), 45366);
    // A date before 1900 has no serial and gives an empty result.
    EXPECT_FALSE(DateSerial(QDate(1899, 12, 31)));

    // DateFormatCode turns a field's date pattern into a spreadsheet code: month M and day d or D
    // map to lower-case m and d, every separator or other literal is double-quoted, single-quoted
    // text becomes a double-quoted literal, and an empty pattern gives year-month-day with
    // hyphens.
    const std::pair<const char*, const char*> codes[] = {
        {"", "yyyy\"-\"mm\"-\"dd"},           {"yyyy年M月d日", "yyyy\"年\"m\"月\"d\"日\""},
        {"yyyy.MM.DD", "yyyy\".\"mm\".\"dd"}, {"yy/m/d", "yy\"/\"m\"/\"d"},
        {"'第'yyyy'年'", "\"第\"yyyy\"年\""},
    };
    for (const auto& [pattern, code] : codes)
        EXPECT_EQ(DateFormatCode(QString::fromUtf8(pattern)), QString::fromUtf8(code)) << pattern;

    // DateCell reads the text with the field's pattern and returns both the serial as text and the
    // matching code.
    const auto date = DateCell(QStringLiteral(u"2024年3月15日"), QStringLiteral(u"yyyy年M月d日"));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->value, QStringLiteral("45366"));
    EXPECT_EQ(date->formatCode, QStringLiteral(u"yyyy\"年\"m\"月\"d\"日\""));
    // With an empty pattern the hyphenated form is read.
    EXPECT_EQ(DateCell(QStringLiteral("2024-03-15"), QString())->value, QStringLiteral("45366"));
    // Text that does not fit the pattern, is not a date, or falls before 1900 gives nothing.
    EXPECT_FALSE(DateCell(QStringLiteral("2024-03-15"), QStringLiteral(u"yyyy年M月d日")));
    EXPECT_FALSE(DateCell(QStringLiteral(u"下月"), QString()));
    EXPECT_FALSE(DateCell(QStringLiteral("1899-12-31"), QString()));
}

// Fills one workbook with a number, a date, a text and an unreadable number field. It checks
// cells, the added styles, the formula, the shared strings and the calculation flag, then compares
// against a fill without kinds and a fill through DocumentFiller.
TEST(XlsxTypedFill, NumberAndDateCellsBecomeNumbersAndEverythingElseStaysText) {
    const QStringList shared = {
        SharedStringItem(ph(QStringLiteral(u"金额"))), SharedStringItem(ph(QStringLiteral(u"日期"))),
        SharedStringItem(QStringLiteral(u"合计 ") + ph(QStringLiteral(u"金额"))),
        SharedStringItem(ph(QStringLiteral(u"名称"))), SharedStringItem(ph(QStringLiteral(u"件数")))};
    // A1 and B1 are whole-cell placeholders with styles 3 and 4. C1 holds a placeholder inside
    // other text, and F1 holds the amount as an inline string. A2 is a formula over A1 with a
    // cached 0.
    const QByteArray xlsx = OfficeXlsx(
        shared,
        {QStringLiteral("<c r=\"A1\" s=\"3\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"4\" t=\"s\"><v>1</v></c>"
                        "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c>"
                        "<c r=\"E1\" t=\"s\"><v>4</v></c>"
                        "<c r=\"F1\" s=\"5\" t=\"inlineStr\"><is><t>[&lt;金额&gt;]</t></is></c>"),
         QStringLiteral("<c r=\"A2\"><f>A1*0.13</f><v>0</v></c>")});
    const ReplacementList pairs = {{ph(QStringLiteral(u"金额")), QStringLiteral("1,234.50")},
                                   {ph(QStringLiteral(u"日期")), QStringLiteral(u"2024年3月15日")},
                                   {ph(QStringLiteral(u"名称")), QStringLiteral(u"张三")},
                                   {ph(QStringLiteral(u"件数")), QStringLiteral(u"约十件")}};
    // The last field has number kind but a value that cannot be read as a number, so its cell must
    // stay text.
    const PlaceholderKinds kinds = {
        {ph(QStringLiteral(u"金额")), {kTypeNumber, QStringLiteral("#,##0.00")}},
        {ph(QStringLiteral(u"日期")), {kTypeDate, QStringLiteral(u"yyyy年M月d日")}},
        {ph(QStringLiteral(u"名称")), {kTypeText, QString()}},
        {ph(QStringLiteral(u"件数")), {kTypeNumber, QString()}}};

    const auto out = fillXlsx(xlsx, pairs, kinds);
    const PartXml sheet(out.at("xl/worksheets/sheet1.xml"));
    struct Cell {
        const char* ref;
        const char* type; // "" for a number cell
        const char* value;
        const char* format; // the number format it is shown with
    };
    // The template has no styles part: one is added with the formats the values need.
    for (const Cell& c :
         {Cell{"A1", "", "1234.5", "#,##0.00"}, Cell{"B1", "", "45366", "yyyy\"年\"m\"月\"d\"日\""},
          Cell{"C1", "s", "2", "General"}, Cell{"D1", "s", "3", "General"}, Cell{"E1", "s", "4", "General"},
          Cell{"F1", "", "1234.5", "#,##0.00"}}) {
        SCOPED_TRACE(c.ref);
        const pugi::xml_node cell = sheet.at((std::string("//c[@r='") + c.ref + "']").c_str());
        // A converted cell has no t attribute, so value() gives an empty string for it.
        EXPECT_STREQ(cell.attribute("t").value(), c.type);
        EXPECT_STREQ(cell.child_value("v"), c.value);
        EXPECT_EQ(formatOfCell(out, cell), c.format);
        // F1 started as an inline string; as a number it must lose the is element, not only its t
        // attribute.
        EXPECT_FALSE(cell.child("is"));
    }
    // The added styles part must be reachable: a workbook relationship to styles.xml and a
    // content-type override for it.
    EXPECT_TRUE(PartXml(out.at("xl/_rels/workbook.xml.rels")).at("//Relationship[@Target='styles.xml']"));
    EXPECT_TRUE(PartXml(out.at("[Content_Types].xml")).at("//Override[@PartName='/xl/styles.xml']"));
    // Formulas stay; their cached results go, so that every program calculates them anew.
    EXPECT_STREQ(sheet.at("//c[@r='A2']").child_value("f"), "A1*0.13");
    // Only the cached v is removed; the f element stays as written.
    EXPECT_FALSE(sheet.at("//c[@r='A2']").child("v"));
    // Shared strings keep their places: text cells still show theirs.
    const QStringList texts = SharedStringTexts(out.at("xl/sharedStrings.xml"));
    // The list keeps all five entries, so the indexes held by other cells stay valid. Only entries
    // 2 to 4 are checked: the amount inside other text keeps the value as typed, 1,234.50, and the
    // unreadable number keeps its text.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts.mid(2), (QStringList{QStringLiteral(u"合计 1,234.50"), QStringLiteral(u"张三"),
                                         QStringLiteral(u"约十件")}));
    // The workbook is marked to calculate when opened; calcPr stands before extLst.
    const PartXml workbook(out.at("xl/workbook.xml"));
    const pugi::xml_node calc = workbook.at("/workbook/calcPr");
    EXPECT_STREQ(calc.attribute("fullCalcOnLoad").value(), "1");
    EXPECT_STREQ(calc.next_sibling().name(), "extLst");

    // Without kinds nothing of this happens.
    const auto plain = fillXlsx(xlsx, pairs, {});
    // Without kinds, A1 stays a shared-string cell, the formula keeps its cached 0, and
    // workbook.xml is byte for byte the template's, read again from a fresh copy.
    EXPECT_STREQ(PartXml(plain.at("xl/worksheets/sheet1.xml")).at("//c[@r='A1']").attribute("t").value(),
                 "s");
    EXPECT_STREQ(PartXml(plain.at("xl/worksheets/sheet1.xml")).at("//c[@r='A2']").child_value("v"), "0");
    EXPECT_EQ(plain.at("xl/workbook.xml"),
              ReadEntries(templateFile(xlsx, "xlsx") + QStringLiteral("/in.xlsx")).at("xl/workbook.xml"));

    // Such a workbook cannot be compiled: the filler goes through the processor and writes the same.
    EXPECT_FALSE(CompiledTemplate::Compile(package(xlsx), kDocTypeXlsx, pairs, kinds));
    // Compile fails only when the kinds are passed; the same pairs alone still compile.
    EXPECT_TRUE(CompiledTemplate::Compile(package(xlsx), kDocTypeXlsx, pairs));
    const QString dir = templateFile(xlsx, "xlsx");
    DocumentFiller filler;
    // FillXlsx reports success with an empty message, and its sheet is compared byte for byte with
    // the processor's.
    ASSERT_EQ(
        filler.FillXlsx(dir + QStringLiteral("/in.xlsx"), dir + QStringLiteral("/f.xlsx"), pairs, kinds),
        QString());
    EXPECT_EQ(ReadEntries(dir + QStringLiteral("/f.xlsx")).at("xl/worksheets/sheet1.xml"),
              out.at("xl/worksheets/sheet1.xml"));
}

namespace {

// A workbook whose typed cells carry every kind of style a template may give them: General (0),
// text (1), a percentage in another font (2), a date (3), the amount format itself (4) and a
// text prefix (5). What each cell must show is the text of the record, as it is stored.
struct StyledWorkbook {
    // Style 2 uses font 1, the bold one. Style 4's built-in id 4 is the #,##0.00 code named in
    // formatOfCell, so cells with it need no new style. The sheet has no numFmts element, so any
    // custom code must create one.
    QByteArray styles = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"2\"><font><sz val=\"11\"/></font><font><b/><sz val=\"11\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"10\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
        "applyFont=\"1\"/>"
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" quotePrefix=\"1\"/></cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        "</styleSheet>");
    // Placeholder names in the order of shared strings 0 to 5.
    QStringList names = {QStringLiteral(u"金额"), QStringLiteral(u"日期"), QStringLiteral(u"账号"),
                         QStringLiteral(u"欠款"), QStringLiteral(u"编号"), QStringLiteral(u"签订")};
    // Row 1 puts the amount under each of the six styles, plus G1 without a style. Row 2 puts the
    // date under styles 0 to 3. Row 3 holds the account number, the debt, the code and the signing
    // date. A4 adds A1 and B3 over a cached 0.
    QByteArray xlsx = OfficeXlsx(
        {SharedStringItem(ph(names[0])), SharedStringItem(ph(names[1])), SharedStringItem(ph(names[2])),
         SharedStringItem(ph(names[3])), SharedStringItem(ph(names[4])), SharedStringItem(ph(names[5]))},
        {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\" t=\"s\"><v>0</v></c>"
                        "<c r=\"C1\" s=\"2\" t=\"s\"><v>0</v></c><c r=\"D1\" s=\"3\" t=\"s\"><v>0</v></c>"
                        "<c r=\"E1\" s=\"4\" t=\"s\"><v>0</v></c><c r=\"F1\" s=\"5\" t=\"s\"><v>0</v></c>"
                        "<c r=\"G1\" t=\"s\"><v>0</v></c>"),
         QStringLiteral("<c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" s=\"1\" t=\"s\"><v>1</v></c>"
                        "<c r=\"C2\" s=\"2\" t=\"s\"><v>1</v></c><c r=\"D2\" s=\"3\" t=\"s\"><v>1</v></c>"),
         QStringLiteral("<c r=\"A3\" t=\"s\"><v>2</v></c><c r=\"B3\" t=\"s\"><v>3</v></c>"
                        "<c r=\"C3\" t=\"s\"><v>4</v></c><c r=\"D3\" s=\"3\" t=\"s\"><v>5</v></c>"),
         QStringLiteral("<c r=\"A4\"><f>A1+B3</f><v>0</v></c>")},
        styles);
    // 12,000.50 reads as 12000.5, -1,234 as -1234 and 007 as 7. The dotted 2024.03.05 gives 45356,
    // ten days before 45366. The 19-digit account number stays text, and A4 must show 12000.5 -
    // 1234 = 10766.5.
    ReplacementList pairs = {{ph(names[0]), QStringLiteral("12,000.50")},
                             {ph(names[1]), QStringLiteral(u"2024年3月15日")},
                             {ph(names[2]), QStringLiteral("6222021234567890123")},
                             {ph(names[3]), QStringLiteral("-1,234")},
                             {ph(names[4]), QStringLiteral("007")},
                             {ph(names[5]), QStringLiteral("2024.03.05")}};
    // Three number fields have no format of their own, so their codes come from the typed text.
    PlaceholderKinds kinds = {{ph(names[0]), {kTypeNumber, QStringLiteral("#,##0.00")}},
                              {ph(names[1]), {kTypeDate, QStringLiteral(u"yyyy年M月d日")}},
                              {ph(names[2]), {kTypeNumber, QString()}},
                              {ph(names[3]), {kTypeNumber, QString()}},
                              {ph(names[4]), {kTypeNumber, QString()}},
                              {ph(names[5]), {kTypeDate, QStringLiteral("yyyy.MM.dd")}}};
    // Each row as a spreadsheet program must show it.
    std::vector<QStringList> shown = {QStringList(7, QStringLiteral("12,000.50")),
                                      QStringList(4, QStringLiteral(u"2024年3月15日")),
                                      {QStringLiteral("6222021234567890123"), QStringLiteral("-1,234"),
                                       QStringLiteral("007"), QStringLiteral("2024.03.05")},
                                      {QStringLiteral("10766.5")}};
};

} // namespace

// Checks every typed cell's value and format, then how the styles were copied: which xf each cell
// points to, how many were added, what the copies keep and drop, and where custom formats are
// written.
TEST(XlsxTypedFill, TypedCellsGetTheFormatOfTheStoredTextWithTheRestOfTheirStyle) {
    const StyledWorkbook w;
    const auto out = fillXlsx(w.xlsx, w.pairs, w.kinds);
    const PartXml sheet(out.at("xl/worksheets/sheet1.xml"));
    const PartXml styles(out.at("xl/styles.xml"));
    // Looks up a cell by its r reference; a missing cell yields a null node whose attributes read
    // as empty.
    const auto cell = [&](const char* ref) {
        return sheet.at((std::string("//c[@r='") + ref + "']").c_str());
    };
    const std::string amount = "#,##0.00", date = "yyyy\"年\"m\"月\"d\"日\"";
    // Whatever number format the template style had (text, percentage, date or General), the
    // amount and date cells end with the field's code. Row 3 takes its codes from the typed text.
    const struct {
        const char* ref;
        const char* value; // nullptr: still the shared string
        std::string format;
    } cells[] = {{"A1", "12000.5", amount}, {"B1", "12000.5", amount}, {"C1", "12000.5", amount},
                 {"D1", "12000.5", amount}, {"E1", "12000.5", amount}, {"F1", "12000.5", amount},
                 {"G1", "12000.5", amount}, {"A2", "45366", date},     {"B2", "45366", date},
                 {"C2", "45366", date},     {"D2", "45366", date},     {"A3", nullptr, "General"},
                 {"B3", "-1234", "#,##0"},  {"C3", "7", "000"},        {"D3", "45356", "yyyy\".\"mm\".\"dd"}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(formatOfCell(out, cell(c.ref)), c.format);
        if (c.value) {
            EXPECT_STREQ(cell(c.ref).attribute("t").value(), "");
            EXPECT_STREQ(cell(c.ref).child_value("v"), c.value);
        } else {
            EXPECT_STREQ(cell(c.ref).attribute("t").value(), "s");
        }
    }
    // A style that writes the format already is kept; the others are copied once per style and
    // format, keeping the rest of the style (the percentage cell's font) and dropping the text
    // prefix. The styles the template had are left as they were.
    EXPECT_STREQ(cell("E1").attribute("s").value(), "4");
    // G1 has no s, so it shares style 0's amount copy with A1.
    EXPECT_STREQ(cell("G1").attribute("s").value(), cell("A1").attribute("s").value());
    // One source style gets a separate copy for each format it is needed with.
    EXPECT_STRNE(cell("A1").attribute("s").value(), cell("A2").attribute("s").value());
    const pugi::xpath_node_set xfs = styles.doc.select_nodes("/styleSheet/cellXfs/xf");
    // 6 of the template; amount from styles 0, 1, 2, 3, 5; date from 0, 1, 2, 3; "#,##0" and
    // "000" from 0; the dotted date from 3.
    EXPECT_EQ(xfs.size(), 6u + 5 + 4 + 2 + 1);
    // 6 + 5 + 4 + 2 + 1 = 18 entries, and the count attribute must be raised to match.
    EXPECT_EQ(styles.at("/styleSheet/cellXfs").attribute("count").as_uint(), xfs.size());
    // C1's copy of style 2 keeps font 1 and marks its number format as applied.
    const pugi::xml_node percent = xfs[size_t(cell("C1").attribute("s").as_int())].node();
    EXPECT_STREQ(percent.attribute("fontId").value(), "1");
    EXPECT_STREQ(percent.attribute("applyNumberFormat").value(), "1");
    // Checked on the copy F1 points to; the template's style 5 itself is left as it was.
    EXPECT_FALSE(xfs[size_t(cell("F1").attribute("s").as_int())].node().attribute("quotePrefix"));
    // The first six entries still carry the template's numFmtIds, so the copies were appended
    // rather than edited in place.
    const std::array<const char*, 6> templateFormats = {"0", "49", "10", "14", "4", "0"};
    for (size_t i = 0; i < templateFormats.size(); ++i)
        EXPECT_STREQ(xfs[i].node().attribute("numFmtId").value(), templateFormats[i]);
    // Custom formats are numbered from 164, each written once, first in the style sheet.
    const pugi::xml_node numFmts = styles.at("/styleSheet/numFmts");
    // numFmts must precede fonts in a style sheet, so it is inserted as the first child instead of
    // appended.
    EXPECT_EQ(numFmts, styles.doc.document_element().first_child());
    // Three codes have ids of 164 and up, and the Chinese date code is written once although four
    // styles use it.
    EXPECT_EQ(numFmts.attribute("count").as_uint(), 3u);
    EXPECT_EQ(styles.count("/styleSheet/numFmts/numFmt[@numFmtId>=164]"), 3u);
    EXPECT_EQ(styles.count(("/styleSheet/numFmts/numFmt[@formatCode='" + date + "']").c_str()), 1u);
    // The account number stays the text it was.
    EXPECT_EQ(SharedStringTexts(out.at("xl/sharedStrings.xml")).at(2), QStringLiteral("6222021234567890123"));

    // The same workbook filled by the production filler is byte for byte what the processor wrote.
    EXPECT_TRUE(CompiledTemplate::Compile(package(w.xlsx), kDocTypeXlsx, w.pairs, w.kinds));
    const QString dir = templateFile(w.xlsx, "xlsx");
    DocumentFiller filler;
    ASSERT_EQ(
        filler.FillXlsx(dir + QStringLiteral("/in.xlsx"), dir + QStringLiteral("/f.xlsx"), w.pairs, w.kinds),
        QString());
    EXPECT_EQ(ReadEntries(dir + QStringLiteral("/f.xlsx")), out);
}

// A style sheet with no cellXfs, or with an empty one, has no style to copy. The number field then
// stays a shared string holding 1,000 as typed, and styles.xml is left untouched.
TEST(XlsxTypedFill, StylesThatCannotTakeAFormatLeaveTheCellText) {
    const QByteArray unusable[] = {"<?xml version=\"1.0\"?><styleSheet/>",
                                   "<?xml version=\"1.0\"?><styleSheet><cellXfs count=\"0\"/></styleSheet>"};
    for (const QByteArray& styles : unusable) {
        SCOPED_TRACE(styles.toStdString());
        const QByteArray xlsx = OfficeXlsx({SharedStringItem(ph(QStringLiteral("A")))},
                                           {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>")}, styles);
        const auto out = fillXlsx(xlsx, {{ph(QStringLiteral("A")), QStringLiteral("1,000")}},
                                  {{ph(QStringLiteral("A")), {kTypeNumber, QString()}}});
        EXPECT_STREQ(PartXml(out.at("xl/worksheets/sheet1.xml")).at("//c[@r='A1']").attribute("t").value(),
                     "s");
        EXPECT_EQ(SharedStringTexts(out.at("xl/sharedStrings.xml")), QStringList{QStringLiteral("1,000")});
        EXPECT_EQ(out.at("xl/styles.xml"), styles);
    }
}

// What a spreadsheet program shows: the filled workbook saved as text by LibreOffice (cell
// contents as shown), row by row.
TEST(TypedFillInOffice, EveryTypedCellShowsTheStoredText) {
    // soffice must be on the path; otherwise the test is skipped, not failed.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: cells as shown not tested";
    const StyledWorkbook w;
    const QString dir = FreshTestDir(QStringLiteral("shown"));
    WriteBytes(dir + QStringLiteral("/t.xlsx"), w.xlsx);
    DocumentFiller filler;
    ASSERT_EQ(filler.FillXlsx(dir + QStringLiteral("/t.xlsx"), dir + QStringLiteral("/filled.xlsx"), w.pairs,
                              w.kinds),
              QString());
    // The conversion uses its own profile under the test directory, passed as a file URL, so it
    // neither shares nor changes the user's LibreOffice profile.
    QProcess office;
    // Tab-separated, UTF-8, cell contents as shown.
    office.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                               QUrl::fromLocalFile(dir + QStringLiteral("/profile")).toString(),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,true"),
                           QStringLiteral("--outdir"), dir, dir + QStringLiteral("/filled.xlsx")});
    // Waits at most 180 seconds for the conversion.
    ASSERT_TRUE(office.waitForFinished(180000));
    QFile csv(dir + QStringLiteral("/filled.csv"));
    // If no CSV appears, LibreOffice's error output becomes the failure message.
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    // Trailing blank lines are dropped before the row count is compared with the four rows of
    // shown.
    QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    ASSERT_EQ(size_t(lines.size()), w.shown.size());
    for (size_t row = 0; row < w.shown.size(); ++row) {
        // Carriage returns are removed and each line is split at tabs. Trailing empty fields are
        // dropped, so a row shorter than the widest one compares by its filled cells only.
        QStringList cells = lines[qsizetype(row)].remove(QLatin1Char('\r')).split(QLatin1Char('\t'));
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        EXPECT_EQ(cells, w.shown[row]) << "row " << row + 1;
    }
}

// The workbook's calcPr already has calcId and fullCalcOnLoad set to 0. The fill must set the flag
// to 1 on that element, keep calcId, and add no second calcPr.
TEST(XlsxTypedFill, AnExistingCalcPrGetsTheAttributeAndKeepsItsOwn) {
    std::vector<FixtureEntry> entries = XlsxEntries(nullptr, {{1, {QStringLiteral("<c><v>1</v></c>")}}});
    // Replaces the fixture's workbook.xml with one that already holds calcPr.
    for (FixtureEntry& e : entries) {
        if (e.name == "xl/workbook.xml")
            e.data = "<?xml version=\"1.0\"?><workbook><sheets/><calcPr calcId=\"191029\" "
                     "fullCalcOnLoad=\"0\"/></workbook>";
    }
    // The sheet's only cell is a plain number; a number kind is passed anyway.
    const auto out = fillXlsx(MakeZip(entries), {{ph(QStringLiteral("A")), QStringLiteral("1")}},
                              {{ph(QStringLiteral("A")), {kTypeNumber, QString()}}});
    const PartXml workbook(out.at("xl/workbook.xml"));
    EXPECT_EQ(workbook.count("/workbook/calcPr"), 1u);
    EXPECT_STREQ(workbook.at("/workbook/calcPr").attribute("calcId").value(), "191029");
    EXPECT_STREQ(workbook.at("/workbook/calcPr").attribute("fullCalcOnLoad").value(), "1");
}

// ReadPictureFile reports extension, pixel size and resolution. PictureExtent turns them into EMU
// at 914400 per inch, either from the natural size or from a size format, with a text-width limit
// as its last argument.
TEST(PictureParts, SizesFromTheFileOrTheFormat) {
    const auto small = ReadPictureFile(picture(MakePng(96, 48, 192)));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->ext, "png");
    EXPECT_EQ(small->width, 96);
    EXPECT_NEAR(small->dpiX, 192, 0.5);
    // Natural size at the file's resolution; a picture wider than the text is scaled down.
    const auto [cx, cy] = PictureExtent(*small, QString(), kDefaultTextWidthEmu);
    // 96 px at 192 dpi is half an inch, 457200 EMU; 48 px is a quarter inch, 228600.
    EXPECT_NEAR(double(cx), 457200, 300);
    EXPECT_NEAR(double(cy), 228600, 300);
    // With a limit of 228600 the width is capped, and the height keeps the 2:1 ratio at 114300.
    const auto [wide, high] = PictureExtent(*small, QString(), 228600);
    EXPECT_EQ(wide, 228600);
    EXPECT_NEAR(double(high), 114300, 300);
    // Without a resolution in the file: 96 dpi.
    const auto plain = ReadPictureFile(picture(MakePng(96, 96)));
    ASSERT_TRUE(plain);
    // 96 px at the assumed 96 dpi is one inch, 914400, and a limit of 0 does not cap it.
    EXPECT_NEAR(double(PictureExtent(*plain, QString(), 0).first), 914400, 1000);
    // The field editor proposes "150*150" (pixels at 96 per inch); units and the older "x" are read too.
    for (const auto& [format, w, h] :
         std::vector<std::tuple<QString, qint64, qint64>>{{QStringLiteral("150*150"), 1428750, 1428750},
                                                          {QStringLiteral(" 150 * 100 px "), 1428750, 952500},
                                                          {QStringLiteral("40*30mm"), 1440000, 1080000},
                                                          {QStringLiteral(u"40×30MM"), 1440000, 1080000},
                                                          {QStringLiteral("40x40mm"), 1440000, 1440000},
                                                          {QStringLiteral("40x30mm"), 1440000, 1080000},
                                                          {QStringLiteral("4x3cm"), 1440000, 1080000},
                                                          {QStringLiteral("4.5*3cm"), 1620000, 1080000}}) {
        // Pixels count 96 per inch, so 150 px is 150/96 × 914400 = 1428750 and 100 px is 952500.
        // 40 mm is 1440000, that is 36000 per millimetre, so 4.5 cm is 1620000. The limit of 1 EMU
        // has no effect once the format gives a size.
        EXPECT_EQ(PictureExtent(*small, format, 1), std::make_pair(w, h)) << format.toStdString();
    }
    // A size needs two positive numbers joined by *, x or ×, with an optional px, mm or cm unit in
    // any case. A single value, inches, a zero, a doubled separator, a number format and empty
    // text give nothing.
    for (const char* format : {"40mm", "40x40in", "0x3cm", "150*0", "150**150", "#,##0.00", ""})
        EXPECT_FALSE(PictureSizeFromFormat(QString::fromLatin1(format))) << format;
    // Other formats give their size and resolution too.
    for (const auto& [format, ext] : {std::pair{"JPG", "jpg"}, {"BMP", "bmp"}}) {
        // JPEG and BMP files of 30 × 20 px at 150 dpi must report the same size and resolution,
        // with the extensions jpg and bmp.
        const auto other = ReadPictureFile(picture(MakeImage(30, 20, 150, format)));
        ASSERT_TRUE(other) << format;
        EXPECT_EQ(other->ext, ext);
        EXPECT_EQ(std::make_pair(other->width, other->height), std::make_pair(30, 20)) << format;
        EXPECT_NEAR(other->dpiX, 150, 0.5) << format;
    }
    // An empty path is not a picture, and neither is a .png file holding nothing past its first
    // header bytes.
    EXPECT_FALSE(ReadPictureFile(QString()));
    const QString notPicture = FreshTestDir(QStringLiteral("np")) + QStringLiteral("/x.png");
    WriteBytes(notPicture, "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(ReadPictureFile(notPicture));
}

namespace {

// A seal in body text, a table cell (split over runs) and the header; a signature at a size its
// format gives; an empty picture field.
struct SealDocument {
    // The seal: 96 × 48 px at 192 dpi, half an inch by a quarter.
    QByteArray sealPng = MakePng(96, 48, 192);
    QString seal = picture(sealPng);
    // The signature file: 2000 × 100 px with no resolution. At 96 dpi that gives 19050000 × 952500
    // EMU, wider than the text.
    QString sign = picture(MakePng(2000, 100));
    // Body: the seal between two runs of text, a table cell with the seal placeholder split over
    // three runs, the signature, the large picture and the empty picture inside text. Header: the
    // seal again. The page is 11906 twips wide with side margins of 1800.
    QByteArray docx = OfficeDocx(
        Para({QStringLiteral(u"印章："), ph(QStringLiteral(u"印章")) + QStringLiteral(u"。")}) +
            QStringLiteral("<w:tbl><w:tr><w:tc>") +
            Para({QStringLiteral("[<"), QStringLiteral(u"印章"), QStringLiteral(">]")}) +
            QStringLiteral("</w:tc></w:tr></w:tbl>") +
            Para({QStringLiteral(u"签名") + ph(QStringLiteral(u"签名"))}) +
            Para({QStringLiteral(u"大图") + ph(QStringLiteral(u"大图"))}) +
            Para({QStringLiteral(u"无") + ph(QStringLiteral(u"空图")) + QStringLiteral(u"图")}),
        Para({QStringLiteral(u"页眉"), ph(QStringLiteral(u"印章"))}),
        QStringLiteral("<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
                       "w:bottom=\"1440\" w:left=\"1800\"/>"));
    // The signature field uses the seal's file with a 40x30mm format. The empty picture field's
    // value is a single space.
    ReplacementList pairs = {{ph(QStringLiteral(u"印章")), seal},
                             {ph(QStringLiteral(u"签名")), seal},
                             {ph(QStringLiteral(u"大图")), sign},
                             {ph(QStringLiteral(u"空图")), QStringLiteral(" ")}};
    PlaceholderKinds kinds = {{ph(QStringLiteral(u"印章")), {kTypePicture, QString()}},
                              {ph(QStringLiteral(u"签名")), {kTypePicture, QStringLiteral("40x30mm")}},
                              {ph(QStringLiteral(u"大图")), {kTypePicture, QString()}},
                              {ph(QStringLiteral(u"空图")), {kTypePicture, QString()}}};
};

} // namespace

// Fills SealDocument through the processor. It checks the paragraph texts, the inline drawings and
// their sizes, unique drawing ids, the image relationships of body and header, the stored image
// bytes and the png content type.
TEST(DocxPictures, PicturesStandWhereTheirPlaceholdersStoodInBodyTableAndHeader) {
    const SealDocument d;
    const auto out = fillDocx(d.docx, d.pairs, d.kinds);

    const PartXml document(out.at("word/document.xml")), header(out.at("word/header1.xml"));
    // Placeholder text is gone from every paragraph, and the table cell's paragraph, which held
    // only the split placeholder, is now empty.
    EXPECT_EQ(ParagraphTexts(out.at("word/document.xml")),
              (QStringList{QStringLiteral(u"印章：。"), QString(), QStringLiteral(u"签名"),
                           QStringLiteral(u"大图"), QStringLiteral(u"无图")}));
    EXPECT_EQ(ParagraphTexts(out.at("word/header1.xml")), QStringList{QStringLiteral(u"页眉")});
    // Inline, between the text before and after the placeholder.
    const pugi::xml_node first = document.at("//w:body/w:p[1]/w:r[2]");
    EXPECT_STREQ(first.child("w:t").text().get(), "");
    EXPECT_STREQ(first.child("w:t").next_sibling().name(), "w:drawing");
    EXPECT_STREQ(first.child("w:drawing").next_sibling().text().get(), "。");
    EXPECT_TRUE(document.at("//w:tc//w:drawing"));
    EXPECT_FALSE(document.at("//w:body/w:p[5]//w:drawing")); // the empty picture left nothing

    // Sizes: natural (96 x 48 px at 192 dpi), from the format, and limited to the text width.
    std::vector<std::pair<qint64, qint64>> extents;
    // Four inline extents in the body, in document order: the seal, the table's seal, the
    // signature and the large picture.
    for (const auto& x : document.doc.select_nodes("//wp:inline/wp:extent"))
        extents.emplace_back(x.node().attribute("cx").as_llong(), x.node().attribute("cy").as_llong());
    ASSERT_EQ(extents.size(), 4u);
    // The seal's natural size, 457200 × 228600, in both body and table.
    EXPECT_EQ(extents[0], std::make_pair(qint64(457200), qint64(228600)));
    EXPECT_EQ(extents[1], extents[0]);
    // The signature takes the size of its 40x30mm format, not the seal's natural size.
    EXPECT_EQ(extents[2], std::make_pair(qint64(40 * kEmuPerMm), qint64(30 * kEmuPerMm)));
    // 11906 twips less two margins of 1800 is 8306 twips; at 635 EMU per twip that is 5274310 EMU.
    const qint64 textWidth = (11906 - 3600) * 635;
    EXPECT_EQ(extents[3].first, textWidth);
    // The large picture, 19050000 × 952500 EMU, is cut to the text width, and its height is scaled
    // by the same ratio to about 263715.5.
    EXPECT_NEAR(double(extents[3].second), 952500.0 * textWidth / 19050000.0, 1);

    // Drawing ids are unique over the document and its header.
    std::set<int> ids;
    // Four drawings in the body and one in the header make five distinct ids.
    for (const PartXml* part : {&document, &header}) {
        for (const auto& x : part->doc.select_nodes("//wp:docPr"))
            EXPECT_TRUE(ids.insert(x.node().attribute("id").as_int()).second);
    }
    EXPECT_EQ(ids.size(), 5u);

    // Each part relates to the image parts it shows; the header's relationships are new. The
    // seal is stored once, as the very bytes of its file (transparency and all).
    const auto targets = [&](const char* rels, const PartXml& part) {
        // Maps each a:blip's r:embed through the part's relationships, checks that each is an
        // image relationship, and collects the targets.
        const PartXml r(out.at(rels));
        std::set<std::string> found;
        for (const auto& x : part.doc.select_nodes("//a:blip")) {
            const std::string id = x.node().attribute("r:embed").value();
            const pugi::xml_node rel = r.at(("//Relationship[@Id='" + id + "']").c_str());
            EXPECT_EQ(std::string(rel.attribute("Type").value()), kImageRelType);
            found.insert(rel.attribute("Target").value());
        }
        return found;
    };
    const std::set<std::string> inDocument = targets("word/_rels/document.xml.rels", document);
    const std::set<std::string> inHeader = targets("word/_rels/header1.xml.rels", header);
    // The seal and the large picture are two image parts; the signature reuses the seal's.
    EXPECT_EQ(inDocument, (std::set<std::string>{"media/tessarin_image1.png", "media/tessarin_image2.png"}));
    // The header has its own relationships, yet they point at the image part the body already
    // uses.
    ASSERT_EQ(inHeader.size(), 1u);
    EXPECT_EQ(*inHeader.begin(), "media/tessarin_image1.png"); // numbered in document order
    // The relationship with id rIdH is still present after the new ones were added.
    EXPECT_TRUE(PartXml(out.at("word/_rels/document.xml.rels")).at("//Relationship[@Id='rIdH']"));
    // The stored part is the seal file's bytes unchanged, and no third image part exists.
    EXPECT_EQ(out.at("word/media/tessarin_image1.png"), d.sealPng);
    EXPECT_FALSE(out.count("word/media/tessarin_image3.png"));
    const PartXml types(out.at("[Content_Types].xml"));
    EXPECT_STREQ(types.at("//Default[@Extension='png']").attribute("ContentType").value(), "image/png");
}

// An image name already in the package is not overwritten; the next free number is used. Then the
// test checks which templates Compile accepts with picture kinds.
TEST(DocxPictures, ImageNamesAvoidThoseTheDocumentHasAndTheCompiledPathStepsAside) {
    // The fixture already holds word/media/image1.png and declares no png content type.
    std::vector<FixtureEntry> entries = DocxEntries(Para({ph(QStringLiteral("P"))}));
    // Puts old bytes under the first name the filler would otherwise pick.
    entries.push_back({"word/media/tessarin_image1.png", QByteArray("old")});
    const QByteArray docx = MakeZip(entries);
    const QString seal = picture(MakePng(4, 4));
    const ReplacementList pairs = {{ph(QStringLiteral("P")), seal}};
    const PlaceholderKinds kinds = {{ph(QStringLiteral("P")), {kTypePicture, QStringLiteral("4x3cm")}}};
    const auto out = fillDocx(docx, pairs, kinds);
    // The old bytes stay, the seal goes to image2, and the relationship targets image2.
    EXPECT_EQ(out.at("word/media/tessarin_image1.png"), QByteArray("old"));
    EXPECT_EQ(out.at("word/media/tessarin_image2.png"), ReadBytes(seal));
    EXPECT_TRUE(PartXml(out.at("word/_rels/document.xml.rels"))
                    .at("//Relationship[@Target='media/tessarin_image2.png']"));

    // A template whose picture placeholders take effect is filled by the processor; one without
    // them is compiled as before and writes what it wrote without kinds.
    EXPECT_FALSE(CompiledTemplate::Compile(package(docx), kDocTypeDocx, pairs, kinds));
    // other holds only Q, so the picture kind for P has nothing to act on, and Compile accepts it.
    const QByteArray other = MakeDocx(Para({ph(QStringLiteral("Q"))}));
    ASSERT_TRUE(CompiledTemplate::Compile(package(other), kDocTypeDocx, pairs, kinds));
    const QString dir = templateFile(other, "docx");
    DocumentFiller filler;
    const ReplacementList both = {{ph(QStringLiteral("P")), seal},
                                  {ph(QStringLiteral("Q")), QStringLiteral("q")}};
    // Filling other with and without kinds must give identical packages.
    ASSERT_EQ(filler.FillDocx(dir + QStringLiteral("/in.docx"), dir + QStringLiteral("/a.docx"), both, kinds),
              QString());
    ASSERT_EQ(filler.FillDocx(dir + QStringLiteral("/in.docx"), dir + QStringLiteral("/b.docx"), both),
              QString());
    EXPECT_EQ(ReadEntries(dir + QStringLiteral("/a.docx")), ReadEntries(dir + QStringLiteral("/b.docx")));
}

// Fills two sheets with one picture field. It checks that the placeholders leave the cells, that
// sheet 1 gets a new drawing anchored at both cells, and that sheet 2's existing drawing gains the
// picture while keeping its shape.
TEST(XlsxPictures, PicturesAreAnchoredAtTheirCellsAndAnExistingDrawingIsExtended) {
    const QString ns =
        QStringLiteral("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"");
    const QStringList shared = {SharedStringItem(ph(QStringLiteral(u"印章")))};
    std::vector<FixtureEntry> entries = XlsxEntries(&shared, {});
    // Sheet 1 has the seal as a shared string in B2 and, after other text, as an inline string in
    // C3. It also has pageMargins and tableParts, so the drawing's place between them can be
    // checked.
    entries.push_back(
        {"xl/worksheets/sheet1.xml",
         QStringLiteral("<?xml version=\"1.0\"?><worksheet %1><sheetData><row r=\"2\"><c r=\"B2\" "
                        "t=\"s\"><v>0</v></c></row><row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>"
                        "盖章：[&lt;印章&gt;]</t></is></c></row></sheetData><pageMargins left=\"0.7\" "
                        "right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
                        "<tableParts count=\"0\"/></worksheet>")
             .arg(ns)
             .toUtf8()});
    // Sheet 2 uses the same shared string and already links drawing1 through rId7.
    entries.push_back(
        {"xl/worksheets/sheet2.xml",
         QStringLiteral("<?xml version=\"1.0\"?><worksheet %1><sheetData><row r=\"1\"><c r=\"A1\" "
                        "t=\"s\"><v>0</v></c></row></sheetData><drawing r:id=\"rId7\"/></worksheet>")
             .arg(ns)
             .toUtf8()});
    entries.push_back(
        {"xl/worksheets/_rels/sheet2.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "relationships\"><Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/"
         "officeDocument/2006/relationships/drawing\" Target=\"../drawings/drawing1.xml\"/>"
         "</Relationships>"});
    // drawing1 holds one shape with id 2.
    entries.push_back(
        {"xl/drawings/drawing1.xml",
         "<?xml version=\"1.0\"?><xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/"
         "2006/spreadsheetDrawing\"><xdr:oneCellAnchor><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" "
         "name=\"Box\"/></xdr:nvSpPr></xdr:sp></xdr:oneCellAnchor></xdr:wsDr>"});
    const QString seal = picture(MakePng(8, 8));
    const auto out = fillXlsx(MakeZip(entries), {{ph(QStringLiteral(u"印章")), seal}},
                              {{ph(QStringLiteral(u"印章")), {kTypePicture, QStringLiteral("40x40mm")}}});

    // The placeholder text leaves the cells.
    EXPECT_EQ(SharedStringTexts(out.at("xl/sharedStrings.xml")), QStringList{QString()});
    const PartXml sheet1(out.at("xl/worksheets/sheet1.xml"));
    // The shared string that held only the placeholder is now empty, and C3 keeps the text before
    // it.
    EXPECT_STREQ(sheet1.at("//c[@r='C3']/is/t").text().get(), "盖章：");
    // A new drawing (drawing1 is taken), in its place between pageMargins and tableParts.
    const pugi::xml_node drawing = sheet1.at("/worksheet/drawing");
    // drawing1 is taken, so sheet 1's new drawing is drawing2, placed between pageMargins and
    // tableParts.
    EXPECT_STREQ(drawing.previous_sibling().name(), "pageMargins");
    EXPECT_STREQ(drawing.next_sibling().name(), "tableParts");
    const PartXml rels1(out.at("xl/worksheets/_rels/sheet1.xml.rels"));
    EXPECT_STREQ(
        rels1.at(("//Relationship[@Id='" + std::string(drawing.attribute("r:id").value()) + "']").c_str())
            .attribute("Target")
            .value(),
        "../drawings/drawing2.xml");
    const PartXml drawing2(out.at("xl/drawings/drawing2.xml"));
    std::vector<std::pair<int, int>> cells;
    // Anchors record a zero-based column and row: B2 gives (1, 1) and C3 gives (2, 2). The element
    // after from carries cx, here 40 mm or 1440000 EMU.
    for (const auto& x : drawing2.doc.select_nodes("//xdr:oneCellAnchor/xdr:from")) {
        cells.emplace_back(x.node().child("xdr:col").text().as_int(),
                           x.node().child("xdr:row").text().as_int());
        EXPECT_EQ(x.node().next_sibling().attribute("cx").as_llong(), 40 * kEmuPerMm);
    }
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
    const PartXml drawingRels(out.at("xl/drawings/_rels/drawing2.xml.rels"));
    // Both anchors in drawing2 use one image part.
    EXPECT_STREQ(drawingRels.at("//Relationship").attribute("Target").value(),
                 "../media/tessarin_image1.png");

    // The drawing sheet 2 had keeps its shape and gains the picture with the next id.
    const PartXml drawing1(out.at("xl/drawings/drawing1.xml"));
    // drawing1 keeps its shape's anchor and gains one for the picture, numbered 3, one past the
    // shape's 2. It gets its own relationships file, and sheet 2 still has a single drawing
    // element.
    EXPECT_EQ(drawing1.count("/xdr:wsDr/xdr:oneCellAnchor"), 2u);
    EXPECT_STREQ(drawing1.at("//xdr:pic/xdr:nvPicPr/xdr:cNvPr").attribute("id").value(), "3");
    EXPECT_TRUE(out.count("xl/drawings/_rels/drawing1.xml.rels"));
    EXPECT_EQ(PartXml(out.at("xl/worksheets/sheet2.xml")).count("//drawing"), 1u);

    // The image is stored once for both sheets.
    EXPECT_EQ(out.at("xl/media/tessarin_image1.png"), ReadBytes(seal));
    EXPECT_EQ(out.count("xl/media/tessarin_image2.png"), 0u);
    const PartXml types(out.at("[Content_Types].xml"));
    // png gets a default content type and drawing2 an override.
    EXPECT_TRUE(types.at("//Default[@Extension='png']"));
    EXPECT_TRUE(types.at("//Override[@PartName='/xl/drawings/drawing2.xml']"));
}

// Renders a typed workbook and SealDocument to PDF, then reads back the calculated totals and the
// count of drawn images. It is skipped unless soffice, pdftotext and pdfimages are all found.
TEST(TypedFillInOffice, TotalsAreCalculatedAndPicturesShown) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP()
            << "LibreOffice (soffice) or poppler-utils is not installed: office rendering not tested";
    const QString dir = FreshTestDir(QStringLiteral("office"));
    // A1 and A2 are number fields, A3 sums them, and A4 takes 13 percent of the sum; A5 holds the
    // seal after text.
    const QStringList shared = {SharedStringItem(ph(QStringLiteral(u"金额1"))),
                                SharedStringItem(ph(QStringLiteral(u"金额2"))),
                                SharedStringItem(QStringLiteral(u"盖章") + ph(QStringLiteral(u"印章")))};
    WriteBytes(dir + QStringLiteral("/t.xlsx"),
               OfficeXlsx(shared, {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>"),
                                   QStringLiteral("<c r=\"A2\" t=\"s\"><v>1</v></c>"),
                                   QStringLiteral("<c r=\"A3\"><f>SUM(A1:A2)</f><v>0</v></c>"),
                                   QStringLiteral("<c r=\"A4\"><f>A3*0.13</f><v>0</v></c>"),
                                   QStringLiteral("<c r=\"A5\" t=\"s\"><v>2</v></c>")}));
    const SealDocument d;
    WriteBytes(dir + QStringLiteral("/t.docx"), d.docx);
    const PlaceholderKind number{kTypeNumber, QString()};
    DocumentFiller filler;
    // 100.50 + 1,200 gives 1300.5 in A3, and 1300.5 × 0.13 = 169.065 in A4. The PDF must show
    // these rather than the template's cached 0.
    ASSERT_EQ(filler.FillXlsx(dir + QStringLiteral("/t.xlsx"), dir + QStringLiteral("/amounts.xlsx"),
                              {{ph(QStringLiteral(u"金额1")), QStringLiteral("100.50")},
                               {ph(QStringLiteral(u"金额2")), QStringLiteral("1,200")},
                               {ph(QStringLiteral(u"印章")), d.seal}},
                              {{ph(QStringLiteral(u"金额1")), number},
                               {ph(QStringLiteral(u"金额2")), number},
                               {ph(QStringLiteral(u"印章")), {kTypePicture, QString()}}}),
              QString());
    ASSERT_EQ(filler.FillDocx(dir + QStringLiteral("/t.docx"), dir + QStringLiteral("/seal.docx"), d.pairs,
                              d.kinds),
              QString());

    // Both files go through one ConvertToPdf call; outputs[0] is read as the workbook's PDF and
    // outputs[1] as the document's, in the order given.
    const PdfConversion c =
        ConvertToPdf({dir + QStringLiteral("/amounts.xlsx"), dir + QStringLiteral("/seal.docx")});
    ASSERT_TRUE(c.started) << c.error.toStdString();
    ASSERT_EQ(c.failedCount(), 0) << c.error.toStdString();
    QProcess text;
    // With - as the output, pdftotext writes the text to standard output.
    text.start(QStringLiteral("pdftotext"), {c.outputs[0].pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString totals = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(totals.contains(QStringLiteral("1300.5")) && totals.contains(QStringLiteral("169.065")))
        << totals.toStdString();
    // Every picture is drawn: four in the document's body and one in its header, one in the sheet.
    const auto imagesIn = [](const QString& pdf) {
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        EXPECT_TRUE(images.waitForFinished(60000));
        int shown = 0;
        // pdfimages -list prints one row per image, with its type in the third column. Only rows
        // of type image are counted, so the header row and rows of other types are not.
        for (const QString& line : QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n')))
            shown += line.simplified().section(QLatin1Char(' '), 2, 2) == QLatin1String("image") ? 1 : 0;
        return shown;
    };
    // Four body pictures plus the header's seal; the empty picture field draws nothing.
    EXPECT_EQ(imagesIn(c.outputs[1].pdf), 5);
    EXPECT_EQ(imagesIn(c.outputs[0].pdf), 1);
}
