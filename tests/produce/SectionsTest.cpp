// Base documents with optional and repeated sections: what stays, what goes and what is
// repeated for a record, on the processors' path and the compiled one alike.
#include "SameFill.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "produce/DetailFill.h"
#include "produce/DocumentFiller.h"
#include "produce/Sections.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace tess::all;

namespace {

// Wraps paragraphs in a table cell of fixed width 2000 dxa, matching one grid column of
// sectionTable.
QString sectionCell(const QString& paragraphs) {
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>") + paragraphs +
           QStringLiteral("</w:tc>");
}
QString sectionRow(const QString& cells) {
    return QStringLiteral("<w:tr><w:trPr><w:trHeight w:val=\"400\"/></w:trPr>") + cells +
           QStringLiteral("</w:tr>");
}
// Declares two grid columns of 2000 dxa, whatever the number of cells in the given rows.
QString sectionTable(const QString& rows) {
    return QStringLiteral(
               "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol "
               "w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>") +
           rows + QStringLiteral("</w:tbl>");
}
// A paragraph with the text in a single run. Para with several strings splits a paragraph over
// runs, which the tests use to split markers and placeholders.
QString p(const QString& text) {
    return Para({text});
}

// Writes the template as t.docx in the directory FreshTestDir returns for "sections" and returns
// its path.
QString writeSectionsTemplate(const QByteArray& bytes) {
    const QString path = FreshTestDir(QStringLiteral("sections")) + QStringLiteral("/t.docx");
    WriteBytes(path, bytes);
    return path;
}

// The cell texts of every table row of a part, one list per table.
QList<QList<QStringList>> tables(const QByteArray& xml) {
    pugi::xml_document doc;
    // A document that fails to parse adds a failure and gives an empty list.
    EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    QList<QList<QStringList>> result;
    // pugixml XPath matches the w prefix literally, as it is not namespace-aware. A cell's text
    // concatenates every w:t beneath it, across runs and paragraphs, so a cell holding "1." and
    // "x" in two paragraphs reads "1.x".
    for (const pugi::xpath_node& tbl : doc.select_nodes("//w:tbl")) {
        QList<QStringList> rows;
        // Only direct w:tr children are taken, so each table lists its own rows, while //w:tbl
        // also lists any nested table separately.
        for (const pugi::xpath_node& tr : tbl.node().select_nodes("w:tr")) {
            QStringList cells;
            for (const pugi::xpath_node& tc : tr.node().select_nodes("w:tc")) {
                QString text;
                for (const pugi::xpath_node& t : tc.node().select_nodes(".//w:t"))
                    text += QString::fromUtf8(t.node().child_value());
                cells.append(text);
            }
            rows.append(cells);
        }
        result.append(rows);
    }
    return result;
}

// The paragraphs of the body outside tables.
QStringList bodyParagraphs(const QByteArray& xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    QStringList result;
    // Only direct w:p children of w:body are taken, so paragraphs in table cells are left out. But
    // .//w:t gathers every descendant text, so text of a text box anchored in a body paragraph
    // would join that paragraph's text.
    for (const pugi::xpath_node& para : doc.select_nodes("/w:document/w:body/w:p")) {
        QString text;
        for (const pugi::xpath_node& t : para.node().select_nodes(".//w:t"))
            text += QString::fromUtf8(t.node().child_value());
        result.append(text);
    }
    return result;
}

const QString k甲方 = QStringLiteral(u"甲方");
const QString k担保人 = QStringLiteral(u"担保人");

// A detail table 货物 with columns 品名 and 数量 and no kinds. The number of lines sets how many copies
// a #货物 section gets, an empty line included, as OutcomeOfMarkers shows.
DetailFill sectionGoods(const QList<QStringList>& lines) {
    return DetailFill{QStringLiteral(u"货物"), {QStringLiteral(u"品名"), QStringLiteral(u"数量")}, {}, lines};
}

} // namespace

// The clause stays when the record has a guarantor and goes (marker paragraphs and all, no
// empty paragraph left) when the value is empty, blank, "0", "否" or "false"; an opening marker
// split over runs is found all the same.
TEST(DocxSections, GuarantorClauseStaysOrGoesWithItsMarkerParagraphs) {
    // The opening marker is split over three runs, and the section spans two content paragraphs,
    // with each marker alone in a paragraph of its own.
    const QString body = p(QStringLiteral(u"甲方：[<甲方>]")) +
                         Para({QStringLiteral(u"[<#担"), QStringLiteral(u"保人"), QStringLiteral(u">]")}) +
                         p(QStringLiteral(u"担保人：[<担保人>]")) +
                         p(QStringLiteral(u"担保人承担连带责任。")) + p(QStringLiteral(u"[</担保人>]")) +
                         p(QStringLiteral(u"签字："));
    const QString path = writeSectionsTemplate(MakeDocx(body));
    // Record 0 has a guarantor. Records 1 to 5 hold the values that switch the section off: empty,
    // blank, "0" with spaces around it, 否, and false. Record 6 brings a second name.
    const std::vector<QStringList> rows = {{QStringLiteral(u"张三"), QStringLiteral(u"李四")},
                                           {QStringLiteral(u"张三"), QString()},
                                           {QStringLiteral(u"张三"), QStringLiteral("  ")},
                                           {QStringLiteral(u"张三"), QStringLiteral(" 0 ")},
                                           {QStringLiteral(u"张三"), QStringLiteral(u"否")},
                                           {QStringLiteral(u"张三"), QStringLiteral("false")},
                                           {QStringLiteral(u"张三"), QStringLiteral(u"王五")}};
    // The same pair of fillers serves all seven records in turn, so each record's output must
    // match the processor's byte for byte.
    const SameFillResult result = ExpectSameFill(path, {k甲方, k担保人}, rows);
    EXPECT_TRUE(result.compiled);
    const QStringList with = {QStringLiteral(u"甲方：张三"), QStringLiteral(u"担保人：李四"),
                              QStringLiteral(u"担保人承担连带责任。"), QStringLiteral(u"签字：")};
    const QStringList without = {QStringLiteral(u"甲方：张三"), QStringLiteral(u"签字：")};
    ASSERT_EQ(result.outputs.size(), rows.size());
    // With a guarantor the two content paragraphs stay, and both marker paragraphs vanish
    // entirely, not just their text.
    EXPECT_EQ(bodyParagraphs(result.outputs[0].at("word/document.xml")), with);
    // Each switched-off value removes the content paragraphs and both marker paragraphs, leaving
    // only the party and signature lines.
    for (size_t r = 1; r < 6; ++r)
        EXPECT_EQ(bodyParagraphs(result.outputs[r].at("word/document.xml")), without) << r;
    // Record 6 checks that the written value follows the record (王五 here, after 李四 in record 0)
    // rather than a value kept from an earlier fill.
    EXPECT_EQ(bodyParagraphs(result.outputs[6].at("word/document.xml")).at(1),
              QStringLiteral(u"担保人：王五"));
}

// Sections inside a paragraph, the inverse "^", a comparison "=", and a section over several
// paragraphs that begins and ends inside them.
TEST(DocxSections, InlineInverseAndComparingSections) {
    // Paragraph 1 holds an inline section and paragraph 2 an inverse section filling the whole
    // paragraph. Paragraph 3 holds two comparisons with spaces around the compared value.
    // Paragraphs 4 and 5 hold a section that starts inside one paragraph and ends inside the next.
    const QString body =
        p(QStringLiteral(u"本合同[<#担保人>]由[<担保人>]担保，[</担保人>]一式两份。")) +
        p(QStringLiteral(u"[<^担保人>]本合同无担保。[</担保人>]")) +
        p(QStringLiteral(
            u"付款：[<#付款方式=分期>]分三期[</付款方式>][<#付款方式= 一次 >]一次付清[</付款方式>]")) +
        p(QStringLiteral(u"前文[<#担保人>]甲")) + p(QStringLiteral(u"乙[</担保人>]后文"));
    const QString path = writeSectionsTemplate(MakeDocx(body));
    const QStringList names = {k担保人, QStringLiteral(u"付款方式")};
    // Record 0 compares " 分期" against =分期, and record 1 compares "一次" against "= 一次 ". Both select
    // their clause, so spaces around either side do not prevent a match.
    const SameFillResult result = ExpectSameFill(
        path, names,
        {{QStringLiteral(u"李四"), QStringLiteral(u" 分期")}, {QString(), QStringLiteral(u"一次")}});
    EXPECT_TRUE(result.compiled);
    // With a guarantor the inverse paragraph is left with no text and vanishes, so four paragraphs
    // remain. The cross-paragraph section keeps both of its paragraphs whole.
    EXPECT_EQ(bodyParagraphs(result.outputs[0].at("word/document.xml")),
              (QStringList{QStringLiteral(u"本合同由李四担保，一式两份。"), QStringLiteral(u"付款：分三期"),
                           QStringLiteral(u"前文甲"), QStringLiteral(u"乙后文")}));
    // Without a guarantor the inline clause goes from the middle of its paragraph. The
    // cross-paragraph section takes the tail of one paragraph and the head of the next without
    // merging them, so 前文 and 后文 stay two paragraphs.
    EXPECT_EQ(
        bodyParagraphs(result.outputs[1].at("word/document.xml")),
        (QStringList{QStringLiteral(u"本合同一式两份。"), QStringLiteral(u"本合同无担保。"),
                     QStringLiteral(u"付款：一次付清"), QStringLiteral(u"前文"), QStringLiteral(u"后文")}));
}

// Table rows between marker rows, a row holding its own markers in its first and last cells,
// a whole table between marker paragraphs, and sections nested in one another.
TEST(DocxSections, TableRowsWholeTablesAndNestedSections) {
    // In the contract table, row 0 holds the party, and rows 1 and 3 are marker rows around the
    // guarantor row 2. Row 4 opens and closes its own phone section in its first and last cells,
    // and row 5 is a total.
    const QString contract = sectionTable(
        sectionRow(sectionCell(p(QStringLiteral(u"甲方"))) + sectionCell(p(QStringLiteral(u"[<甲方>]")))) +
        sectionRow(sectionCell(p(QStringLiteral(u"[<#担保人>]"))) + sectionCell(p(QString()))) +
        sectionRow(sectionCell(p(QStringLiteral(u"担保人"))) +
                   sectionCell(p(QStringLiteral(u"[<担保人>]")))) +
        sectionRow(sectionCell(p(QStringLiteral(u"[</担保人>]"))) + sectionCell(p(QString()))) +
        sectionRow(sectionCell(p(QStringLiteral(u"[<#电话>]电话"))) +
                   sectionCell(p(QStringLiteral(u"[<电话>][</电话>]")))) +
        sectionRow(sectionCell(p(QStringLiteral(u"合计"))) + sectionCell(p(QStringLiteral("1")))));
    // A one-row annex table, placed between marker paragraphs below so that the whole table
    // belongs to the guarantor section.
    const QString annex = sectionTable(
        sectionRow(sectionCell(p(QStringLiteral(u"附表"))) + sectionCell(p(QStringLiteral(u"[<担保人>]")))));
    // In the body, the phone section is nested inside the guarantor section, which also encloses
    // the annex table.
    const QString body = contract + p(QStringLiteral(u"[<#担保人>]")) + annex +
                         p(QStringLiteral(u"担保人：[<担保人>]")) + p(QStringLiteral(u"[<#电话>]")) +
                         p(QStringLiteral(u"电话：[<电话>]")) + p(QStringLiteral(u"[</电话>]")) +
                         p(QStringLiteral(u"[</担保人>]")) + p(QStringLiteral(u"完"));
    const QString path = writeSectionsTemplate(MakeDocx(body));
    const QStringList names = {k甲方, k担保人, QStringLiteral(u"电话")};
    // Records: everything filled; no phone; a phone but no guarantor.
    const SameFillResult result =
        ExpectSameFill(path, names,
                       {{QStringLiteral(u"张三"), QStringLiteral(u"李四"), QStringLiteral("123")},
                        {QStringLiteral(u"张三"), QStringLiteral(u"李四"), QString()},
                        {QStringLiteral(u"张三"), QString(), QStringLiteral("123")}});
    EXPECT_TRUE(result.compiled);
    const QStringList 甲方Row = {k甲方, QStringLiteral(u"张三")};
    const QStringList 担保Row = {k担保人, QStringLiteral(u"李四")};
    const QStringList 电话Row = {QStringLiteral(u"电话"), QStringLiteral("123")};
    const QStringList 合计Row = {QStringLiteral(u"合计"), QStringLiteral("1")};
    const QList<QStringList> annexRows = {{QStringLiteral(u"附表"), QStringLiteral(u"李四")}};

    const QByteArray all = result.outputs[0].at("word/document.xml");
    // All filled: the two marker rows go and the four content rows stay, the annex table is kept,
    // and outside tables only the content paragraphs remain.
    EXPECT_EQ(tables(all), (QList<QList<QStringList>>{{甲方Row, 担保Row, 电话Row, 合计Row}, annexRows}));
    EXPECT_EQ(bodyParagraphs(all), (QStringList{QStringLiteral(u"担保人：李四"), QStringLiteral(u"电话：123"),
                                                QStringLiteral(u"完")}));

    const QByteArray noPhone = result.outputs[1].at("word/document.xml");
    // No phone: the self-marked row and the phone paragraph go, while the guarantor parts stay.
    EXPECT_EQ(tables(noPhone), (QList<QList<QStringList>>{{甲方Row, 担保Row, 合计Row}, annexRows}));
    EXPECT_EQ(bodyParagraphs(noPhone), (QStringList{QStringLiteral(u"担保人：李四"), QStringLiteral(u"完")}));

    // No guarantor: the nested phone section goes with the outer one, whatever its value.
    const QByteArray noGuarantor = result.outputs[2].at("word/document.xml");
    // The table's phone row is a section of its own, outside the guarantor rows, so it stays. The
    // annex table goes, leaving one table.
    EXPECT_EQ(tables(noGuarantor), (QList<QList<QStringList>>{{甲方Row, 电话Row, 合计Row}}));
    EXPECT_EQ(bodyParagraphs(noGuarantor), QStringList{QStringLiteral(u"完")});
}

// A section over a detail table is repeated once per line with the line's values; a section in
// the header follows its condition too.
TEST(DocxSections, RepeatedSectionOverDetailLinesAndHeader) {
    // The goods section repeats a paragraph whose detail placeholders are split over runs, and a
    // later paragraph holds an inline goods section. The header has an inline guarantor section of
    // its own.
    const QString body = p(QStringLiteral(u"货物清单：")) + p(QStringLiteral(u"[<#货物>]")) +
                         Para({QStringLiteral(u"[<货物.序号>]. [<货物."), QStringLiteral(u"品名>]"),
                               QStringLiteral(u" × [<货物.数量>]")}) +
                         p(QStringLiteral(u"[</货物>]")) +
                         p(QStringLiteral(u"附件：[<#货物>][<货物.品名>]；[</货物>]")) +
                         p(QStringLiteral(u"以上。"));
    const QString header = p(QStringLiteral(u"[<#担保人>]有担保 [</担保人>]合同"));
    const QString path = writeSectionsTemplate(MakeDocx(body, {{"word/header1.xml", header}}));
    // The second line holds XML-special characters and an empty quantity.
    const QList<QStringList> lines = {{QStringLiteral(u"钢材"), QStringLiteral("2")},
                                      {QStringLiteral(u"水泥 & <砂>"), QString()}};
    // Three records: a guarantor with both lines; no guarantor and no lines; a guarantor with the
    // lines reversed and the second one repeated.
    const SameFillResult result = ExpectSameFill(
        path, {k担保人}, {{QStringLiteral(u"李四")}, {QString()}, {QStringLiteral(u"李四")}}, {},
        {{sectionGoods(lines)}, {sectionGoods({})}, {sectionGoods({lines[1], lines[0], lines[1]})}});
    EXPECT_TRUE(result.compiled);
    // 序号 counts lines from 1. The empty quantity is written as a single space, so " × " followed
    // by it gives two spaces. & and < come back as plain text after parsing.
    EXPECT_EQ(bodyParagraphs(result.outputs[0].at("word/document.xml")),
              (QStringList{QStringLiteral(u"货物清单："), QStringLiteral(u"1. 钢材 × 2"),
                           QStringLiteral(u"2. 水泥 & <砂> ×  "),
                           QStringLiteral(u"附件：钢材；水泥 & <砂>；"), QStringLiteral(u"以上。")}));
    EXPECT_EQ(ParagraphTexts(result.outputs[0].at("word/header1.xml")),
              QStringList{QStringLiteral(u"有担保 合同")});
    // No lines: the repeated paragraph and its marker paragraphs go, and the inline section in the
    // 附件 paragraph leaves just the label.
    EXPECT_EQ(
        bodyParagraphs(result.outputs[1].at("word/document.xml")),
        (QStringList{QStringLiteral(u"货物清单："), QStringLiteral(u"附件："), QStringLiteral(u"以上。")}));
    EXPECT_EQ(ParagraphTexts(result.outputs[1].at("word/header1.xml")), QStringList{QStringLiteral(u"合同")});
    // mid(1, 3) skips the title. Lines are numbered in the order given, and a duplicate line
    // becomes a further copy.
    EXPECT_EQ(bodyParagraphs(result.outputs[2].at("word/document.xml")).mid(1, 3),
              (QStringList{QStringLiteral(u"1. 水泥 & <砂> ×  "), QStringLiteral(u"2. 钢材 × 2"),
                           QStringLiteral(u"3. 水泥 & <砂> ×  ")}));
}

// Markers that do not pair are refused with the marker and the place named, on either path;
// the document is not written and the next document fills as usual.
TEST(DocxSections, UnpairedOrCrossedMarkersAreRefused) {
    // Each case gives a document body, extra parts, and the exact message Fill must return.
    struct Case {
        QString body;
        std::map<std::string, QString> parts;
        QString message;
    };
    // Cases: an opener without a closer, a closer without an opener, a closer that falls between
    // another section's markers, and an unpaired opener in the header. For the header case the
    // message names the header instead of the body.
    const std::vector<Case> cases = {
        {p(QStringLiteral(u"[<#担保人>]担保")),
         {},
         QStringLiteral(u"底版中的区段标记不成对：[<#担保人>] 没有对应的 [</担保人>]（正文）")},
        {p(QStringLiteral(u"担保[</担保人>]")),
         {},
         QStringLiteral(u"底版中的区段标记不成对：[</担保人>] 没有对应的 [<#担保人>]（正文）")},
        {p(QStringLiteral(u"[<#担保人>][<^甲方>]x[</担保人>]y[</甲方>]")),
         {},
         QStringLiteral(u"底版中的区段标记交叉：[</担保人>] 在 [<^甲方>] 与 [</甲方>] 之间（正文）")},
        {p(QStringLiteral(u"正文")),
         {{"word/header1.xml", p(QStringLiteral(u"[<^担保人>]无担保"))}},
         QStringLiteral(u"底版中的区段标记不成对：[<^担保人>] 没有对应的 [</担保人>]（页眉）")},
    };
    // A valid template filled after each refusal, to check that the refusal leaves the filler
    // usable.
    const QString good = writeSectionsTemplate(MakeDocx(p(QStringLiteral(u"[<#担保人>]有[</担保人>]"))));
    const QString dir = FreshTestDir(QStringLiteral("unpaired"));
    const ReplacementList pairs =
        PlaceholderValues({k甲方, k担保人}, {QStringLiteral(u"张三"), QStringLiteral("x")});
    for (const Case& c : cases) {
        // The same bad path is rewritten for every case.
        const QString path = dir + QStringLiteral("/bad.docx");
        WriteBytes(path, MakeDocx(c.body, c.parts));
        for (const bool compiling : {true, false}) {
            SCOPED_TRACE(c.message.toStdString() + (compiling ? " compiled" : " processor"));
            DocumentFiller filler;
            filler.SetCompiling(compiling);
            const QString out = dir + QStringLiteral("/out.docx");
            // The refusal must come from Fill with the message verbatim and no output file, and
            // Prepare must give a null as well.
            EXPECT_EQ(filler.Fill(path, out, pairs), c.message);
            EXPECT_FALSE(QFile::exists(out));
            EXPECT_EQ(filler.Prepare(path, kDocTypeDocx, pairs), nullptr);
            // The same filler then fills the good template; the section with value x stays, giving
            // 有.
            EXPECT_EQ(filler.Fill(good, out, pairs), QString());
            EXPECT_EQ(ParagraphTexts(ReadEntries(out).at("word/document.xml")),
                      QStringList{QStringLiteral(u"有")});
            // Removing the output keeps the next iteration's existence check meaningful, since the
            // good fill writes to the same path.
            QFile::remove(out);
        }
    }
}

// How a record's values decide the outcome of each opening marker.
TEST(DocxSections, OutcomeOfMarkers) {
    // Values: guarantor 李四, amount "0", and method empty.
    const ReplacementList pairs =
        PlaceholderValues({k担保人, QStringLiteral(u"金额"), QStringLiteral(u"方式")},
                          {QStringLiteral(u"李四"), QStringLiteral("0"), QString()});
    // Two lines, the second one empty.
    const DetailFills details = {sectionGoods({{QStringLiteral("a"), QStringLiteral("1")}, {}})};
    // Openers are given without brackets, and the last one repeats the first.
    const SectionShape shape =
        SectionShapeOf({QStringLiteral(u"#担保人"), QStringLiteral(u"^担保人"), QStringLiteral(u"#金额"),
                        QStringLiteral(u"#金额=0"), QStringLiteral(u"^方式"), QStringLiteral(u"#货物"),
                        QStringLiteral(u"^货物"), QStringLiteral(u"#无此名"), QStringLiteral(u"#担保人")},
                       pairs, details);
    // Nine openers give eight outcomes, since the repeated #担保人 is listed once, in first-seen
    // order. #金额 with "0" gets no copy, but #金额=0 gets one. ^方式 on an empty value gets one copy.
    // #货物 gets one copy per line, 2 here even though a line is empty. An unknown name gets none.
    const std::vector<std::pair<QString, int>> expected = {
        {QStringLiteral(u"#担保人"), 1}, {QStringLiteral(u"^担保人"), 0}, {QStringLiteral(u"#金额"), 0},
        {QStringLiteral(u"#金额=0"), 1}, {QStringLiteral(u"^方式"), 1},   {QStringLiteral(u"#货物"), 2},
        {QStringLiteral(u"^货物"), 0},   {QStringLiteral(u"#无此名"), 0}};
    ASSERT_EQ(shape.outcomes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shape.outcomes[i].opener, expected[i].first);
        EXPECT_EQ(shape.outcomes[i].copies, expected[i].second) << expected[i].first.toStdString();
    }
    // Only the detail-table opener records its table; a field opener has an empty table.
    EXPECT_EQ(shape.outcomes[5].table, QStringLiteral(u"货物"));
    EXPECT_TRUE(shape.outcomes[0].table.isEmpty());
}

namespace {

// The cells of each row of the first sheet as "r:text|text…", shared strings resolved.
QStringList sheetRows(const FilledEntries& entries) {
    // Shared strings are read into a list by index, concatenating each si's t elements so rich
    // text with several runs reads as one string. local-name() matches whatever namespace prefix
    // the part uses.
    QStringList shared;
    if (entries.count("xl/sharedStrings.xml")) {
        const QByteArray& xml = entries.at("xl/sharedStrings.xml");
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
        for (const pugi::xpath_node& item : doc.select_nodes("//*[local-name()='si']")) {
            QString text;
            for (const pugi::xpath_node& t : item.node().select_nodes(".//*[local-name()='t']"))
                text += QString::fromUtf8(t.node().child_value());
            shared << text;
        }
    }
    const QByteArray& xml = entries.at("xl/worksheets/sheet1.xml");
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    QStringList rows;
    for (const pugi::xpath_node& row : doc.select_nodes("//*[local-name()='row']")) {
        QStringList cells;
        for (const pugi::xpath_node& c : row.node().select_nodes("*[local-name()='c']")) {
            const std::string type = c.node().attribute("t").value();
            const QString v =
                QString::fromUtf8(c.node().select_node("*[local-name()='v']").node().child_value());
            // A shared-string cell is resolved by index, and an index out of range gives an empty
            // string. An inline string reads its first t, and any other cell reads its v. A
            // formula cell without a cached value thus reads empty, as in "5:完|".
            if (type == "s")
                cells << shared.value(v.toInt());
            else if (type == "inlineStr")
                cells << QString::fromUtf8(
                    c.node().select_node(".//*[local-name()='t']").node().child_value());
            else
                cells << v;
        }
        // A row r="3" holding "1" and "钢材" gives "3:1|钢材"; a row without cells gives just its
        // number and colon.
        rows << QString::fromUtf8(row.node().attribute("r").value()) + u':' + cells.join(u'|');
    }
    return rows;
}

// A shared-string cell pointing at index. The shared list's entries are raw <t> XML, so markers
// are written escaped there.
QString sharedCell(const char* ref, int index) {
    return QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(QString::fromLatin1(ref)).arg(index);
}

} // namespace

// Workbook rows: marker rows go, the rows between stay or go with the condition, a section over
// a detail table repeats its row once per line and what is below moves up or down.
TEST(XlsxSections, RowsStayGoOrRepeatAndMarkerRowsGo) {
    // Shared strings as raw XML: the markers' angle brackets appear escaped and read as [<…>] once
    // parsed.
    const QStringList shared = {QStringLiteral(u"<t>合同[&lt;甲方&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;#担保人&gt;]</t>"),
                                QStringLiteral(u"<t>担保人</t>"),
                                QStringLiteral(u"<t>[&lt;担保人&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;/担保人&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;#货物&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;货物.序号&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;货物.品名&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;/货物&gt;]</t>"),
                                QStringLiteral(u"<t>完</t>")};
    // Rows: 1 holds the party; 2 and 4 are guarantor markers around row 3; 5 and 7 are goods
    // markers around the detail row 6; 8 holds a closing text and the formula ROW(A8).
    const QStringList rows = {sharedCell("A1", 0),
                              sharedCell("A2", 1),
                              sharedCell("A3", 2) + sharedCell("B3", 3),
                              sharedCell("A4", 4),
                              sharedCell("A5", 5),
                              sharedCell("A6", 6) + sharedCell("B6", 7),
                              sharedCell("A7", 8),
                              sharedCell("A8", 9) + QStringLiteral("<c r=\"B8\"><f>ROW(A8)</f></c>")};
    const QString path = FreshTestDir(QStringLiteral("xlsx-sections")) + QStringLiteral("/t.xlsx");
    WriteBytes(path, OfficeXlsx(shared, rows));
    const QList<QStringList> lines = {{QStringLiteral(u"钢材"), QStringLiteral("2")},
                                      {QStringLiteral(u"水泥"), QStringLiteral("3")}};
    // Record 0 has a guarantor and two lines; record 1 has neither.
    const SameFillResult result = ExpectSameFill(
        path, {k甲方, k担保人},
        {{QStringLiteral(u"张三"), QStringLiteral(u"李四")}, {QStringLiteral(u"张三"), QString()}}, {},
        {{sectionGoods(lines)}, {sectionGoods({})}});
    EXPECT_TRUE(result.compiled);
    // Four marker rows go and row 6 becomes two, so 8 − 4 + 1 = 5 rows. 完 moves from row 8 to row
    // 5, and ROW(A8) follows it to ROW(A5). B8 holds a formula without a cached value, so it reads
    // empty after the bar.
    EXPECT_EQ(
        sheetRows(result.outputs[0]),
        (QStringList{QStringLiteral(u"1:合同张三"), QStringLiteral(u"2:担保人|李四"),
                     QStringLiteral(u"3:1|钢材"), QStringLiteral(u"4:2|水泥"), QStringLiteral(u"5:完|")}));
    EXPECT_TRUE(result.outputs[0].at("xl/worksheets/sheet1.xml").contains("ROW(A5)"));
    // No guarantor: its rows go. No line: the repeated row stays hidden and emptied, as a detail
    // row without lines does.
    EXPECT_EQ(sheetRows(result.outputs[1]),
              (QStringList{QStringLiteral(u"1:合同张三"), QStringLiteral(u"2:|"), QStringLiteral(u"3:完|")}));
    // Rows 2 to 4 and both goods markers go, leaving 8 − 3 − 2 = 3 rows: the hidden, emptied
    // detail row is row 2 and 完 is row 3, hence ROW(A3).
    EXPECT_TRUE(result.outputs[1].at("xl/worksheets/sheet1.xml").contains("ROW(A3)"));
    EXPECT_TRUE(result.outputs[1].at("xl/worksheets/sheet1.xml").contains("<row r=\"2\" hidden=\"1\">"));

    // Unpaired markers are refused with the sheet named; a section repeating several rows holds
    // no other section.
    const QString dir = FreshTestDir(QStringLiteral("xlsx-unpaired"));
    // The first case leaves the guarantor opener unpaired. The second puts the guarantor section
    // (shared strings 1, 2, 4) inside goods markers (5 … 8) that repeat more than one row, which
    // is refused.
    const std::vector<std::pair<QStringList, QString>> bad = {
        {{sharedCell("A1", 1), sharedCell("A2", 2)},
         QStringLiteral(u"底版中的区段标记不成对：[<#担保人>] 没有对应的 [</担保人>]（工作表“S”）")},
        {{sharedCell("A1", 5), sharedCell("A2", 1), sharedCell("A3", 2), sharedCell("A4", 4),
          sharedCell("A5", 7), sharedCell("A6", 8)},
         QStringLiteral(u"工作表“S”中按明细表重复的多行区段不能再包含其他区段：[<#货物>]")}};
    for (const auto& [badRows, message] : bad) {
        // Both cases reuse one path. No output is written for either, so nothing needs removing.
        WriteBytes(dir + QStringLiteral("/bad.xlsx"), OfficeXlsx(shared, badRows));
        for (const bool compiling : {true, false}) {
            DocumentFiller filler;
            filler.SetCompiling(compiling);
            EXPECT_EQ(filler.Fill(dir + QStringLiteral("/bad.xlsx"), dir + QStringLiteral("/out.xlsx"),
                                  PlaceholderValues({k担保人}, {QStringLiteral("x")}), {},
                                  {sectionGoods(lines)}),
                      message);
            EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out.xlsx")));
        }
    }
}

// A section over a detail table enclosing two rows: both rows are copied together for each line,
// formulas inside a copy keep to their copy, a total below widens over every copy, merged ranges
// of the block are merged in each copy, and with no line the block stays hidden and emptied of
// the lines' values (its markers go), so that the total still names its rows.
TEST(XlsxSections, BlockOfRowsRepeatsPerLine) {
    // Rows: 1 is the title; 2 and 5 are goods markers around a two-row block, row 3 with name,
    // quantity and C3=B3*2, and row 4 with a note and C4=C3+1; 6 is the total with C6=SUM(C3:C3).
    const QStringList shared = {QStringLiteral(u"<t>清单</t>"),
                                QStringLiteral(u"<t>[&lt;#货物&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;货物.品名&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;货物.数量&gt;]</t>"),
                                QStringLiteral(u"<t>备注：[&lt;货物.备注&gt;]</t>"),
                                QStringLiteral(u"<t>[&lt;/货物&gt;]</t>"),
                                QStringLiteral(u"<t>合计</t>")};
    const QStringList rows = {sharedCell("A1", 0),
                              sharedCell("A2", 1),
                              sharedCell("A3", 2) + sharedCell("B3", 3) +
                                  QStringLiteral("<c r=\"C3\"><f>B3*2</f></c>"),
                              sharedCell("A4", 4) + QStringLiteral("<c r=\"C4\"><f>C3+1</f></c>"),
                              sharedCell("A5", 5),
                              sharedCell("A6", 6) + QStringLiteral("<c r=\"C6\"><f>SUM(C3:C3)</f></c>")};
    const QString dir = FreshTestDir(QStringLiteral("xlsx-block"));
    WriteBytes(dir + QStringLiteral("/plain.xlsx"), OfficeXlsx(shared, rows));
    // Merged ranges are added afterwards by patching the sheet and zipping the entries again: one
    // inside row 4, one spanning both block rows in column D, and one in the total row.
    std::map<std::string, QByteArray> entries = ReadEntries(dir + QStringLiteral("/plain.xlsx"));
    QByteArray& sheet = entries.at("xl/worksheets/sheet1.xml");
    // mergeCells goes right after sheetData, as the worksheet schema orders them.
    sheet.replace("</sheetData>", "</sheetData><mergeCells count=\"3\"><mergeCell ref=\"A4:B4\"/>"
                                  "<mergeCell ref=\"D3:D4\"/><mergeCell ref=\"A6:B6\"/></mergeCells>");
    std::vector<FixtureEntry> zipped;
    for (const auto& [name, data] : entries)
        zipped.push_back({name, data});
    const QString path = dir + QStringLiteral("/t.xlsx");
    WriteBytes(path, MakeZip(zipped));

    const auto goodsWithNotes = [](const QList<QStringList>& lines) {
        return DetailFill{QStringLiteral(u"货物"),
                          {QStringLiteral(u"品名"), QStringLiteral(u"数量"), QStringLiteral(u"备注")},
                          {},
                          lines};
    };
    const QList<QStringList> lines = {
        {QStringLiteral(u"钢材"), QStringLiteral("2"), QStringLiteral(u"急件")},
        {QStringLiteral(u"水泥"), QStringLiteral("3"), QStringLiteral(u"无")},
        {QStringLiteral(u"砂石"), QStringLiteral("5"), QStringLiteral(u"分批")}};
    // Both records have the same party; the first has three lines, the second none.
    const SameFillResult result =
        ExpectSameFill(path, {k甲方}, {{QStringLiteral(u"张三")}, {QStringLiteral(u"张三")}}, {},
                       {{goodsWithNotes(lines)}, {goodsWithNotes({})}});
    EXPECT_TRUE(result.compiled);
    ASSERT_EQ(result.outputs.size(), 2u);
    // Three copies of the two-row block take rows 2 to 7, and the total moves to row 8. Column C
    // holds formulas without cached values, so it reads empty.
    EXPECT_EQ(sheetRows(result.outputs[0]),
              (QStringList{QStringLiteral(u"1:清单"), QStringLiteral(u"2:钢材|2|"),
                           QStringLiteral(u"3:备注：急件|"), QStringLiteral(u"4:水泥|3|"),
                           QStringLiteral(u"5:备注：无|"), QStringLiteral(u"6:砂石|5|"),
                           QStringLiteral(u"7:备注：分批|"), QStringLiteral(u"8:合计|")}));
    pugi::xml_document doc;
    const QByteArray& xml = result.outputs[0].at("xl/worksheets/sheet1.xml");
    ASSERT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    QStringList formulas, merges;
    for (const pugi::xpath_node& f : doc.select_nodes("//*[local-name()='f']"))
        formulas << QString::fromUtf8(f.node().parent().attribute("r").value()) + u'=' +
                        QString::fromUtf8(f.node().child_value());
    for (const pugi::xpath_node& m : doc.select_nodes("//*[local-name()='mergeCell']"))
        merges << QString::fromUtf8(m.node().attribute("ref").value());
    // Each copy's formulas refer to its own rows, with copy k starting at row 2 + 2k. The total's
    // range C3:C3, the block's first row, widens to C2:C6, from the first copy's first row to the
    // last copy's.
    EXPECT_EQ(formulas,
              (QStringList{QStringLiteral("C2=B2*2"), QStringLiteral("C3=C2+1"), QStringLiteral("C4=B4*2"),
                           QStringLiteral("C5=C4+1"), QStringLiteral("C6=B6*2"), QStringLiteral("C7=C6+1"),
                           QStringLiteral("C8=SUM(C2:C6)")}));
    merges.sort();
    // Every merge inside the block is repeated per copy with its rows shifted, and the total's
    // merge moves from row 6 to row 8, giving 3 + 3 + 1 = 7 ranges, which matches count.
    EXPECT_EQ(merges, (QStringList{QStringLiteral("A3:B3"), QStringLiteral("A5:B5"), QStringLiteral("A7:B7"),
                                   QStringLiteral("A8:B8"), QStringLiteral("D2:D3"), QStringLiteral("D4:D5"),
                                   QStringLiteral("D6:D7")}));
    EXPECT_TRUE(xml.contains("<mergeCells count=\"7\""));

    // No line: the markers go, the block's rows stay hidden without the lines' values, and the
    // total moves up with them.
    EXPECT_EQ(sheetRows(result.outputs[1]),
              (QStringList{QStringLiteral(u"1:清单"), QStringLiteral(u"2:||"), QStringLiteral(u"3:|"),
                           QStringLiteral(u"4:合计|")}));
    // With no line, the block's two rows stay at rows 2 and 3, hidden, and the total at row 4
    // still names row 2, the block's first row.
    const QByteArray& empty = result.outputs[1].at("xl/worksheets/sheet1.xml");
    EXPECT_TRUE(empty.contains("<f>SUM(C2:C2)</f>"));
    EXPECT_TRUE(empty.contains("<row r=\"2\" hidden=\"1\">") && empty.contains("<row r=\"3\" hidden=\"1\">"));
    EXPECT_TRUE(empty.contains("A3:B3") && empty.contains("D2:D3") && empty.contains("A4:B4"));
}

namespace {

// The filled workbooks as LibreOffice shows them once it has calculated them: per file, its rows
// with their cells as shown. Empty when LibreOffice is not installed.
std::vector<QList<QStringList>> shownByOffice(const QStringList& files, const QString& dir) {
    // Returns nothing when soffice is not on the search path, which the caller treats as a skip.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    QProcess office;
    // All files are converted in one run into dir/csv. The profile under dir is given as a file
    // URL, so the run does not use the user's own LibreOffice profile.
    office.start(soffice,
                 QStringList{QStringLiteral("-env:UserInstallation=") +
                                 QUrl::fromLocalFile(dir + QStringLiteral("/profile")).toString(),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                             QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,true"),
                             QStringLiteral("--outdir"), dir + QStringLiteral("/csv")} +
                     files);
    // Waits up to three minutes. A timeout fails the test, but the CSV files are still looked for.
    EXPECT_TRUE(office.waitForFinished(180000));
    std::vector<QList<QStringList>> shown;
    for (const QString& file : files) {
        // Each CSV is named after its workbook's base name. soffice's standard error is printed
        // when one cannot be opened.
        QFile csv(dir + QStringLiteral("/csv/") + QFileInfo(file).completeBaseName() +
                  QStringLiteral(".csv"));
        EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
        QList<QStringList> rows;
        // Carriage returns are dropped and lines are split into tab-separated cells. Trailing
        // empty cells and trailing empty rows are trimmed, so "合计\t0\t\t" reads as {合计, 0}.
        for (const QString& line :
             QString::fromUtf8(csv.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'))) {
            QStringList cells = line.split(QLatin1Char('\t'));
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            rows.append(cells);
        }
        while (!rows.isEmpty() && rows.last().isEmpty())
            rows.removeLast();
        shown.push_back(rows);
    }
    return shown;
}

// & is escaped before <, so the & of an inserted &lt; is not escaped again. > and quotes are left
// as they are.
QString inlineCell(const char* ref, const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>")
        .arg(QString::fromLatin1(ref), t);
}
// A formula cell without a cached value.
QString formula(const char* ref, const char* f) {
    return QStringLiteral("<c r=\"%1\"><f>%2</f></c>").arg(QString::fromLatin1(ref), QString::fromLatin1(f));
}

} // namespace

// Totals below sections whose rows are not filled: a block repeated over a table without lines,
// and a guarantee-fee row in a section that goes, named by a total and by single references.
// The rows stay hidden and empty, so every total reads 0 where the clerk sees it (not "#REF!",
// and not the row that would have moved into the place); with lines and a guarantor they add up.
TEST(XlsxSections, TotalsOverRowsThatAreNotFilledReadZero) {
    // Rows: 1 is the title; 2 and 5 are goods markers around a block of row 3 (name, quantity,
    // C3=B3*2) and row 4 (note); 6 and 8 are guarantor markers around the fee row 7 (500 and
    // C7=B7). Row 9 holds totals naming the block, the fee row and, in F9, the closing marker row
    // 8. Row 10 holds a single reference to C7.
    const QStringList rows = {
        inlineCell("A1", QStringLiteral(u"清单")),
        inlineCell("A2", QStringLiteral(u"[<#货物>]")),
        inlineCell("A3", QStringLiteral(u"[<货物.品名>]")) +
            inlineCell("B3", QStringLiteral(u"[<货物.数量>]")) + formula("C3", "B3*2"),
        inlineCell("A4", QStringLiteral(u"备注")) + inlineCell("B4", QStringLiteral(u"[<货物.备注>]")),
        inlineCell("A5", QStringLiteral(u"[</货物>]")),
        inlineCell("A6", QStringLiteral(u"[<#担保人>]")),
        inlineCell("A7", QStringLiteral(u"担保费")) + QStringLiteral("<c r=\"B7\"><v>500</v></c>") +
            formula("C7", "B7"),
        inlineCell("A8", QStringLiteral(u"[</担保人>]")),
        inlineCell("A9", QStringLiteral(u"合计")) + formula("B9", "SUM(B3:B3)") +
            formula("C9", "SUM(C3:C4)") + formula("D9", "B7") + formula("E9", "SUM(C7:C7)+A10") +
            formula("F9", "B8"),
        formula("A10", "C7"),
    };
    const QString dir = FreshTestDir(QStringLiteral("xlsx-totals"));
    const QString path = dir + QStringLiteral("/t.xlsx");
    WriteBytes(path, OfficeXlsx({}, rows));
    // Builds the goods table with a number kind on 数量, so the quantities can add up in SUM, giving
    // 2 + 3 = 5 below.
    const auto lines = [](const QList<QStringList>& values) {
        return DetailFills{
            DetailFill{QStringLiteral(u"货物"),
                       {QStringLiteral(u"品名"), QStringLiteral(u"数量"), QStringLiteral(u"备注")},
                       {PlaceholderKind(), PlaceholderKind{kTypeNumber, QString()}, PlaceholderKind()},
                       values}};
    };
    const DetailFills two = lines({{QStringLiteral(u"钢材"), QStringLiteral("2"), QStringLiteral(u"急")},
                                   {QStringLiteral(u"水泥"), QStringLiteral("3"), QString()}});
    const DetailFills none = lines({});
    const PlaceholderKinds kinds{{QStringLiteral(u"[<担保人>]"), PlaceholderKind()}};
    // Record 0 has a guarantor and two lines; record 1 has neither.
    const SameFillResult same =
        ExpectSameFill(path, {k担保人}, {{QStringLiteral(u"李四")}, {QString()}}, kinds, {two, none});
    EXPECT_TRUE(same.compiled);
    // Without lines or guarantor: the markers go, but for the one a formula names; the rows
    // between stay hidden. The fee row's cells are empty (no value, no formula), the block keeps
    // its formula and loses the lines' values.
    EXPECT_EQ(sheetRows(same.outputs[1]),
              (QStringList{QStringLiteral(u"1:清单"), QStringLiteral(u"2:||"), QStringLiteral(u"3:备注|"),
                           QStringLiteral(u"4:||"), QStringLiteral(u"5:"), QStringLiteral(u"6:合计|||||"),
                           QStringLiteral(u"7:")}));
    // The marker rows 2, 5 and 6 go, so 10 − 3 = 7 rows remain, and the closing row 8 stays as row
    // 5 because F9 names it. The block now sits at rows 2 and 3 and the fee row at 4. So
    // SUM(B3:B3) becomes SUM(B2:B2), B7 becomes B4, A10 becomes A7 and B8 becomes B5.
    const QByteArray& sheet = same.outputs[1].at("xl/worksheets/sheet1.xml");
    // Every row between the title and the total stays hidden, the kept marker row included.
    for (const char* hidden : {"<row r=\"2\" hidden=\"1\">", "<row r=\"3\" hidden=\"1\">",
                               "<row r=\"4\" hidden=\"1\">", "<row r=\"5\" hidden=\"1\">"})
        EXPECT_TRUE(sheet.contains(hidden)) << hidden;
    EXPECT_TRUE(sheet.contains("<f>SUM(B2:B2)</f>") && sheet.contains("<f>SUM(C2:C3)</f>") &&
                sheet.contains("<f>B4</f>") && sheet.contains("<f>SUM(C4:C4)+A7</f>") &&
                sheet.contains("<f>B5</f>"))
        << sheet.constData();
    EXPECT_FALSE(sheet.contains("#REF!"));

    // ExpectSameFill wrote each record to the same path, so both records are filled again into
    // files of their own for LibreOffice to calculate.
    const QString withLines = dir + QStringLiteral("/lines.xlsx"),
                  without = dir + QStringLiteral("/none.xlsx");
    DocumentFiller filler;
    ASSERT_EQ(
        filler.Fill(path, withLines, PlaceholderValues({k担保人}, {QStringLiteral(u"李四")}), kinds, two),
        QString());
    ASSERT_EQ(filler.Fill(path, without, PlaceholderValues({k担保人}, {QString()}), kinds, none), QString());
    const auto shown = shownByOffice({withLines, without}, dir);
    if (shown.empty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the totals as shown not tested";
    ASSERT_EQ(shown.size(), 2u);
    // Index 7 is row 8, after the title, four rows for two two-row copies, the fee row, and the
    // closing marker row that F9 names. B is 2 + 3 = 5, C is 4 + 6 = 10, D is 500, E is 500 plus
    // A10's 500 = 1000, and F reads the empty marker row as 0.
    EXPECT_EQ(shown[0].value(7),
              (QStringList{QStringLiteral(u"合计"), QStringLiteral("5"), QStringLiteral("10"),
                           QStringLiteral("500"), QStringLiteral("1000"), QStringLiteral("0")}));
    // Index 5 is row 6, the total. Every total reads 0 because the hidden rows hold no value, and
    // index 6, A10, reads 0 too.
    EXPECT_EQ(shown[1].value(5),
              (QStringList{QStringLiteral(u"合计"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_EQ(shown[1].value(6), QStringList{QStringLiteral("0")});
}

namespace {} // namespace

// A section wholly inside a text box works as in the body, in the drawing and its fallback alike,
// and a section around the paragraph of a text box takes the box with it.
TEST(DocxSections, SectionsInsideTextBoxes) {
    // The box holds a guarantor section over paragraphs and an inline goods section. The body
    // wraps the box's paragraph in a party section, and the header's box holds an inverse section.
    const QString inBox = p(QStringLiteral(u"[<#担保人>]")) + p(QStringLiteral(u"担保人：[<担保人>]")) +
                          p(QStringLiteral(u"[</担保人>]")) +
                          p(QStringLiteral(u"货物：[<#货物>][<货物.品名>]；[</货物>]"));
    const QString body = p(QStringLiteral(u"[<#甲方>]")) + TextBoxParagraph(inBox, QStringLiteral(u"框")) +
                         p(QStringLiteral(u"[</甲方>]")) + p(QStringLiteral(u"完"));
    const QString header = TextBoxParagraph(p(QStringLiteral(u"[<^担保人>]无担保[</担保人>]")));
    const QString path = writeSectionsTemplate(MakeDocx(body, {{"word/header1.xml", header}}));
    const QList<QStringList> lines = {{QStringLiteral(u"钢材"), QStringLiteral("2")},
                                      {QStringLiteral(u"水泥"), QStringLiteral("3")}};
    // Records: party and guarantor with lines; party without guarantor or lines; guarantor and
    // lines without party.
    const SameFillResult result =
        ExpectSameFill(path, {k甲方, k担保人},
                       {{QStringLiteral(u"张三"), QStringLiteral(u"李四")},
                        {QStringLiteral(u"张三"), QString()},
                        {QString(), QStringLiteral(u"李四")}},
                       {}, {{sectionGoods(lines)}, {sectionGoods({})}, {sectionGoods(lines)}});
    EXPECT_TRUE(result.compiled);
    ASSERT_EQ(result.outputs.size(), 3u);
    const QStringList full = {QStringLiteral(u"担保人：李四"), QStringLiteral(u"货物：钢材；水泥；")};
    // The box's filled paragraphs appear twice, once for the drawing and once for its fallback,
    // and marker paragraphs inside the box go as in the body.
    EXPECT_EQ(ParagraphTexts(result.outputs[0].at("word/document.xml")),
              QStringList{QStringLiteral(u"框")} + full + full + QStringList{QStringLiteral(u"完")});
    // With a guarantor the header box's inverse section goes, leaving each copy with one empty
    // paragraph.
    EXPECT_EQ(ParagraphTexts(result.outputs[0].at("word/header1.xml")),
              (QStringList{QString(), QString(), QString()}));
    // No guarantor and no line: the box keeps what is left of it.
    EXPECT_EQ(ParagraphTexts(result.outputs[1].at("word/document.xml")),
              (QStringList{QStringLiteral(u"框"), QStringLiteral(u"货物："), QStringLiteral(u"货物："),
                           QStringLiteral(u"完")}));
    EXPECT_EQ(ParagraphTexts(result.outputs[1].at("word/header1.xml")),
              (QStringList{QString(), QStringLiteral(u"无担保"), QStringLiteral(u"无担保")}));
    // No party: the section around the text box takes it.
    EXPECT_EQ(ParagraphTexts(result.outputs[2].at("word/document.xml")), QStringList{QStringLiteral(u"完")});
    // A text box whose section went keeps a paragraph, as Word requires.
    EXPECT_TRUE(result.outputs[0].at("word/header1.xml").contains("<w:txbxContent><w:p/></w:txbxContent>"));
}

// Markers written escaped ("[&lt;#担保人&gt;]", as the text shows them) are markers as filling
// finds placeholders in that form, detail placeholders inside repeated sections too.
TEST(DocxSections, EscapedMarkers) {
    // Escaped and plain markers are mixed, even within one paragraph, where [&lt;货物.品名&gt;] sits
    // beside [<货物.数量>].
    const QString body = p(QStringLiteral(u"[&lt;#担保人&gt;]有担保[&lt;/担保人&gt;]。")) +
                         p(QStringLiteral(u"[&lt;#货物&gt;]")) +
                         p(QStringLiteral(u"[&lt;货物.品名&gt;] [<货物.数量>]")) +
                         p(QStringLiteral(u"[&lt;/货物&gt;]"));
    const QString path = writeSectionsTemplate(MakeDocx(body));
    const QList<QStringList> lines = {{QStringLiteral(u"钢材"), QStringLiteral("2")},
                                      {QStringLiteral(u"水泥"), QStringLiteral("3")}};
    const SameFillResult result = ExpectSameFill(path, {k担保人}, {{QStringLiteral(u"李四")}, {QString()}},
                                                 {}, {{sectionGoods(lines)}, {sectionGoods({})}});
    // The guarantor clause stays inline, and each line repeats the paragraph between the escaped
    // goods markers.
    EXPECT_EQ(
        bodyParagraphs(result.outputs[0].at("word/document.xml")),
        (QStringList{QStringLiteral(u"有担保。"), QStringLiteral(u"钢材 2"), QStringLiteral(u"水泥 3")}));
    // Without a guarantor or lines, only the full stop after the clause is left.
    EXPECT_EQ(bodyParagraphs(result.outputs[1].at("word/document.xml")), QStringList{QStringLiteral(u"。")});
}

// Markers that would pair across the edge of a text box are refused, naming the marker and the
// text (the body, or the text box and its part).
TEST(DocxSections, MarkersAcrossATextBoxEdgeAreRefused) {
    struct Case {
        QString body;
        std::map<std::string, QString> parts;
        QString message;
    };
    // Cases: an opener in the body with its closer in a text box; an opener in a box with its
    // closer in the body; an unpaired opener in a header's box. Each message names where the
    // opener lies: the body, the body's text box, or the header's text box.
    const std::vector<Case> cases = {
        {p(QStringLiteral(u"[<#担保人>]")) + TextBoxParagraph(p(QStringLiteral(u"担保[</担保人>]"))),
         {},
         QStringLiteral(u"底版中的区段标记不成对：[<#担保人>] 没有对应的 [</担保人>]（正文）")},
        {TextBoxParagraph(p(QStringLiteral(u"[<#担保人>]担保"))) + p(QStringLiteral(u"[</担保人>]")),
         {},
         QStringLiteral(u"底版中的区段标记不成对：[<#担保人>] 没有对应的 [</担保人>]（正文文本框）")},
        {p(QStringLiteral(u"正文")),
         {{"word/header1.xml", TextBoxParagraph(p(QStringLiteral(u"[<^担保人>]无担保")))}},
         QStringLiteral(u"底版中的区段标记不成对：[<^担保人>] 没有对应的 [</担保人>]（页眉文本框）")},
    };
    const QString dir = FreshTestDir(QStringLiteral("box-unpaired"));
    const ReplacementList pairs = PlaceholderValues({k担保人}, {QStringLiteral("x")});
    for (const Case& c : cases) {
        const QString path = dir + QStringLiteral("/bad.docx");
        WriteBytes(path, MakeDocx(c.body, c.parts));
        // Each case is refused on both paths with no output written.
        for (const bool compiling : {true, false}) {
            SCOPED_TRACE(c.message.toStdString() + (compiling ? " compiled" : " processor"));
            DocumentFiller filler;
            filler.SetCompiling(compiling);
            EXPECT_EQ(filler.Fill(path, dir + QStringLiteral("/out.docx"), pairs), c.message);
            EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out.docx")));
        }
    }
}

// Forms on detail columns: each line's value in the form asked, in repeated table rows and
// repeated sections of a Word document and in repeated workbook rows and blocks, the same on
// both paths; a value the form does not fit is written as stored.
TEST(DetailForms, EachLineTakesItsValueInTheForm) {
    // Three lines: one that fits the number and date kinds, one whose amount and date are text,
    // and one with both empty.
    const DetailFills details = {
        DetailFill{QStringLiteral(u"货物"),
                   {QStringLiteral(u"品名"), QStringLiteral(u"金额"), QStringLiteral(u"交货日期")},
                   {PlaceholderKind(), PlaceholderKind{kTypeNumber, QStringLiteral("0.00")},
                    PlaceholderKind{kTypeDate, QStringLiteral("yyyy-MM-dd")}},
                   {{QStringLiteral(u"钢材"), QStringLiteral("1234.5"), QStringLiteral("2024-05-06")},
                    {QStringLiteral(u"水泥"), QStringLiteral(u"见附件"), QStringLiteral(u"下月")},
                    {QStringLiteral(u"砂石"), QString(), QString()}}}};
    // Each placeholder asks for a form where it is used: Chinese numerals for 序号, a grouping
    // pattern or the capital-amount form for 金额, and a date pattern for 交货日期.
    const QString forms = QStringLiteral(u"[<货物.序号:中文数字>]|[<货物.品名>]|[<货物.金额:#,##0.00>]|[<"
                                         u"货物.金额:大写>]|[<货物.交货日期:yyyy年M月d日>]");
    // Expected text per line in Word: 1234.5 becomes 1,234.50, text that no form fits stays as
    // stored, and an empty value is written as a single space.
    const QStringList shown = {QStringLiteral(u"一|钢材|1,234.50|壹仟贰佰叁拾肆元伍角|2024年5月6日"),
                               QStringLiteral(u"二|水泥|见附件|见附件|下月"),
                               QStringLiteral(u"三|砂石| | | ")};

    // A one-cell table row holding every form, repeated per line, followed by a repeated section
    // paragraph.
    const QString docx = writeSectionsTemplate(
        MakeDocx(sectionTable(sectionRow(sectionCell(p(forms)))) + p(QStringLiteral(u"[<#货物>]")) +
                 p(QStringLiteral(u"[<货物.品名>]：[<货物.金额:大写>]")) + p(QStringLiteral(u"[</货物>]"))));
    const SameFillResult word = ExpectSameFill(docx, {k甲方}, {{QStringLiteral(u"张三")}}, {}, {details});
    EXPECT_TRUE(word.compiled);
    ASSERT_EQ(word.outputs.size(), 1u);
    const QByteArray& document = word.outputs[0].at("word/document.xml");
    // The single table gets one row per line.
    EXPECT_EQ(tables(document), (QList<QList<QStringList>>{{{shown[0]}, {shown[1]}, {shown[2]}}}));
    EXPECT_EQ(bodyParagraphs(document),
              (QStringList{QStringLiteral(u"钢材：壹仟贰佰叁拾肆元伍角"), QStringLiteral(u"水泥：见附件"),
                           QStringLiteral(u"砂石： ")}));

    // The same forms in a workbook: row 1 spreads them over columns A to E, then rows 2 to 5 hold
    // a goods section around two rows.
    const QString xlsxPath = FreshTestDir(QStringLiteral("xlsx-forms")) + QStringLiteral("/t.xlsx");
    QString cells;
    const QStringList parts = forms.split(u'|');
    for (qsizetype i = 0; i < parts.size(); ++i)
        cells += inlineCell((std::string(1, char('A' + i)) + "1").c_str(), parts[i]);
    WriteBytes(xlsxPath, OfficeXlsx({}, {cells, inlineCell("A2", QStringLiteral(u"[<#货物>]")),
                                         inlineCell("A3", QStringLiteral(u"[<货物.序号:中文数字>]")),
                                         inlineCell("A4", QStringLiteral(u"[<货物.金额:大写>]")),
                                         inlineCell("A5", QStringLiteral(u"[</货物>]"))}));
    const SameFillResult book = ExpectSameFill(xlsxPath, {k甲方}, {{QStringLiteral(u"张三")}}, {}, {details});
    EXPECT_TRUE(book.compiled);
    ASSERT_EQ(book.outputs.size(), 1u);
    // A cell that holds nothing but an empty value is left empty, as for fields.
    const QStringList expectedRows = {QStringLiteral("1:") + shown[0],
                                      QStringLiteral("2:") + shown[1],
                                      QStringLiteral(u"3:三|砂石|||"),
                                      QStringLiteral(u"4:一"),
                                      QStringLiteral(u"5:壹仟贰佰叁拾肆元伍角"),
                                      QStringLiteral(u"6:二"),
                                      QStringLiteral(u"7:见附件"),
                                      QStringLiteral(u"8:三"),
                                      QStringLiteral("9:")};
    EXPECT_EQ(sheetRows(book.outputs[0]), expectedRows);
}
