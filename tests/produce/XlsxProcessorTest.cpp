/*
 * Tests TXLSXProcessor on small XLSX packages built in memory: each test writes one into a fresh
 * test directory, opens it, finds or fills placeholders, then checks the processor's text readers
 * and the entries of the saved package. The open and save helpers share that directory, so open
 * must come before any find, replace or read, and save writes out.xlsx beside in.xlsx. A cell
 * refers to a shared string by its index, so one filled string item changes every cell that shows
 * it, while numbers, formulas and untouched parts are expected to stay as they were.
 */
#include "support/PackageFixture.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "produce/TXLSXProcessor.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// Builds a cell that shows shared string number index; s(0) gives a cell whose value 0 points at
// the first string item.
QString s(int index) {
    return QStringLiteral("<c t=\"s\"><v>%1</v></c>").arg(index);
}

// A failed open only records a test failure; the directory is still returned, so the test goes on.
QString open(TXLSXProcessor& p, const QByteArray& xlsx) {
    const QString dir = FreshTestDir(QStringLiteral("xlsx"));
    WriteBytes(dir + QStringLiteral("/in.xlsx"), xlsx);
    EXPECT_TRUE(p.OpenXLSX(dir + QStringLiteral("/in.xlsx")));
    return dir;
}

// Returns the saved package as a map from entry name to its bytes, so tests can pick out one part
// with at().
std::map<std::string, QByteArray> save(TXLSXProcessor& p, const QString& dir) {
    EXPECT_TRUE(p.SaveXLSX(dir + QStringLiteral("/out.xlsx")));
    return ReadEntries(dir + QStringLiteral("/out.xlsx"));
}

} // namespace

// Five cells with three empty ones read as "张三 张三": the empty cells add nothing and the two shown
// values are joined by one space.
TEST(XlsxProcessor, OneSharedStringFillsEveryCellThatShowsIt) {
    const QStringList shared = {SharedStringItem(QStringLiteral("[<Name>]")),
                                SharedStringItem(QStringLiteral("other"))};
    TXLSXProcessor p;
    const QString dir = open(p, MakeXlsx(&shared, {{1, {s(0), QString(), QString(), QString(), s(0)}}}));
    EXPECT_TRUE(p.FindText(ph(QStringLiteral("Name"))));
    // The count is 1 because one shared string item is filled, not the two cells that show it.
    EXPECT_EQ(p.ReplaceAllText(ph(QStringLiteral("Name")), QStringLiteral("张三")), 1);
    EXPECT_EQ(p.ReadSheetText(1), QStringLiteral("张三 张三"));
    const auto out = save(p, dir);
    EXPECT_EQ(SharedStringTexts(out.at("xl/sharedStrings.xml")),
              (QStringList{QStringLiteral("张三"), QStringLiteral("other")}));
}

// The placeholder sits wholly in the second run, yet the expected XML puts all of the filled text
// into the first run, keeping its bold format, and leaves the second run empty.
TEST(XlsxProcessor, RichTextKeepsTheFirstRunAndShowsTheTextOnce) {
    const QStringList shared = {
        QStringLiteral("<r><rPr><b/></rPr><t>合同编号：</t></r><r><t>[&lt;编号&gt;]</t></r>")};
    TXLSXProcessor p;
    const QString dir = open(p, MakeXlsx(&shared, {{1, {s(0)}}}));
    EXPECT_EQ(p.ReplaceAllText(ph(QStringLiteral("编号")), QStringLiteral("HT-001")), 1);
    const QByteArray xml = save(p, dir).at("xl/sharedStrings.xml");
    EXPECT_TRUE(xml.contains("<r><rPr><b/></rPr><t>合同编号：HT-001</t></r><r><t></t></r>"))
        << xml.constData();
}

// The count of 3 traced: the unreferenced shared string item, the cached value of the formula
// cell, and the inline string whose placeholder is split across two runs; the plain number 0 is
// not read as a shared index.
TEST(XlsxProcessor, NumbersAndFormulasAreLeftAloneWhileTextValuesAreFilled) {
    const QStringList shared = {SharedStringItem(QStringLiteral("[<A>]"))};
    const QString cells =
        QStringLiteral("<c><v>0</v></c>" // number = index of the placeholder string
                       "<c t=\"str\"><f>CONCAT(\"[&lt;A&gt;]\")</f><v>[&lt;A&gt;]</v></c>"
                       "<c t=\"inlineStr\"><is><r><t>前[&lt;A</t></r><r><t>&gt;]后</t></r></is></c>");
    TXLSXProcessor p;
    const QString dir = open(p, MakeXlsx(&shared, {{1, {cells}}}));
    EXPECT_TRUE(p.ReadSheetText(1).startsWith(QStringLiteral("0 ")));
    EXPECT_EQ(p.ReplaceAllText(ph(QStringLiteral("A")), QStringLiteral("x")), 3);
    const QByteArray sheet = save(p, dir).at("xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<c><v>0</v></c>"));
    EXPECT_TRUE(sheet.contains("<f>CONCAT(\"[&lt;A&gt;]\")</f><v>x</v>")) << sheet.constData();
    EXPECT_TRUE(sheet.contains("<is><r><t>前x后</t></r><r><t></t></r></is>")) << sheet.constData();
}

// With no sharedStrings part, only the str cell is filled, and saving does not add that part.
TEST(XlsxProcessor, WorkbookWithoutSharedStrings) {
    TXLSXProcessor p;
    const QString dir =
        open(p, MakeXlsx(nullptr,
                         {{1, {QStringLiteral("<c t=\"str\"><v>[&lt;A&gt;] 元</v></c><c><v>12</v></c>")}}}));
    EXPECT_TRUE(p.FindText(ph(QStringLiteral("A"))));
    EXPECT_EQ(p.ReplaceAllText(ph(QStringLiteral("A")), QStringLiteral("5")), 1);
    EXPECT_EQ(p.ReadSheetText(1), QStringLiteral("5 元 12"));
    const auto out = save(p, dir);
    EXPECT_EQ(out.count("xl/sharedStrings.xml"), 0u);
}

// In the expected text, sheet 1 has no heading, sheet 3 gets one, and the empty sheet 2 adds
// nothing between the CRLF breaks.
TEST(XlsxProcessor, SheetsAreNumberedAndAllSheetPartsAreFilled) {
    const QStringList shared = {SharedStringItem(QStringLiteral("one")),
                                SharedStringItem(QStringLiteral("three [<A>]"))};
    TXLSXProcessor p;
    const QString dir = open(p, MakeXlsx(&shared, {{1, {s(0)}}, {2, {}}, {3, {s(1)}}}));
    EXPECT_EQ(p.GetSheetCount(), 3);
    EXPECT_EQ(p.ReadAllText(), QStringLiteral(u"one\r\n\r\n=== 工作表 3 ===\r\nthree [<A>]"));

    // Parts 1, 2 and 4: three sheets counted; sheet 4 is still filled.
    TXLSXProcessor q;
    const QString dir2 =
        open(q, MakeXlsx(nullptr,
                         {{1, {}}, {2, {}}, {4, {QStringLiteral("<c t=\"str\"><v>[&lt;A&gt;]</v></c>")}}}));
    // Three sheet parts give a count of 3, but sheet number 3 has no part here, so it reads empty.
    EXPECT_EQ(q.GetSheetCount(), 3);
    EXPECT_EQ(q.ReadSheetText(3), QString());
    QList<int> found;
    EXPECT_TRUE(q.FindText(ph(QStringLiteral("A")), found));
    // FindText reports the part number 4, not the sheet's position among the three.
    EXPECT_EQ(found, QList<int>{4});
    EXPECT_EQ(q.ReplaceAllText(ph(QStringLiteral("A")), QStringLiteral("v")), 1);
    EXPECT_TRUE(save(q, dir2).at("xl/worksheets/sheet4.xml").contains("<v>v</v>"));
}

// The replacement for A holds both placeholders, yet the count is 2 and the stored text keeps them
// as written.
TEST(XlsxProcessor, ReplacementsEndAndLineFeedsStay) {
    const QStringList shared = {SharedStringItem(QStringLiteral("[<A>]/[<B>]")),
                                SharedStringItem(QStringLiteral("[<a>]"))};
    TXLSXProcessor p;
    const QString dir = open(p, MakeXlsx(&shared, {{1, {s(0), s(1)}}}));
    EXPECT_EQ(p.ReplaceAll({{ph(QStringLiteral("A")), QStringLiteral("[<A>][<B>]\r\n")},
                            {ph(QStringLiteral("B")), QStringLiteral("b")}}),
              2);
    // Found only by the relaxed match: not a replacement.
    EXPECT_TRUE(p.FindText(ph(QStringLiteral("a"))));
    // Text put in by an earlier replacement is not matched again, even by a later call, so this
    // returns 0.
    EXPECT_EQ(p.ReplaceAllText(ph(QStringLiteral("A")), QStringLiteral("again")), 0);
    const QByteArray xml = save(p, dir).at("xl/sharedStrings.xml");
    // The CRLF of the replacement is stored as a bare LF, and the element keeps its spaces through
    // xml:space="preserve".
    EXPECT_EQ(SharedStringTexts(xml).at(0), QStringLiteral("[<A>][<B>]\n/b"));
    EXPECT_TRUE(xml.contains("<t xml:space=\"preserve\">"));
}

// Run once without and once with a replacement: sheet 2 and every other part must come back byte
// for byte, and only the shared strings may differ after the fill.
TEST(XlsxProcessor, UntouchedEntriesKeepTheirBytes) {
    const QStringList shared = {SharedStringItem(QStringLiteral("[<A>]"))};
    const std::vector<FixtureEntry> entries =
        XlsxEntries(&shared, {{1, {s(0)}}, {2, {QStringLiteral("<c><v>1</v></c>")}}});
    for (const bool replace : {false, true}) {
        TXLSXProcessor p;
        const QString dir = open(p, MakeZip(entries));
        if (replace)
            p.ReplaceAllText(ph(QStringLiteral("A")), QStringLiteral("v"));
        const auto out = save(p, dir);
        for (const FixtureEntry& e : entries) {
            if (!replace || e.name != "xl/sharedStrings.xml") {
                EXPECT_EQ(out.at(e.name), e.data) << e.name;
            }
        }
    }
}

// A missing file returns false, while an unreadable part throws DocumentError whose message starts
// with a fixed prefix.
TEST(XlsxProcessor, OpenAndSaveFailures) {
    TXLSXProcessor p;
    const QString dir = FreshTestDir(QStringLiteral("xlsxfail"));
    EXPECT_FALSE(p.OpenXLSX(dir + QStringLiteral("/none.xlsx")));
    WriteBytes(dir + QStringLiteral("/bad.xlsx"), MakeZip({{"xl/sharedStrings.xml", "<sst><si>"}}));
    WriteBytes(dir + QStringLiteral("/good.xlsx"), MakeXlsx(nullptr, {{1, {}}}));
    try {
        p.OpenXLSX(dir + QStringLiteral("/bad.xlsx"));
        ADD_FAILURE() << "opened";
    } catch (const DocumentError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"无法打开 XLSX 文件: "))) << e.what();
    }
    // A damaged sheet is refused when the package opens, not half-way through a fill.
    WriteBytes(dir + QStringLiteral("/sheet.xlsx"), MakeZip({{"xl/worksheets/sheet1.xml", "<worksheet>"}}));
    try {
        p.OpenXLSX(dir + QStringLiteral("/sheet.xlsx"));
        ADD_FAILURE() << "opened";
    } catch (const DocumentError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"无法打开 XLSX 文件: xl/worksheets/sheet1.xml")))
            << e.what();
    }
    // The same processor still opens a good package after the two failed opens.
    ASSERT_TRUE(p.OpenXLSX(dir + QStringLiteral("/good.xlsx")));
    try {
        p.SaveXLSX(dir + QStringLiteral("/no/such/dir.xlsx"));
        ADD_FAILURE() << "saved";
    } catch (const DocumentError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"无法保存 XLSX 文件: "))) << e.what();
    }
}

// Each call fills only the next match, in the order shared string 0, shared string 1, then the str
// cell; so after three calls nothing is left and the fourth returns false.
TEST(XlsxProcessor, ReplaceTextIsOneStep) {
    const QStringList shared = {SharedStringItem(QStringLiteral("[<A>]")),
                                SharedStringItem(QStringLiteral("b [<A>]"))};
    TXLSXProcessor p;
    open(p, MakeXlsx(&shared, {{1, {s(0), s(1), QStringLiteral("<c t=\"str\"><v>[&lt;A&gt;]</v></c>")}}}));
    EXPECT_TRUE(p.ReplaceText(ph(QStringLiteral("A")), QStringLiteral("1")));
    EXPECT_EQ(p.ReadSheetText(1), QStringLiteral("1 b [<A>] [<A>]"));
    EXPECT_TRUE(p.ReplaceText(ph(QStringLiteral("A")), QStringLiteral("2")));
    EXPECT_TRUE(p.ReplaceText(ph(QStringLiteral("A")), QStringLiteral("3")));
    EXPECT_FALSE(p.ReplaceText(ph(QStringLiteral("A")), QStringLiteral("4")));
    EXPECT_EQ(p.ReadSheetText(1), QStringLiteral("1 b 2 3"));
}
