// The compiled path must write exactly what the processors write: every template here is
// filled both ways with the same records and the inflated entries compared byte for byte.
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

using namespace tess::all;

namespace {

// One fixture: a label for failure traces, the package bytes, the extension the written file gets,
// and whether the compiled path is expected; only the cases of the third test set compiles to
// false.
struct Template {
    const char* what;
    QByteArray bytes;
    const char* ext; // "docx" or "xlsx"
    bool compiles = true;
};

// A shared-string cell whose value is an index into the shared-strings list, e.g. sharedCell(2)
// gives <c t="s"><v>2</v></c>, pointing at the third item.
QString sharedCell(int index) {
    return QStringLiteral("<c t=\"s\"><v>%1</v></c>").arg(index);
}

// A package zipped again by a tool of a Chinese system's code page: the name of an added entry
// is GBK ("附件"), not marked as UTF-8; another is UTF-8 and marked.
QByteArray legacyNamedDocx() {
    // The body still holds all three placeholders, so the package is filled as usual; the added
    // entries carry none.
    std::vector<FixtureEntry> entries = DocxEntries(Para({QStringLiteral("[<A>] [<B>] [<C>]")}));
    // The name is first written as plain ASCII of the final name's byte length, so MakeZip sees an
    // ordinary name; it is swapped once the zip is built.
    entries.push_back({"word/XXXX.txt", QByteArray("gbk")});
    entries.push_back({"word/media/\xE5\x9B\xBE.png", QByteArray(100, 'p')});
    QByteArray bytes = MakeZip(entries);
    // replace() changes every occurrence, so the name is swapped in each place the zip stores it,
    // not only in the first one.
    bytes.replace("word/XXXX.txt", "word/\xB8\xBD\xBC\xFE.txt"); // same length: offsets stay
    return bytes;
}

// Word fixtures: placeholders inline, markers split over runs and escaped, placeholders inside
// hyperlinks, tables, text boxes, headers and footers, none at all, both generated contracts and
// the legacy-named package.
std::vector<Template> docxTemplates() {
    // A appears twice, once in a longer sentence and once alone; the last paragraph puts " [<C>]"
    // and "[<B>] " in two runs, so spaces sit at run edges.
    const QString plain = Para({QStringLiteral("甲方：[<A>]，乙方：[<B>]。")}) +
                          Para({QStringLiteral("[<A>]")}) +
                          Para({QStringLiteral(" [<C>]"), QStringLiteral("[<B>] ")});
    // The marker characters themselves are cut across runs, so "[<", the name and ">]" end up in
    // separate text elements, and the last paragraph has text after the closing marker in the same
    // run.
    const QString split = Para({QStringLiteral("[<"), QStringLiteral("A"), QStringLiteral(">] [<"),
                                QStringLiteral("B"), QStringLiteral(">]")}) +
                          Para({QStringLiteral("[&lt;C"), QStringLiteral("&gt;]")}) +
                          QStringLiteral("<w:p>") + RunXml(QStringLiteral("[<"), true) +
                          RunXml(QStringLiteral("A")) + RunXml(QStringLiteral(">]尾")) +
                          QStringLiteral("</w:p>");
    // A is cut by a hyperlink element, B sits in a table cell and C in a text box split over runs;
    // the final paragraph opens "[<" that never closes, followed by 200 characters ("说明" times
    // 100) before the real [<C>].
    const QString wrapped = QStringLiteral("<w:p>") + RunXml(QStringLiteral("见[<")) +
                            QStringLiteral("<w:hyperlink r:id=\"rId9\">") + RunXml(QStringLiteral("A")) +
                            QStringLiteral("</w:hyperlink>") + RunXml(QStringLiteral(">]。")) +
                            QStringLiteral("</w:p><w:tbl><w:tr><w:tc>") + Para({QStringLiteral("[<B>]")}) +
                            QStringLiteral("</w:tc></w:tr></w:tbl><w:p><w:r><w:pict><w:txbxContent>") +
                            Para({QStringLiteral("[<"), QStringLiteral("C>]")}) +
                            QStringLiteral("</w:txbxContent></w:pict></w:r></w:p>") +
                            // a text element outside a run, and one without xml:space
                            QStringLiteral("<w:p><w:fldSimple><w:t>[&lt;A&gt;]</w:t></"
                                           "w:fldSimple><w:r><w:t>[&lt;B&gt;]x</w:t></w:r></w:p>") +
                            Para({QStringLiteral("价格 [< 100 元，"), QStringLiteral("说明").repeated(100),
                                  QStringLiteral("[<C>]")});
    // Entry name to body: one header and one footer hold placeholders, the footer's split over
    // runs; the last has none.
    const std::map<std::string, QString> headers = {
        {"word/header1.xml", Para({QStringLiteral("页眉[<A>]")})},
        {"word/footer2.xml", Para({QStringLiteral("[<"), QStringLiteral("C>]")})},
        {"word/footer3.xml", Para({QStringLiteral("无占位符")})}};
    // No fixture here sets compiles, so every one must take the compiled path.
    return {
        {"plain docx", MakeDocx(plain), "docx"},
        {"runs split and escaped markers", MakeDocx(split), "docx"},
        {"hyperlink, table, text box, headers and footers", MakeDocx(wrapped, headers), "docx"},
        {"no placeholders", MakeDocx(Para({QStringLiteral("普通文字")})), "docx"},
        {"word-like generated contract", MakeContractDocx(true), "docx"},
        {"clean generated contract", MakeContractDocx(false), "docx"},
        {"entry named in a legacy code page", legacyNamedDocx(), "docx"},
    };
}

std::vector<Template> xlsxTemplates() {
    // Item 0 is a plain placeholder, 1 rich text with the placeholder in its second run, 2 two
    // placeholders after a preserved leading space; item 3 is escaped twice, so its text reads
    // "[&lt;A&gt;]" and is no marker; item 4 has none.
    const QStringList shared = {
        QStringLiteral("<t>[&lt;A&gt;]</t>"),
        QStringLiteral("<r><rPr><b/></rPr><t>合同编号：</t></r><r><t>[&lt;B&gt;]</t></r>"),
        QStringLiteral("<t xml:space=\"preserve\"> [&lt;C&gt;] 与 [&lt;A&gt;]</t>"),
        QStringLiteral("<t>[&amp;lt;A&amp;gt;]</t>"), QStringLiteral("<t>无</t>")};
    // A numeric cell, a formula string cell whose formula and cached value both hold the marker,
    // and an inline string cut across two runs.
    const QString cells =
        QStringLiteral("<c><v>0</v></c>"
                       "<c t=\"str\"><f>CONCAT(\"[&lt;A&gt;]\")</f><v>[&lt;A&gt;]</v></c>"
                       "<c t=\"inlineStr\"><is><r><t>前[&lt;B</t></r><r><t>&gt;]后</t></r></is></c>");
    const QString inlineOnly = QStringLiteral(
        "<c t=\"inlineStr\"><is><t>[&lt;C&gt;]</t></is></c><c t=\"str\"><v>[&lt;B&gt;]</v></c>");
    return {
        {"shared strings, rich text, formulas, inline strings",
         MakeXlsx(&shared, {{1, {sharedCell(0), sharedCell(1) + sharedCell(2) + sharedCell(3), cells}},
                            {2, {sharedCell(4)}}}),
         "xlsx"},
        {"no shared strings", MakeXlsx(nullptr, {{1, {inlineOnly}}}), "xlsx"},
        {"generated workbook", MakeContractXlsx(), "xlsx"},
    };
}

// Writes the fixture to in.<ext> in a fresh directory and checks the returned compiled flag
// against t.compiles; kinds default to none.
void expectSameOutput(const Template& t, const QStringList& names, const std::vector<QStringList>& rows,
                      const PlaceholderKinds& kinds = {}) {
    // The trace labels every failure raised below, including those inside ExpectSameFill, with the
    // fixture's name.
    SCOPED_TRACE(t.what);
    const QString in =
        FreshTestDir(QStringLiteral("compiled")) + QStringLiteral("/in.") + QLatin1String(t.ext);
    WriteBytes(in, t.bytes);
    EXPECT_EQ(ExpectSameFill(in, names, rows, kinds).compiled, t.compiles);
}

} // namespace

// Every fixture is filled twice: with no kinds, then with text kinds.
TEST(CompiledTemplate, WritesWhatTheProcessorsWriteForEveryFixture) {
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    std::vector<Template> templates = docxTemplates();
    // The workbook fixtures are moved onto the end of the Word list so both loops cover all of
    // them.
    for (Template& t : xlsxTemplates())
        templates.push_back(std::move(t));
    for (const Template& t : templates)
        expectSameOutput(t, names, AwkwardValueRows());
    // Fields of text kinds keep the compiled path; workbooks are then also marked to calculate.
    const PlaceholderKinds kinds = {{ph(QStringLiteral("A")), {kTypeText, QString()}},
                                    {ph(QStringLiteral("B")), {kTypeLongText, QString()}},
                                    {ph(QStringLiteral("C")), {kTypeText, QStringLiteral("0.00")}}};
    for (const Template& t : templates)
        expectSameOutput(t, names, AwkwardValueRows(), kinds);
}

TEST(CompiledTemplate, WritesWhatTheProcessorsWriteForGeneratedContracts) {
    const QStringList names = BenchFieldNames();
    std::vector<QStringList> rows;
    for (int r = 0; r < 3; ++r)
        rows.push_back(BenchRecordValues(r));
    // Every field with the awkward values as well.
    for (const QStringList& awkward : AwkwardValueRows()) {
        // Awkward values are spread over all fields cyclically: with 3 awkward values and 5 names,
        // the fields get values 0, 1, 2, 0, 1.
        QStringList row;
        for (qsizetype i = 0; i < names.size(); ++i)
            row.append(awkward.at(i % awkward.size()));
        rows.push_back(row);
    }
    // Built inline with compiles left true, so each generated contract must compile.
    for (const Template& t : {Template{"word-like", MakeContractDocx(true), "docx"},
                              Template{"clean", MakeContractDocx(false), "docx"},
                              Template{"workbook", MakeContractXlsx(), "xlsx"}})
        expectSameOutput(t, names, rows);
}

TEST(CompiledTemplate, TemplatesItCannotPrepareAreFilledByTheProcessor) {
    // One record of two values, "1" and "2", one per name of each case.
    const QStringList rows[] = {{QStringLiteral("1"), QStringLiteral("2")}};
    // Names holding a marker are filled one after another; a template holding the characters
    // the compiler marks values with keeps them.
    const std::vector<std::pair<Template, QStringList>> cases = {
        {{"name with a marker", MakeDocx(Para({QStringLiteral("[<A[<B>]>]")})), "docx", false},
         {QStringLiteral("A[<B"), QStringLiteral("B")}},
        {{"reserved character", MakeDocx(Para({QStringLiteral("[<A>]") + QChar(0xFDD0)})), "docx", false},
         {QStringLiteral("A"), QStringLiteral("B")}},
        {{"reserved character by reference",
          MakeDocx(QStringLiteral("<w:p><w:r><w:t>[&lt;A&gt;]&#xFDD2;</w:t></w:r></w:p>")), "docx", false},
         {QStringLiteral("A"), QStringLiteral("B")}},
    };
    for (const auto& [t, names] : cases)
        expectSameOutput(t, names, {rows[0]});
}

TEST(CompiledTemplate, EntriesFillingDoesNotTouchAreCopiedAsStored) {
    // A header with no placeholder and a 5000-byte image give entries besides the document.
    std::vector<FixtureEntry> entries =
        DocxEntries(Para({QStringLiteral("[<A>]")}), {{"word/header1.xml", Para({QStringLiteral("h")})}});
    entries.push_back({"word/media/image1.png", QByteArray(5000, 'p')});
    const QString dir = FreshTestDir(QStringLiteral("stored"));
    const QString in = dir + QStringLiteral("/in.docx"), out = dir + QStringLiteral("/out.docx");
    WriteBytes(in, MakeZip(entries));
    DocumentFiller filler;
    // An empty returned string is taken as success.
    ASSERT_TRUE(filler.Fill(in, out, {{ph(QStringLiteral("A")), QStringLiteral("x")}}).isEmpty());

    const auto source = OoxmlPackage::Load(in), result = OoxmlPackage::Load(out);
    // Entries are compared by index, so the count and order must match.
    ASSERT_EQ(result->entries().size(), source->entries().size());
    for (size_t i = 0; i < source->entries().size(); ++i) {
        const auto& a = source->entries()[i];
        const auto& b = result->entries()[i];
        EXPECT_EQ(a.name, b.name); // the order is kept
        // The stored bytes and CRC are compared, not the inflated data, so an entry compressed
        // again fails even when its content is equal.
        OoxmlPackage::StoredEntry sa, sb;
        ASSERT_TRUE(source->ReadStored(a, sa));
        ASSERT_TRUE(result->ReadStored(b, sb));
        // The skip comes after ReadStored, so rewritten entries must still read back.
        if (a.name == "word/document.xml" || a.name == "word/header1.xml")
            continue; // rewritten (a filled document writes every header and footer again)
        EXPECT_EQ(sa.bytes, sb.bytes) << a.name;
        EXPECT_EQ(sa.crc, sb.crc) << a.name;
    }
}
