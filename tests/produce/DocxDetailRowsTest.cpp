// Word documents filled with a record's detail lines: the rows that show a table's columns are
// repeated per line, both on the processors' path and on the compiled one.
#include "SameFill.h"
#include "TemplateGenerator.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "produce/DetailFill.h"
#include "produce/DocumentFiller.h"

#include <QFile>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>

using namespace tess::all;

namespace {

QString cell(const QString& paragraphs, const QString& properties = QString()) {
    return QStringLiteral("<w:tc><w:tcPr><w:tcBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:bottom "
                          "w:val=\"single\" w:sz=\"4\"/></w:tcBorders>") +
           properties + QStringLiteral("</w:tcPr>") + paragraphs + QStringLiteral("</w:tc>");
}

// A centred paragraph of runs, the second of them bold.
QString centred(const QStringList& runs) {
    QString p = QStringLiteral("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>");
    for (qsizetype i = 0; i < runs.size(); ++i)
        p += RunXml(runs.at(i), i == 1);
    return p + QStringLiteral("</w:p>");
}

QString row(const QString& cells, const QString& properties = QString()) {
    return QStringLiteral("<w:tr w14:paraId=\"1A2B3C4D\" "
                          "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:trPr>") +
           properties + QStringLiteral("</w:trPr>") + cells + QStringLiteral("</w:tr>");
}

QString table(const QString& rows) {
    return QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>") +
           QStringLiteral("<w:gridCol w:w=\"1000\"/>").repeated(5) + QStringLiteral("</w:tblGrid>") + rows +
           QStringLiteral("</w:tbl>");
}

const QString kSpan2 = QStringLiteral("<w:gridSpan w:val=\"2\"/>");
const QString kSpan4 = QStringLiteral("<w:gridSpan w:val=\"4\"/>");

// A goods list: a header row, the row of a line (the name split over runs the way Word splits
// it, a merged cell), and a total row with a merged cell; a note below the table.
QString goodsTable() {
    const QString header =
        row(cell(centred({QStringLiteral(u"序号")})) + cell(centred({QStringLiteral(u"品名")}), kSpan2) +
                cell(centred({QStringLiteral(u"数量")})) + cell(centred({QStringLiteral(u"金额")})),
            QStringLiteral("<w:tblHeader/>"));
    const QString line =
        row(cell(centred({QStringLiteral(u"[<货物.序号>]")})) +
                cell(centred({QStringLiteral(u"[<货"), QStringLiteral(u"物.品名"), QStringLiteral(u">]")}),
                     kSpan2) +
                cell(centred({QStringLiteral(u"[<货物.数量>]")})) +
                cell(centred({QStringLiteral(u"[<货物.金额>]元")})),
            QStringLiteral("<w:trHeight w:val=\"400\"/>"));
    const QString total = row(cell(centred({QStringLiteral(u"合计")}), kSpan4) +
                              cell(centred({QStringLiteral(u"[<"), QStringLiteral(u"合计>]")})));
    return table(header + line + total) + Para({QStringLiteral(u"备注：[<备注>]")});
}

DetailFill goods(const QList<QStringList>& lines) {
    return DetailFill{QStringLiteral(u"货物"),
                      {QStringLiteral(u"品名"), QStringLiteral(u"数量"), QStringLiteral(u"金额")},
                      {},
                      lines};
}

const QList<QStringList> kLines = {
    {QStringLiteral(u"钢材"), QStringLiteral("2"), QStringLiteral("100.00")},
    {QStringLiteral(u"水泥 & <砂>"), QString(), QStringLiteral("50")},
    {QStringLiteral(u"木材"), QStringLiteral("1"), QStringLiteral("30")},
};

// The cell texts of every table row of a part, in document order.
QList<QStringList> rowTexts(const QByteArray& xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata));
    QList<QStringList> rows;
    for (const pugi::xpath_node& tr : doc.select_nodes("//w:tr")) {
        QStringList cells;
        for (const pugi::xpath_node& tc : tr.node().select_nodes("w:tc")) {
            QString text;
            for (const pugi::xpath_node& t : tc.node().select_nodes(".//w:t"))
                text += QString::fromUtf8(t.node().child_value());
            cells.append(text);
        }
        rows.append(cells);
    }
    return rows;
}

// The rows' XML as written, one string a row.
QStringList rowXml(const QByteArray& xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata));
    QStringList rows;
    for (const pugi::xpath_node& tr : doc.select_nodes("//w:tr")) {
        std::ostringstream out;
        tr.node().print(out, "", pugi::format_raw);
        rows.append(QString::fromStdString(out.str()));
    }
    return rows;
}

QString writeTemplate(const QByteArray& bytes) {
    const QString path = FreshTestDir(QStringLiteral("detail")) + QStringLiteral("/t.docx");
    WriteBytes(path, bytes);
    return path;
}

} // namespace

// Three lines, one, none, then more lines than before and three again: the rows are repeated
// and numbered in order with their formatting, the total row follows, the compiled path takes
// the repeated template and writes exactly what the processor writes.
TEST(DocxDetailRows, RowsRepeatPerLineWithTheirFormattingAndTheTotalRowFollows) {
    const QString path = writeTemplate(MakeDocx(goodsTable()));
    const QStringList names = {QStringLiteral(u"合计"), QStringLiteral(u"备注")};
    QList<QStringList> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append({QStringLiteral(u"货%1").arg(i), QString::number(i), QString::number(i * 10)});
    const std::vector<QList<QStringList>> lineSets = {kLines, {kLines.first()}, {}, twelve, kLines};
    std::vector<QStringList> rows;
    std::vector<DetailFills> details;
    for (const auto& lines : lineSets) {
        rows.push_back({QStringLiteral("180.00"), QStringLiteral(u"无")});
        details.push_back({goods(lines)});
    }
    const SameFillResult result = ExpectSameFill(path, names, rows, {}, details);
    EXPECT_TRUE(result.compiled);
    ASSERT_EQ(result.outputs.size(), lineSets.size());

    const QStringList header = {QStringLiteral(u"序号"), QStringLiteral(u"品名"), QStringLiteral(u"数量"),
                                QStringLiteral(u"金额")};
    const QStringList total = {QStringLiteral(u"合计"), QStringLiteral("180.00")};
    for (size_t r = 0; r < lineSets.size(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        const QByteArray document = result.outputs[r].at("word/document.xml");
        QList<QStringList> expected = {header};
        for (qsizetype n = 0; n < lineSets[r].size(); ++n) {
            const QStringList& line = lineSets[r].at(n);
            expected.append({QString::number(n + 1), line[0],
                             line[1].isEmpty() ? QStringLiteral(" ") : line[1],
                             line[2] + QStringLiteral(u"元")});
        }
        expected.append(total);
        EXPECT_EQ(rowTexts(document), expected);
        // Every line keeps the row's height, borders, merged cell, alignment and bold run; Word's
        // row ids are not copied.
        const QStringList xml = rowXml(document);
        ASSERT_EQ(xml.size(), expected.size());
        for (qsizetype n = 1; n + 1 < xml.size(); ++n) {
            const QString& line = xml.at(n);
            EXPECT_TRUE(line.contains(QStringLiteral("<w:trHeight w:val=\"400\" />")) ||
                        line.contains(QStringLiteral("<w:trHeight w:val=\"400\"/>")))
                << line.toStdString();
            EXPECT_EQ(line.count(QStringLiteral("w:gridSpan")), 1);
            EXPECT_EQ(line.count(QStringLiteral("<w:tcBorders>")), 4);
            EXPECT_EQ(line.count(QStringLiteral("w:jc ")), 4);
            EXPECT_TRUE(line.contains(QStringLiteral("<w:b />")) || line.contains(QStringLiteral("<w:b/>")));
            EXPECT_FALSE(line.contains(QStringLiteral("paraId")));
        }
        EXPECT_TRUE(xml.last().contains(QStringLiteral("w:val=\"4\"")));
        EXPECT_EQ(ParagraphTexts(document).last(), QStringLiteral(u"备注：无"));
    }
}

TEST(DocxDetailRows, RowsInHeadersAndFootersAreRepeatedToo) {
    const QString list = table(row(cell(Para({QStringLiteral(u"[<货物.序号>]. ")})) +
                                   cell(Para({QStringLiteral(u"[<货物."), QStringLiteral(u"品名>]")}))));
    const QString path = writeTemplate(MakeDocx(Para({QStringLiteral(u"正文[<备注>]")}),
                                                {{"word/header1.xml", list}, {"word/footer1.xml", list}}));
    const SameFillResult result =
        ExpectSameFill(path, {QStringLiteral(u"备注")}, {{QStringLiteral("x")}}, {}, {{goods(kLines)}});
    EXPECT_TRUE(result.compiled);
    const QList<QStringList> expected = {{QStringLiteral("1. "), QStringLiteral(u"钢材")},
                                         {QStringLiteral("2. "), QStringLiteral(u"水泥 & <砂>")},
                                         {QStringLiteral("3. "), QStringLiteral(u"木材")}};
    EXPECT_EQ(rowTexts(result.outputs[0].at("word/header1.xml")), expected);
    EXPECT_EQ(rowTexts(result.outputs[0].at("word/footer1.xml")), expected);
    EXPECT_EQ(ParagraphTexts(result.outputs[0].at("word/document.xml")),
              QStringList{QStringLiteral(u"正文x")});
}

// A field named like a column fills its placeholder wherever it stands: a row of it alone is no
// detail row, and in a detail row every line shows the field's value.
TEST(DocxDetailRows, AFieldNamedLikeAColumnKeepsItsPlaceholder) {
    const QString path = writeTemplate(MakeDocx(table(
        row(cell(Para({QStringLiteral(u"[<货物.品名>]")})) + cell(Para({QStringLiteral(u"[<货物.数量>]")}))) +
        row(cell(Para({QStringLiteral(u"只有[<货物.品名>]")}))))));
    const SameFillResult result = ExpectSameFill(path, {QStringLiteral(u"货物.品名")},
                                                 {{QStringLiteral(u"统一品名")}}, {}, {{goods(kLines)}});
    EXPECT_EQ(rowTexts(result.outputs[0].at("word/document.xml")),
              (QList<QStringList>{{QStringLiteral(u"统一品名"), QStringLiteral("2")},
                                  {QStringLiteral(u"统一品名"), QStringLiteral(" ")},
                                  {QStringLiteral(u"统一品名"), QStringLiteral("1")},
                                  {QStringLiteral(u"只有统一品名")}}));
}

// What the lines cannot fill stays as written: a row mixing two tables, a column the table does
// not have (in every copy), a detail placeholder outside a table. A placeholder shown with
// escaped markers is repeated like one typed.
TEST(DocxDetailRows, WhatTheLinesCannotFillStaysAsWritten) {
    const QString path =
        writeTemplate(MakeDocx(table(row(cell(Para({QStringLiteral(u"[<货物.品名>]")})) +
                                         cell(Para({QStringLiteral(u"[<付款.金额>]")}))) +
                                     row(cell(Para({QStringLiteral(u"[&lt;货物.品名&gt;]")})) +
                                         cell(Para({QStringLiteral(u"[<货物.规格>]")})))) +
                               Para({QStringLiteral(u"[<货物.数量>]")})));
    const DetailFill payments{
        QStringLiteral(u"付款"), {QStringLiteral(u"金额")}, {}, {{QStringLiteral("9")}}};
    const SameFillResult result = ExpectSameFill(path, {QStringLiteral(u"备注")}, {{QStringLiteral("x")}}, {},
                                                 {{goods({kLines[0], kLines[2]}), payments}});
    const QByteArray document = result.outputs[0].at("word/document.xml");
    EXPECT_EQ(rowTexts(document),
              (QList<QStringList>{{QStringLiteral(u"[<货物.品名>]"), QStringLiteral(u"[<付款.金额>]")},
                                  {QStringLiteral(u"钢材"), QStringLiteral(u"[<货物.规格>]")},
                                  {QStringLiteral(u"木材"), QStringLiteral(u"[<货物.规格>]")}}));
    EXPECT_EQ(ParagraphTexts(document).last(), QStringLiteral(u"[<货物.数量>]"));
}

// A template that refers to no table is filled as it would be without lines.
TEST(DocxDetailRows, ATemplateWithoutDetailRowsIsFilledAsWithoutLines) {
    const QString path =
        writeTemplate(MakeDocx(table(row(cell(Para({QStringLiteral(u"[<甲方>] [<货物>]")}))))));
    const ReplacementList pairs = PlaceholderValues({QStringLiteral(u"甲方")}, {QStringLiteral(u"张三")});
    const QString dir = FreshTestDir(QStringLiteral("no-rows"));
    DocumentFiller filler;
    ASSERT_EQ(filler.Fill(path, dir + QStringLiteral("/plain.docx"), pairs), QString());
    ASSERT_EQ(filler.Fill(path, dir + QStringLiteral("/lines.docx"), pairs, {}, {goods(kLines)}), QString());
    EXPECT_EQ(ReadEntries(dir + QStringLiteral("/plain.docx")),
              ReadEntries(dir + QStringLiteral("/lines.docx")));
}

// Lines beyond what a document may hold fail the document with a message, on either path.
TEST(DocxDetailRows, TooManyLinesFailTheDocumentWithAMessage) {
    const QString path = writeTemplate(MakeDocx(goodsTable()));
    const QList<QStringList> lines(300000, kLines.first());
    const QString dir = FreshTestDir(QStringLiteral("many"));
    for (const bool compiling : {true, false}) {
        DocumentFiller filler;
        filler.SetCompiling(compiling);
        const QString error = filler.Fill(path, dir + QStringLiteral("/out.docx"),
                                          PlaceholderValues({QStringLiteral(u"合计")}, {QStringLiteral("1")}),
                                          {}, {goods(lines)});
        EXPECT_TRUE(error.contains(QStringLiteral(u"明细行太多"))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out.docx")));
    }
}

// The benchmark's contract as Word writes it, its line row split over runs: every line is
// filled, compiled and through the processor alike.
TEST(DocxDetailRows, TheGeneratedGoodsContractFillsEveryLine) {
    const QString path = writeTemplate(MakeGoodsContractDocx());
    std::vector<QStringList> rows;
    std::vector<DetailFills> details;
    for (const int count : {20, 3}) {
        DetailFill fill{QStringLiteral(u"货物"), BenchGoodsColumns(), {}, {}};
        for (int line = 0; line < count; ++line)
            fill.lines.append(BenchGoodsLine(int(rows.size()), line));
        rows.push_back(BenchRecordValues(int(rows.size())));
        details.push_back({fill});
    }
    const SameFillResult result = ExpectSameFill(path, BenchFieldNames(), rows, {}, details);
    EXPECT_TRUE(result.compiled);
    for (size_t r = 0; r < rows.size(); ++r) {
        const QStringList texts = ParagraphTexts(result.outputs[r].at("word/document.xml"));
        const qsizetype lines = details[r].front().lines.size();
        EXPECT_EQ(texts.filter(QStringLiteral(u"& 配件")).size(), lines);
        // The last line, numbered, in the line's cells.
        const qsizetype last = texts.indexOf(QStringLiteral(u"货品%1 & 配件").arg(lines));
        ASSERT_GT(last, 0);
        EXPECT_EQ(texts.at(last - 1), QString::number(lines));
        EXPECT_FALSE(texts.join(QString()).contains(QStringLiteral(u"货物.")));
    }
}
