/*
 * Tests of TDocXProcessor, which opens a .docx package, finds and fills placeholders in the body,
 * tables, text boxes, headers and footers, and saves the package again. Most tests go through
 * fill(), which writes a generated package into a fresh directory and opens it. It then fills it
 * either pair by pair (FindText, then ReplaceAllText) or with one ReplaceAll call, saves it, and
 * reads the output entries back for comparison. The other tests drive the processor directly to
 * check first-occurrence replacement, relaxed matching, reading, the save rules and open failures.
 * OpenDocX has to succeed before any replace or save; SaveDocX with nothing open returns false.
 */
#include "support/PackageFixture.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "produce/TDocXProcessor.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// Writes the package, fills it with the pairs through ReplaceAllText, saves, and returns the
// entries of the output.
struct Filled {
    // The output package's entries keyed by part name, such as "word/document.xml".
    std::map<std::string, QByteArray> entries;
    // Sum of the counts the replace calls returned, so a found but relaxed match adds zero.
    int count = 0;
    // Paragraph texts of the main document part only; header and footer parts are read from
    // entries.
    QStringList body() const { return ParagraphTexts(entries.at("word/document.xml")); }
};

// With batch false each pair is replaced in turn; with batch true the whole list goes to
// ReplaceAll at once, so a test running both paths compares the two strategies.
Filled fill(const QByteArray& docx, const ReplacementList& pairs, bool batch = false) {
    const QString dir = FreshTestDir(QStringLiteral("docx"));
    const QString in = dir + QStringLiteral("/in.docx"), out = dir + QStringLiteral("/out.docx");
    WriteBytes(in, docx);
    TDocXProcessor p;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and so
    // need a void function; on failure the save and read still run and fail visibly.
    EXPECT_TRUE(p.OpenDocX(in));
    Filled f;
    if (batch) {
        f.count = p.ReplaceAll(pairs);
    } else {
        for (const auto& [search, value] : pairs) {
            // Pairs that FindText does not find are skipped, so their replacement count is never
            // added.
            if (p.FindText(search))
                f.count += p.ReplaceAllText(search, value);
        }
    }
    EXPECT_TRUE(p.SaveDocX(out));
    f.entries = ReadEntries(out);
    return f;
}

} // namespace

TEST(DocxProcessor, PlaceholdersSplitOverRunsAreFilledWhateverTheSplit) {
    // One paragraph built from the given run texts, the pairs to fill, and the single paragraph
    // text expected afterwards.
    struct Case {
        const char* what;
        QStringList runs;
        ReplacementList pairs;
        QString expected;
    };
    const Case cases[] = {
        {"three runs",
         {QStringLiteral("[<"), QStringLiteral("Na"), QStringLiteral("me>]")},
         {{ph(QStringLiteral("Name")), QStringLiteral("张三")}},
         QStringLiteral("张三")},
        {"text around",
         {QStringLiteral("甲方：[<Na"), QStringLiteral("me>]（签字）")},
         {{ph(QStringLiteral("Name")), QStringLiteral("张三")}},
         QStringLiteral("甲方：张三（签字）")},
        {"two placeholders split the Word way",
         {QStringLiteral("[<"), QStringLiteral("a"), QStringLiteral(">] [<"), QStringLiteral("b"),
          QStringLiteral(">]")},
         {{ph(QStringLiteral("a")), QStringLiteral("1")}, {ph(QStringLiteral("b")), QStringLiteral("2")}},
         QStringLiteral("1 2")},
        {"escaped markers shown literally",
         {QStringLiteral("[&lt;Na"), QStringLiteral("me&gt;]")},
         {{ph(QStringLiteral("Name")), QStringLiteral("A&B")}},
         QStringLiteral("A&amp;B")},
        {"complete placeholder in one run",
         {QStringLiteral("x[<A>]y")},
         {{ph(QStringLiteral("A")), QStringLiteral("-")}},
         QStringLiteral("x-y")},
    };
    // Every case runs on both paths, so a split the batch path mishandles fails separately, traced
    // as "(batch)".
    for (const Case& c : cases) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (batch ? " (batch)" : ""));
            const Filled f = fill(MakeDocx(Para(c.runs)), c.pairs, batch);
            EXPECT_EQ(f.body(), QStringList{c.expected});
        }
    }
}

// The first run is bold and holds only "[<"; after filling, the value must sit in that run so it
// takes its formatting.
TEST(DocxProcessor, RunRepairMovesTextIntoTheFirstRunAndKeepsTheOtherRuns) {
    const QString body = QStringLiteral("<w:p>") + RunXml(QStringLiteral("[<"), true) +
                         RunXml(QStringLiteral("Na")) + RunXml(QStringLiteral("me>]")) +
                         QStringLiteral("</w:p>");
    const Filled f = fill(MakeDocx(body), {{ph(QStringLiteral("Name")), QStringLiteral("张三")}});
    const QString xml = QString::fromUtf8(f.entries.at("word/document.xml"));
    // Counts both open and self-closing run forms; a total of 3 means the emptied runs were kept
    // rather than removed.
    EXPECT_EQ(xml.count(QStringLiteral("<w:r>")) + xml.count(QStringLiteral("<w:r/>")), 3);
    // Only one text element remains: the other two runs lost theirs when their text moved into the
    // first run.
    EXPECT_EQ(xml.count(QStringLiteral("<w:t")), 1);
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:b/></w:rPr><w:t xml:space=\"preserve\">张三</w:t>")));
}

// The first run opens a marker that never closes, followed by 200 characters of other text; the
// later complete placeholder must still be found and the stray text kept.
TEST(DocxProcessor, AStrayOpeningMarkerDoesNotSwallowTheRunsAfterIt) {
    const QString body = QStringLiteral("<w:p>") + RunXml(QStringLiteral("价格 [< 100 元，")) +
                         RunXml(QStringLiteral("说明").repeated(100)) +
                         RunXml(QStringLiteral("[<Name>]"), true) + QStringLiteral("</w:p>");
    const Filled f = fill(MakeDocx(body), {{ph(QStringLiteral("Name")), QStringLiteral("张三")}});
    EXPECT_EQ(f.body(), QStringList{QStringLiteral("价格 [< 100 元，") +
                                    QStringLiteral("说明").repeated(100) + QStringLiteral("张三")});
    // The value stays in the bold third run instead of being merged into the run holding the stray
    // marker.
    EXPECT_TRUE(
        f.entries.at("word/document.xml").contains("<w:b/></w:rPr><w:t xml:space=\"preserve\">张三</w:t>"));
}

// The placeholder starts before a hyperlink, continues inside it and ends after it; the text must
// come out in order, and the hyperlink element must survive.
TEST(DocxProcessor, PlaceholderAcrossAHyperlinkIsFilledWithoutLeftoversOrReordering) {
    const QString body = QStringLiteral("<w:p>") + RunXml(QStringLiteral("见[<")) +
                         QStringLiteral("<w:hyperlink r:id=\"rId9\">") + RunXml(QStringLiteral("Na")) +
                         QStringLiteral("</w:hyperlink>") + RunXml(QStringLiteral("me>]。")) +
                         QStringLiteral("</w:p>");
    for (const bool batch : {false, true}) {
        const Filled f = fill(MakeDocx(body), {{ph(QStringLiteral("Name")), QStringLiteral("李四")}}, batch);
        EXPECT_EQ(f.body(), QStringList{QStringLiteral("见李四。")});
        EXPECT_TRUE(f.entries.at("word/document.xml").contains("w:hyperlink"));
    }
}

// One placeholder sits in each of four places: a table cell, a text box, a header and a footer,
// the last two split over runs.
TEST(DocxProcessor, TablesTextBoxesHeadersAndFootersAreFilled) {
    const QString table = QStringLiteral("<w:tbl><w:tr><w:tc>") + Para({QStringLiteral("[<A>]")}) +
                          QStringLiteral("</w:tc></w:tr></w:tbl>");
    const QString textBox = QStringLiteral("<w:p><w:r><w:pict><w:txbxContent>") +
                            Para({QStringLiteral("[<"), QStringLiteral("A>]")}) +
                            QStringLiteral("</w:txbxContent></w:pict></w:r></w:p>");
    const QByteArray docx = MakeDocx(
        table + textBox, {{"word/header1.xml", Para({QStringLiteral("页眉[<A>]")})},
                          {"word/footer2.xml", Para({QStringLiteral("[<"), QStringLiteral("A>]")})}});
    const Filled f = fill(docx, {{ph(QStringLiteral("A")), QStringLiteral("值")}});
    EXPECT_EQ(f.body(), (QStringList{QStringLiteral("值"), QString(), QStringLiteral("值")}));
    EXPECT_EQ(ParagraphTexts(f.entries.at("word/header1.xml")), QStringList{QStringLiteral("页眉值")});
    EXPECT_EQ(ParagraphTexts(f.entries.at("word/footer2.xml")), QStringList{QStringLiteral("值")});
    // One replacement in each of the four places gives 4.
    EXPECT_EQ(f.count, 4);
}

// The value of A contains both placeholders and markup characters; neither path may fill [<B>]
// inside it, so the inserted text stays exactly as given.
TEST(DocxProcessor, ReplacedTextIsNeverSearchedAgain) {
    const QByteArray docx =
        MakeDocx(Para({QStringLiteral("[<A>]|[<B>]")}) + Para({QStringLiteral("[<A>][<A>]")}));
    const ReplacementList pairs = {{ph(QStringLiteral("A")), QStringLiteral("<[<A>] and [<B>]>")},
                                   {ph(QStringLiteral("B")), QStringLiteral("b&")}};
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        const Filled f = fill(docx, pairs, batch);
        EXPECT_EQ(f.body(), (QStringList{QStringLiteral("<[<A>] and [<B>]>|b&"),
                                         QStringLiteral("<[<A>] and [<B>]><[<A>] and [<B>]>")}));
    }
}

// "\r\n" counts as one line break, so the value yields two breaks and one tab, and the saved XML
// keeps no raw newline.
TEST(DocxProcessor, LineBreaksAndTabsOfAValueBecomeBreakAndTabElements) {
    const Filled f = fill(MakeDocx(Para({QStringLiteral("条款：[<C>]。")})),
                          {{ph(QStringLiteral("C")), QStringLiteral("第一条\r\n第二条\n\t第三条")}});
    EXPECT_EQ(f.body(), QStringList{QStringLiteral("条款：第一条\n第二条\n\t第三条。")});
    const QString xml = QString::fromUtf8(f.entries.at("word/document.xml"));
    EXPECT_EQ(xml.count(QStringLiteral("<w:br/>")), 2);
    EXPECT_EQ(xml.count(QStringLiteral("<w:tab/>")), 1);
    EXPECT_FALSE(xml.contains(QLatin1Char('\n')));
}

// The part is written raw, with escaped markers, so the text as parsed reads "[<A>]" and is
// filled. A value of one space needs xml:space="preserve" to survive.
TEST(DocxProcessor, EmptyValueSpaceIsPreservedAndSpecialCharactersAreLiteral) {
    const QString body = QStringLiteral("<w:p><w:r><w:t>[&lt;A&gt;]</w:t></w:r></w:p>");
    const Filled f = fill(MakeDocx(body), {{ph(QStringLiteral("A")), QStringLiteral(" ")}});
    EXPECT_TRUE(f.entries.at("word/document.xml").contains("<w:t xml:space=\"preserve\"> </w:t>"));
    // Markup characters in a value come out as literal text, not as XML.
    const Filled g = fill(MakeDocx(body), {{ph(QStringLiteral("A")), QStringLiteral("a<b & \"c\"")}});
    EXPECT_EQ(g.body(), QStringList{QStringLiteral("a<b & \"c\"")});
}

// FindText also reports a placeholder matched regardless of case or with extra spaces in it. Only
// an exact match is replaced: ReplaceAllText counts 0 and ReplaceText returns false for "NAME",
// while "name" counts 1.
TEST(DocxProcessor, RelaxedMatchesAreFoundButNeverCountedAsReplacements) {
    const QString dir = FreshTestDir(QStringLiteral("relaxed"));
    const QString in = dir + QStringLiteral("/in.docx");
    WriteBytes(in, MakeDocx(Para({QStringLiteral("[<name>] [<Other  Field>]")})));
    TDocXProcessor p;
    ASSERT_TRUE(p.OpenDocX(in));
    EXPECT_TRUE(p.FindText(ph(QStringLiteral("NAME"))));
    EXPECT_TRUE(p.FindText(ph(QStringLiteral("Other Field"))));
    EXPECT_FALSE(p.FindText(ph(QStringLiteral("Missing"))));
    EXPECT_EQ(p.ReplaceAllText(ph(QStringLiteral("NAME")), QStringLiteral("x")), 0);
    EXPECT_FALSE(p.ReplaceText(ph(QStringLiteral("NAME")), QStringLiteral("x")));
    EXPECT_EQ(p.ReplaceAllText(ph(QStringLiteral("name")), QStringLiteral("x")), 1);
}

// The package carries a split placeholder and a header without one, so the byte comparison shows
// run repair is not written back when nothing is replaced.
TEST(DocxProcessor, UntouchedEntriesKeepTheirBytes) {
    const std::vector<FixtureEntry> entries =
        DocxEntries(Para({QStringLiteral("[<"), QStringLiteral("A>]")}),
                    {{"word/header1.xml", Para({QStringLiteral("h")})}});
    const QByteArray docx = MakeZip(entries);
    // Opened and saved without a replacement: every entry as read, run repairs not saved.
    {
        const QString dir = FreshTestDir(QStringLiteral("bytes"));
        WriteBytes(dir + QStringLiteral("/in.docx"), docx);
        TDocXProcessor p;
        ASSERT_TRUE(p.OpenDocX(dir + QStringLiteral("/in.docx")));
        ASSERT_TRUE(p.SaveDocX(dir + QStringLiteral("/out.docx")));
        const auto out = ReadEntries(dir + QStringLiteral("/out.docx"));
        ASSERT_EQ(out.size(), entries.size());
        for (const FixtureEntry& e : entries)
            EXPECT_EQ(out.at(e.name), e.data) << e.name;
        // Only the input and output files may remain in the directory.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    }
    // Filled: only the parts that hold text change.
    const Filled f = fill(docx, {{ph(QStringLiteral("A")), QStringLiteral("v")}});
    for (const FixtureEntry& e : entries) {
        // The parts filled or re-serialised are skipped; every other entry must match its input
        // bytes.
        if (e.name != "word/document.xml" && e.name != "word/header1.xml") {
            EXPECT_EQ(f.entries.at(e.name), e.data) << e.name;
        }
    }
    // A rewritten part still starts with the standalone UTF-8 declaration.
    EXPECT_TRUE(f.entries.at("word/document.xml")
                    .startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
}

TEST(DocxProcessor, SaveRules) {
    const QString dir = FreshTestDir(QStringLiteral("save"));
    const QString in = dir + QStringLiteral("/in.docx"), existing = dir + QStringLiteral("/existing.docx");
    WriteBytes(in, MakeDocx(Para({QStringLiteral("[<A>]")})));
    WriteBytes(existing, "keep");
    TDocXProcessor p;
    // Checked before any open: saving without an open document fails, and the existing file is
    // left alone.
    EXPECT_FALSE(p.SaveDocX(existing)) << "nothing open";
    ASSERT_TRUE(p.OpenDocX(in));
    p.ReplaceAllText(ph(QStringLiteral("A")), QStringLiteral("1"));
    // With the overwrite flag false, an existing target is refused and keeps its bytes.
    EXPECT_FALSE(p.SaveDocX(existing, false));
    EXPECT_EQ(ReadBytes(existing), QByteArray("keep"));
    try {
        // A missing target directory throws DocumentError instead of returning false.
        p.SaveDocX(dir + QStringLiteral("/missing/out.docx"));
        ADD_FAILURE() << "saving into a missing directory must fail";
    } catch (const DocumentError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"无法保存 DOCX 文件: "))) << e.what();
    }
    // Saving over the opened file re-opens it: the processor then holds the saved text.
    ASSERT_TRUE(p.SaveDocX(QString()));
    EXPECT_EQ(p.ReadAllText(), QStringLiteral("1"));
}

TEST(DocxProcessor, OpenFailures) {
    const QString dir = FreshTestDir(QStringLiteral("open"));
    TDocXProcessor p;
    // A missing file and a package without word/document.xml return false without throwing.
    EXPECT_FALSE(p.OpenDocX(dir + QStringLiteral("/none.docx")));

    WriteBytes(dir + QStringLiteral("/nodoc.docx"), MakeZip({{"word/styles.xml", "<a/>"}}));
    EXPECT_FALSE(p.OpenDocX(dir + QStringLiteral("/nodoc.docx")));
    EXPECT_FALSE(p.IsOpen());

    // Each bad package must throw DocumentError with the open prefix and leave the processor
    // closed.
    const auto expectOpenError = [&](const QByteArray& bytes, const char* what) {
        SCOPED_TRACE(what);
        const QString path = dir + QStringLiteral("/bad.docx");
        WriteBytes(path, bytes);
        try {
            p.OpenDocX(path);
            ADD_FAILURE() << "opened";
        } catch (const DocumentError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"无法打开 DOCX 文件: "))) << e.what();
        }
        EXPECT_FALSE(p.IsOpen());
    };
    expectOpenError("this is not a zip archive", "not a zip");
    expectOpenError(MakeZip({{"word/document.xml", "<w:document><w:body>"}}), "malformed XML");
    QByteArray deep = "<a>";
    // 20000 nested elements, to check that a very deep tree fails the open with DocumentError.
    deep.append(QByteArray("<b>").repeated(20000)).append(QByteArray("</b>").repeated(20000)).append("</a>");
    expectOpenError(MakeZip({{"word/document.xml", deep}}), "nested far too deep");
    // The main part is well formed, so the failure can only come from the truncated header part.
    expectOpenError(MakeZip({{"word/document.xml", DocumentXml(Para({QStringLiteral("x")}))},
                             {"word/header1.xml", "<w:hdr"}}),
                    "malformed header");
}

// Office programs refuse a DTD in a package part: an entity bomb is refused at open, unexpanded.
TEST(DocxProcessor, ADocumentTypeDeclarationIsRefusedUnexpanded) {
    // Each entity expands to ten copies of the one before it; the open must fail, and the message
    // must name the part.
    const QByteArray xml =
        "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>&c;</w:t></w:r></w:p></w:body></w:document>";
    const QString dir = FreshTestDir(QStringLiteral("dtd"));
    WriteBytes(dir + QStringLiteral("/in.docx"), MakeZip({{"word/document.xml", xml}}));
    TDocXProcessor p;
    try {
        p.OpenDocX(dir + QStringLiteral("/in.docx"));
        ADD_FAILURE() << "opened";
    } catch (const DocumentError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"无法打开 DOCX 文件: word/document.xml")))
            << e.what();
    }
}

// Thirty paragraphs and thirty table cells with split and repeated placeholders, one unknown name,
// and a split header placeholder. The values hold a line break and another placeholder, and both
// paths must produce identical bytes.
TEST(DocxProcessor, BatchFillEqualsFillingOnePlaceholderAfterAnother) {
    QString body;
    for (int i = 0; i < 30; ++i) {
        body += Para({QStringLiteral("第%1条 [<").arg(i), QStringLiteral("F%1").arg(i % 7),
                      QStringLiteral(">] 与 [<F%1>]").arg((i + 3) % 7)});
        body += QStringLiteral("<w:tbl><w:tr><w:tc>") +
                Para({QStringLiteral("[<F%1>]").arg(i % 5), QStringLiteral("[<Unknown>]")}) +
                QStringLiteral("</w:tc></w:tr></w:tbl>");
    }
    const QByteArray docx =
        MakeDocx(body, {{"word/header1.xml", Para({QStringLiteral("[<F1"), QStringLiteral(">]")})}});
    ReplacementList pairs;
    for (int i = 0; i < 7; ++i)
        pairs.emplace_back(ph(QStringLiteral("F%1").arg(i)),
                           QStringLiteral("值%1\n[<F%2>]").arg(i).arg(6 - i));
    const Filled one = fill(docx, pairs, false);
    const Filled all = fill(docx, pairs, true);
    EXPECT_EQ(one.entries.at("word/document.xml"), all.entries.at("word/document.xml"));
    EXPECT_EQ(one.entries.at("word/header1.xml"), all.entries.at("word/header1.xml"));
    // A placeholder without a pair stays as written.
    EXPECT_TRUE(one.body().join(QString()).contains(QStringLiteral("[<Unknown>]")));
    EXPECT_TRUE(one.body().join(QString()).contains(QStringLiteral("值0\n[<F6>]")));
}

TEST(DocxProcessor, ParagraphsAndTextAreRead) {
    const QString dir = FreshTestDir(QStringLiteral("read"));
    WriteBytes(
        dir + QStringLiteral("/in.docx"),
        MakeDocx(Para({QStringLiteral("一"), QStringLiteral("二")}) + Para({QStringLiteral("a &amp; b")}),
                 {{"word/footer1.xml", Para({QStringLiteral("页脚")})}}));
    TDocXProcessor p;
    ASSERT_TRUE(p.OpenDocX(dir + QStringLiteral("/in.docx")));
    // Only body paragraphs are counted: the footer paragraph is not among the 2.
    EXPECT_EQ(p.GetParagraphCount(), 2);
    EXPECT_EQ(p.ReadParagraph(0), QStringLiteral("一二"));
    EXPECT_EQ(p.ReadParagraph(1), QStringLiteral("a & b"));
    // An index past the last paragraph gives an empty string rather than failing.
    EXPECT_EQ(p.ReadParagraph(2), QString());
    // Body paragraphs are joined without a separator, then "\r\n" precedes the footer's text.
    EXPECT_EQ(p.ReadAllText(), QStringLiteral("一二a & b\r\n页脚"));
}

// The second paragraph holds A twice and the third holds it split over runs; ReplaceText fills
// every A in the first paragraph that has one and nothing after it.
TEST(DocxProcessor, ReplaceTextChangesTheFirstOccurrenceOnly) {
    const QString dir = FreshTestDir(QStringLiteral("first"));
    WriteBytes(dir + QStringLiteral("/in.docx"),
               MakeDocx(Para({QStringLiteral("x")}) + Para({QStringLiteral("[<A>] [<A>]")}) +
                            Para({QStringLiteral("[<"), QStringLiteral("A>]")}),
                        {{"word/header1.xml", Para({QStringLiteral("[<B>]")})}}));
    TDocXProcessor p;
    ASSERT_TRUE(p.OpenDocX(dir + QStringLiteral("/in.docx")));
    EXPECT_TRUE(p.ReplaceText(ph(QStringLiteral("A")), QStringLiteral("1")));
    EXPECT_EQ(p.ReadParagraph(1), QStringLiteral("1 1")) << "all occurrences of the first element";
    EXPECT_EQ(p.ReadParagraph(2), QStringLiteral("[<A>]"));
    // The header is searched too: its B is filled even though A was replaced only in the body.
    EXPECT_TRUE(p.ReplaceText(ph(QStringLiteral("B")), QStringLiteral("2")));
    EXPECT_EQ(p.ReadAllText(), QStringLiteral("x1 1[<A>]\r\n2"));
}
