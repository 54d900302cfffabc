// The base-document check: misspelt names, placeholders filling cannot reach, unused fields.
#include "support/DataPageFixture.h"
#include "support/EngineFixture.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "produce/BaseDocumentCheck.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"

#include <QDir>
#include <gtest/gtest.h>
#include <tuple>

using namespace tess::all;

namespace {

// The field names the checks compare against; "Amount" is the one Latin name, so letter-case
// suggestions can be tested, and the expected unusedFields lists later follow this order (编号
// before Amount).
const QStringList kFields{QStringLiteral(u"客户名称"), QStringLiteral(u"签约日期"), QStringLiteral(u"金额"),
                          QStringLiteral(u"编号"), QStringLiteral("Amount")};

// Wraps body in a w:<root> element carrying the WordprocessingML namespace and returns it as
// UTF-8, with %1 used for both the opening and closing tag: wordPart("footnotes", x) gives
// <w:footnotes xmlns:w=...>x</w:footnotes>.
QByteArray wordPart(const char* root, const QString& body) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:%1 "
               "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">%2</w:%1>")
        .arg(QString::fromLatin1(root), body)
        .toUtf8();
}

// A contract whose body has a misspelt and a good placeholder (the good one split over runs),
// with further placeholders in a footnote, a comment, a chart and the document properties.
QString contractDocx(const QString& dir) {
    // The first body paragraph holds the misspelt 客户明称. The second splits 客户名称 over two runs, so
    // the check must join runs to find it. The header part adds 编号, which the test expects among
    // the reachable names.
    std::vector<FixtureEntry> entries =
        DocxEntries(Para({QStringLiteral(u"甲方：[<客户明称>]")}) +
                        Para({QStringLiteral(u"乙方：[<客户"), QStringLiteral(u"名称>]，金额 [<金额>]")}),
                    {{"word/header1.xml", Para({QStringLiteral(u"[<编号>]")})}});
    // The footnote splits 签约日期 over two runs as well; the test expects it joined and reported as
    // unreachable under 脚注.
    entries.push_back({"word/footnotes.xml", wordPart("footnotes", QStringLiteral("<w:footnote>") +
                                                                       Para({QStringLiteral(u"签于 [<签约"),
                                                                             QStringLiteral(u"日期>]")}) +
                                                                       QStringLiteral("</w:footnote>"))});
    // 备注 in a comment is reported twice: as unreachable under 批注, and as unknown because it is not
    // in kFields.
    entries.push_back({"word/comments.xml", wordPart("comments", QStringLiteral("<w:comment>") +
                                                                     Para({QStringLiteral(u"[<备注>]")}) +
                                                                     QStringLiteral("</w:comment>"))});
    // The chart writes its placeholders escaped as &lt; and &gt;. The first paragraph gives 金额.
    // The text "[<amount" and ">]" sit in separate paragraphs, and the test expects no placeholder
    // from them.
    entries.push_back(
        {"word/charts/chart1.xml",
         QStringLiteral(u"<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"urn:c\" xmlns:a=\"urn:a\">"
                        u"<a:p><a:r><a:t>[&lt;金额&gt;]</a:t></a:r></a:p><a:p><a:t>[&lt;amount</a:t></a:p>"
                        u"<a:p><a:t>&gt;]</a:t></a:p></c:chartSpace>")
             .toUtf8()});
    // The core properties title holds the lower-case amount, which is expected both as unreachable
    // (文档属性) and as unknown with the suggestion Amount.
    entries.push_back(
        {"docProps/core.xml", QStringLiteral(u"<?xml version=\"1.0\"?><cp:coreProperties "
                                             u"xmlns:cp=\"urn:cp\"><title>[&lt;amount&gt;]</title>"
                                             u"</cp:coreProperties>")
                                  .toUtf8()});
    // The entries are zipped and written to dir/contract.docx, and that path is what the test
    // opens.
    const QString path = dir + QStringLiteral("/contract.docx");
    WriteBytes(path, MakeZip(entries));
    return path;
}

} // namespace

// Each case pairs a name with the suggestion expected; an empty expected QString means no
// suggestion.
TEST(BaseDocumentCheck, ClosestFieldNameSuggestsOnlyLikelyTypos) {
    struct Case {
        QString name;
        QString expected;
    };
    // The cases bound the match. One wrong or one missing character, surrounding spaces and letter
    // case still give a suggestion. 签约时间 differs from 签约日期 in two of four characters and gets
    // none, as do a name with no near field and the empty name.
    const Case cases[] = {
        {QStringLiteral(u"客户明称"), QStringLiteral(u"客户名称")}, // one character wrong
        {QStringLiteral(u"客户名"), QStringLiteral(u"客户名称")},   // one missing
        {QStringLiteral(u" 金额 "), QStringLiteral(u"金额")},       // stray spaces
        {QStringLiteral("AMOUNT"), QStringLiteral("Amount")},       // letter case
        {QStringLiteral(u"签约时间"), QString()},                   // half the name differs
        {QStringLiteral(u"备注"), QString()},
        {QString(), QString()},
    };
    // The streamed name is printed only when the expectation fails.
    for (const Case& c : cases)
        EXPECT_EQ(ClosestFieldName(c.name, kFields), c.expected) << c.name.toStdString();
    // With no fields at all there is nothing to suggest, whatever the name.
    EXPECT_TRUE(ClosestFieldName(QStringLiteral(u"金额"), {}).isEmpty());
}

TEST(BaseDocumentCheck, ReportsMisspeltAndUnreachablePlaceholdersOfADocx) {
    const QString path = contractDocx(FreshTestDir(QStringLiteral("check")));
    // Reads the package at path as a DOCX and checks it against kFields; readable is false and
    // error set when the file cannot be read.
    const DocumentCheck check = CheckBaseDocumentFile(path, kDocTypeDocx, kFields);
    ASSERT_TRUE(check.readable) << check.error.toStdString();

    // Only names where filling reaches are listed, body first and then header: the footnote,
    // comment, chart and property placeholders are absent, and 金额 appears once although the chart
    // holds it too.
    EXPECT_EQ(check.names, QStringList({QStringLiteral(u"客户明称"), QStringLiteral(u"客户名称"),
                                        QStringLiteral(u"金额"), QStringLiteral(u"编号")}));

    // [<金额>] of the chart is filled in the body, so only the chart's own placeholder counts;
    // a name that would run across two chart paragraphs is none.
    QStringList unreachable;
    // Flattening each entry to "location=name" lets one list comparison check both fields and
    // their order.
    for (const UnreachablePlaceholder& u : check.unreachable)
        unreachable << u.location + u'=' + u.name;
    // Expected order is footnote, comment, chart, document properties, matching the order in which
    // contractDocx adds those parts.
    EXPECT_EQ(unreachable, QStringList({QStringLiteral(u"脚注=签约日期"), QStringLiteral(u"批注=备注"),
                                        QStringLiteral(u"图表=金额"), QStringLiteral(u"文档属性=amount")}));

    // Unknown names wherever they stand, with the suggestion when there is one.
    ASSERT_EQ(check.unknown.size(), 3);
    // The body misspelling comes first and carries its suggestion.
    EXPECT_EQ(check.unknown[0].name, QStringLiteral(u"客户明称"));
    EXPECT_EQ(check.unknown[0].suggestion, QStringLiteral(u"客户名称"));
    // 备注 from the comment part has no close field, so its suggestion is empty.
    EXPECT_EQ(check.unknown[1].name, QStringLiteral(u"备注"));
    EXPECT_TRUE(check.unknown[1].suggestion.isEmpty());
    // amount from the document properties gets Amount, only its letter case being different.
    EXPECT_EQ(check.unknown[2].name, QStringLiteral("amount"));
    EXPECT_EQ(check.unknown[2].suggestion, QStringLiteral("Amount"));
    // Unknown or unreachable entries are enough to make the document not clean.
    EXPECT_FALSE(check.clean());

    // The rendered report is checked for two of its sentences: the unknown name with its
    // suggestion, and the unreachable footnote placeholder.
    const QString text = DocumentCheckText(check);
    EXPECT_TRUE(text.contains(QStringLiteral(u"没有对应字段的占位符：[<客户明称>]，是否应为 [<客户名称>]？")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(u"位于脚注中、生成时不会被填写的占位符：[<签约日期>]")))
        << text.toStdString();
}

TEST(BaseDocumentCheck, CategoryListsUnusedFieldsAndUnreadableFiles) {
    const QString db = FreshTestDir(QStringLiteral("db")) + u'/';
    const QString models = DataFiles::ModelDir(db);
    ASSERT_TRUE(QDir().mkpath(models));
    // Document 1 uses 客户名称 and 签约日期 in its body.
    WriteBytes(DataFiles::ModelFile(db, 1, QStringLiteral("docx")),
               MakeDocx(Para({QStringLiteral(u"[<客户名称>] [<签约日期>]")})));
    // A workbook: shared strings and inline strings are filled, a formula's text is not.
    const QStringList shared{QStringLiteral(u"<t>合计 [&lt;金额&gt;]</t>")};
    // Document 2: A1 is a shared-string cell whose value 0 indexes the single shared string
    // holding 金额. A2 holds 编号 only inside formula text, which the test expects reported as
    // unreachable.
    WriteBytes(DataFiles::ModelFile(db, 2, QStringLiteral("xlsx")),
               MakeXlsx(&shared, {{1,
                                   {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>"),
                                    QStringLiteral(u"<c r=\"A2\" t=\"str\"><f>\"[&lt;编号&gt;]\"&amp;B1</f>"
                                                   u"<v>x</v></c>")}}}));
    // Document 3 exists but is not a zip; document 4 gets no file, so the two fail in different
    // ways.
    WriteBytes(DataFiles::ModelFile(db, 3, QStringLiteral("docx")), "not a zip");

    QList<BaseDocument> docs;
    // Each tuple becomes one BaseDocument with its ID, type and title; the IDs match the model
    // files written above.
    for (auto [id, type, title] :
         {std::tuple{1, kDocTypeDocx, u"合同"}, std::tuple{2, kDocTypeXlsx, u"清单"},
          std::tuple{3, kDocTypeDocx, u"坏文件"}, std::tuple{4, kDocTypeDocx, u"无文件"}}) {
        BaseDocument d;
        d.ID = id;
        d.DocType = type;
        d.DocTitle = QString::fromUtf16(title);
        docs << d;
    }
    // The result holds one DocumentCheck per BaseDocument, in the order given, unreadable ones
    // included.
    const CategoryCheck check = CheckBaseDocuments(docs, db, kFields);
    ASSERT_EQ(check.documents.size(), 4);
    // Document 1 uses only known fields in its body and so has nothing to report.
    EXPECT_TRUE(check.documents[0].clean());
    EXPECT_EQ(check.documents[1].names, QStringList{QStringLiteral(u"金额")});
    ASSERT_EQ(check.documents[1].unreachable.size(), 1);
    EXPECT_EQ(check.documents[1].unreachable[0].name, QStringLiteral(u"编号"));
    // A file that is not a zip gives an unreadable entry with some error text.
    EXPECT_FALSE(check.documents[2].readable);
    EXPECT_FALSE(check.documents[2].error.isEmpty());
    // A missing file is told apart by its error prefix 底版文件不存在.
    EXPECT_FALSE(check.documents[3].readable);
    EXPECT_TRUE(check.documents[3].error.startsWith(QStringLiteral(u"底版文件不存在")));
    EXPECT_FALSE(check.clean());
    // 编号 stands only where it is never filled: unused like Amount.
    EXPECT_EQ(check.unusedFields, QStringList({QStringLiteral(u"编号"), QStringLiteral("Amount")}));

    // Each document gets a heading 底版【title】（type）: a clean one says 未发现问题, and the text ends with
    // the unused fields joined by 、.
    const QString text = CategoryCheckText(check);
    EXPECT_TRUE(text.contains(QStringLiteral(u"底版【合同】（DOCX）：\n  未发现问题。")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(u"没有任何底版使用的字段：编号、Amount"))) << text.toStdString();

    // No base document at all: nothing is "unused".
    EXPECT_TRUE(CheckBaseDocuments({}, db, kFields).unusedFields.isEmpty());
}

namespace {
// Parameterised on StoreKind; each TEST_P below runs once per parameter that TESS_ON_BOTH_ENGINES
// supplies.
class BaseDocumentCheckOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(BaseDocumentCheckOn);
} // namespace

TEST_P(BaseDocumentCheckOn, StoredCategoryIsCheckedWithItsOwnFields) {
    // The store behind the data pages is built for the parameter's StoreKind, so the category
    // check reads fields and documents through that store.
    DataPageStore store{ServerStoreFor(GetParam())};
    const QString c = QStringLiteral("0001");
    // Category 0001 gets two fields mapped to the columns Data1 and Data2.
    store.addCategory(c, QStringLiteral(u"租赁"));
    store.addField(c, DataPageStore::FieldSpec{QStringLiteral(u"承租人"), 0, QStringLiteral("Data1")});
    store.addField(c, DataPageStore::FieldSpec{QStringLiteral(u"租金"), 0, QStringLiteral("Data2")});
    // Documents are inserted straight into TDataModel under category 0001. The model file is
    // written after each insert because its name comes from lastInsertId. B收据 holds the misspelt
    // 承租仁 next to 租金.
    for (auto [title, text] : {std::pair{"A合同", "[<承租人>]"}, std::pair{"B收据", "[<承租仁>] [<租金>]"}}) {
        store.dm->db().exec(
            QStringLiteral("Insert into TDataModel (MainTypeCode,DocType,DocTitle,DefaultSelect,"
                           "PrintCopys) values ('0001',0,?,0,1)"),
            {QString::fromUtf8(title)});
        WriteBytes(DataFiles::ModelFile(store.dir, store.dm->db().lastInsertId(), QStringLiteral("docx")),
                   MakeDocx(Para({QString::fromUtf8(text)})));
    }
    // CheckCategory takes the fields and base documents of category c from the store rather than
    // from arguments.
    const CategoryCheck check = CheckCategory(*store.dm, store.dir, c);
    ASSERT_EQ(check.documents.size(), 2);
    EXPECT_TRUE(check.documents[0].clean());
    ASSERT_EQ(check.documents[1].unknown.size(), 1);
    // 承租仁 differs from 承租人 in one character, so that field is suggested.
    EXPECT_EQ(check.documents[1].unknown[0].suggestion, QStringLiteral(u"承租人"));
    EXPECT_FALSE(check.clean());
    // 承租人 is used by A合同 and 租金 by B收据, so no field is unused.
    EXPECT_TRUE(check.unusedFields.isEmpty());
}

namespace {

// A goods list and a payment schedule; the field "付款.金额" takes the name of a payment column.
QList<DetailTable> detailTables() {
    // DetailColumn is built as {-1, name}; only the name matters to these checks.
    DetailTable goods;
    goods.name = QStringLiteral(u"货物");
    for (const char16_t* c : {u"品名", u"数量", u"单价"})
        goods.columns.append(DetailColumn{-1, QString::fromUtf16(c)});
    // The payment table has a 金额 column, the same as the field 付款.金额 in kDetailFields, which
    // creates the clash tested later.
    DetailTable payments;
    payments.name = QStringLiteral(u"付款");
    for (const char16_t* c : {u"期次", u"金额"})
        payments.columns.append(DetailColumn{-1, QString::fromUtf16(c)});
    return {goods, payments};
}
// 付款.金额 is written like a detail placeholder, table then column, yet it is a field.
const QStringList kDetailFields{QStringLiteral(u"客户名称"), QStringLiteral(u"合计"),
                                QStringLiteral(u"付款.金额")};

// A one-row Word table whose cells hold the paragraphs given.
QString tableRow(const QStringList& cells) {
    // Each string becomes one w:tc cell of a single w:tr in a new w:tbl; callers pass Para output
    // as cell content.
    QString row;
    for (const QString& c : cells)
        row += QStringLiteral("<w:tc>") + c + QStringLiteral("</w:tc>");
    return QStringLiteral("<w:tbl><w:tr>") + row + QStringLiteral("</w:tr></w:tbl>");
}

// A workbook whose only sheet, named "清单", has rows of shared-string cells.
QByteArray detailWorkbook(const QList<QStringList>& rows) {
    // Each cell's shared-string index is the count of strings before it, so indices run across
    // rows in order. For rows {{x},{y,z}}, A1→0, A2→1 and B2→2. Column letters are A plus the
    // cell's position.
    QStringList shared, rowsXml;
    for (int r = 0; r < rows.size(); ++r) {
        QString cells;
        for (int c = 0; c < rows[r].size(); ++c) {
            cells += QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>")
                         .arg(QChar(u'A' + c))
                         .arg(r + 1)
                         .arg(shared.size());
            // toHtmlEscaped turns < and > into entities, so placeholders sit in the shared strings
            // escaped, as a writer of XML would store them.
            shared << QStringLiteral("<t>") + rows[r][c].toHtmlEscaped() + QStringLiteral("</t>");
        }
        rowsXml << cells;
    }
    // The rows become sheet 1 of the entries built by XlsxEntries.
    std::vector<FixtureEntry> entries = XlsxEntries(&shared, {{1, rowsXml}});
    for (FixtureEntry& e : entries)
        if (e.name == "xl/workbook.xml")
            e.data = QByteArrayLiteral("<?xml version=\"1.0\"?><workbook xmlns:r=\"urn:r\"><sheets><sheet "
                                       "name=\"\xe6\xb8\x85\xe5\x8d\x95\" "
                                       "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    entries.push_back({"xl/_rels/workbook.xml.rels",
                       QByteArrayLiteral("<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" "
                                         "Target=\"worksheets/sheet1.xml\"/></Relationships>")});
    return MakeZip(entries);
}

} // namespace

// Each case gives the expected unknown entries as "name→suggestion@table". An empty table after @
// means the table name itself is wrong (货品), and an empty suggestion means no close column (规格).
TEST(BaseDocumentCheck, DetailPlaceholdersAreKnownWhereTheirRowCanBeRepeated) {
    struct Case {
        const char* what;
        DocumentType type;
        QByteArray file;
        QStringList unknown;   // "name→suggestion@table"
        QStringList misplaced; // MisplacedDetailText of each
    };
    // A good row holds one cell per detail placeholder, 品名 split over two runs, and the field 客户名称
    // beside detail placeholders in the same row. 序号 is not among detailTables' columns, yet the
    // first case expects it known.
    const QString goodRow = tableRow({Para({S(u"[<货物.序号>]")}), Para({S(u"[<货物."), S(u"品名>]")}),
                                      Para({S(u"[<货物.数量>]×[<货物.单价>] [<客户名称>]")})});
    // The fifth case shows that a field named like a column stays a field: outside a row it is
    // neither misplaced nor unknown.
    const Case cases[] = {
        {"a row of one table, a split name and fields beside it",
         kDocTypeDocx,
         MakeDocx(Para({S(u"客户：[<客户名称>]")}) + goodRow + Para({S(u"合计 [<合计>]")})),
         {},
         {}},
        {"misspelt column and misspelt table, with suggestions",
         kDocTypeDocx,
         MakeDocx(tableRow({Para({S(u"[<货物.品明>] [<货品.数量>] [<货物.规格>]")})})),
         {S(u"货物.品明→货物.品名@货物"), S(u"货品.数量→货物.数量@"), S(u"货物.规格→@货物")},
         {}},
        {"outside a table row, in the body and in a header",
         kDocTypeDocx,
         MakeDocx(Para({S(u"[<货物.品名>]")}) + goodRow,
                  {{"word/header1.xml", Para({S(u"第[<付款.期次>]期")})}}),
         {},
         {S(u"不在表格行中、生成时不会按明细行填写的明细占位符（正文）：[<货物.品名>]"),
          S(u"不在表格行中、生成时不会按明细行填写的明细占位符（页眉）：[<付款.期次>]")}},
        {"one Word row holding two tables",
         kDocTypeDocx,
         MakeDocx(tableRow({Para({S(u"[<货物.品名>]")}), Para({S(u"[<付款.期次>] [<货物.数量>]")})})),
         {},
         {S(u"正文表格的一行中有多个明细表（货物、付款）的占位符，该行不能按明细行重复：[<货物.品名>]、[<"
            u"付款.期次>]、"
            u"[<货物.数量>]")}},
        {"a field named like a column is the field's, also outside a row",
         kDocTypeDocx,
         MakeDocx(Para({S(u"[<付款.金额>]")}) + tableRow({Para({S(u"[<付款.期次>] [<付款.金额>]")})})),
         {},
         {}},
        {"worksheet rows of one table each",
         kDocTypeXlsx,
         detailWorkbook({{S(u"[<客户名称>]")},
                         {S(u"[<货物.序号>]"), S(u"[<货物.品名>]"), S(u"[<货物.数量>]")},
                         {S(u"[<付款.期次>]"), S(u"[<付款.金额>]")}}),
         {},
         {}},
        {"a worksheet row holding two tables, and a misspelt column",
         kDocTypeXlsx,
         detailWorkbook({{S(u"[<客户名称>]")}, {S(u"[<货物.品名>]"), S(u"[<付款.期次>] [<付款.期数>]")}}),
         {S(u"付款.期数→付款.期次@付款")},
         {S(u"工作表“清单”第 2 "
            u"行中有多个明细表（货物、付款）的占位符，该行不能按明细行重复：[<货物.品名>]、[<付款."
            u"期次>]")}},
    };
    // Each case is written to its own file, numbered from 1 with the extension DocTypeExtension
    // gives for its type.
    const QString dir = FreshTestDir(QStringLiteral("detail-check"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir + QStringLiteral("/%1.%2").arg(++n).arg(DocTypeExtension(c.type));
        WriteBytes(path, c.file);
        // The detail tables are the fourth argument; the checks below show what changes without
        // them.
        const DocumentCheck check = CheckBaseDocumentFile(path, c.type, kDetailFields, detailTables());
        ASSERT_TRUE(check.readable) << check.error.toStdString();
        QStringList unknown, misplaced;
        for (const UnknownPlaceholder& u : check.unknown)
            unknown << u.name + QStringLiteral("→") + u.suggestion + u'@' + u.table;
        for (const MisplacedDetailPlaceholder& m : check.misplaced)
            misplaced << MisplacedDetailText(m);
        EXPECT_EQ(unknown, c.unknown);
        EXPECT_EQ(misplaced, c.misplaced);
        // In every case, clean means exactly no unknown and no misplaced placeholders.
        EXPECT_EQ(check.clean(), c.unknown.isEmpty() && c.misplaced.isEmpty());
    }
    // Without detail tables a detail placeholder is just an unknown name.
    const QString path = dir + QStringLiteral("/plain.docx");
    WriteBytes(path, MakeDocx(goodRow));
    // Without tables, the four detail placeholders of goodRow (序号, 品名, 数量, 单价) are unknown; 客户名称
    // is a field and is not counted.
    const DocumentCheck plain = CheckBaseDocumentFile(path, kDocTypeDocx, kDetailFields);
    EXPECT_EQ(plain.unknown.size(), 4);
    EXPECT_TRUE(plain.misplaced.isEmpty());
}

// The category's fields include 付款.金额, which is also a column of 付款 once the tables below are
// stored.
TEST_P(BaseDocumentCheckOn, CategoryNamesUnusedColumnsAndFieldsClashingWithColumns) {
    DataPageStore store{ServerStoreFor(GetParam())};
    const QString c = QStringLiteral("0001");
    store.addCategory(c, S(u"购销"));
    store.addField(c, DataPageStore::FieldSpec{S(u"客户名称"), 0, QStringLiteral("Data1")});
    store.addField(c, DataPageStore::FieldSpec{S(u"付款.金额"), 0, QStringLiteral("Data2")});
    // AddTable returns the new table's id, and each column is attached to that id.
    DetailStore details(store.dm->db());
    for (const DetailTable& t : detailTables()) {
        const qint64 id = details.AddTable(c, t.name);
        for (const DetailColumn& col : t.columns)
            details.AddColumn(id, col);
    }
    // One base document, 合同, of DocType 0, whose model file is named by lastInsertId.
    store.dm->db().exec(QStringLiteral("Insert into TDataModel (MainTypeCode,DocType,DocTitle,DefaultSelect,"
                                       "PrintCopys) values ('0001',0,?,0,1)"),
                        {S(u"合同")});
    // The base document holds the field in the body, a 货物 row with the misspelt 品明, a row holding
    // only 付款.金额, and 货物.单价 outside any row.
    WriteBytes(DataFiles::ModelFile(store.dir, store.dm->db().lastInsertId(), QStringLiteral("docx")),
               MakeDocx(Para({S(u"[<客户名称>]")}) +
                        tableRow({Para({S(u"[<货物.品名>] [<货物.数量>] [<货物.品明>]")})}) +
                        tableRow({Para({S(u"[<付款.金额>]")})}) + Para({S(u"[<货物.单价>]")})));

    const CategoryCheck check = CheckCategory(*store.dm, store.dir, c);
    ASSERT_EQ(check.documents.size(), 1);
    EXPECT_FALSE(check.clean());
    // A field whose name equals a table.column pair is listed as clashing.
    EXPECT_EQ(check.clashingFields, QStringList{S(u"付款.金额")});
    EXPECT_TRUE(check.unusedFields.isEmpty());
    // 付款.金额 is filled as the field, so the column is never filled.
    EXPECT_EQ(check.unusedColumns, (QStringList{S(u"付款.期次"), S(u"付款.金额")}));
    // The whole report is compared. Document problems are indented two spaces, and blank lines
    // separate the document part, the clash line and the unused-column line. 货物.单价 is misplaced
    // yet absent from the unused columns, so a misplaced placeholder still counts as use.
    EXPECT_EQ(CategoryCheckText(check),
              S(u"底版【合同】（DOCX）：\n"
                u"  明细表“货物”中没有对应列的占位符：[<货物.品明>]，是否应为 [<货物.品名>]？\n"
                u"  不在表格行中、生成时不会按明细行填写的明细占位符（正文）：[<货物.单价>]\n\n"
                u"与明细列同名的字段（占位符按字段填写，不按明细行填写）：付款.金额\n\n"
                u"没有任何底版使用的明细列：付款.期次、付款.金额"));
}

TEST(BaseDocumentCheck, PlaceholdersWithAFormCountForTheirFieldAndUnknownFormsAreNamed) {
    const QString db = FreshTestDir(QStringLiteral("forms")) + u'/';
    ASSERT_TRUE(QDir().mkpath(DataFiles::ModelDir(db)));
    // Forms follow a colon. 大写, a date pattern and #,##0.00 are accepted on fields, ##x is not,
    // and 备注 is no field whatever its form.
    WriteBytes(DataFiles::ModelFile(db, 1, QStringLiteral("docx")),
               MakeDocx(Para({QStringLiteral(u"[<客户名称>] [<金额:大写>] [<签约日期:yyyy年M月d日>] "
                                             u"[<金额:#,##0.00>] [<编号:##x>] [<备注:大写>]")})));
    BaseDocument doc;
    doc.ID = 1;
    doc.DocType = kDocTypeDocx;
    doc.DocTitle = QStringLiteral(u"合同");
    const CategoryCheck check = CheckBaseDocuments({doc}, db, kFields);
    ASSERT_EQ(check.documents.size(), 1);
    const DocumentCheck& d = check.documents[0];
    // Only the two unreadable placeholders are unknown; the other forms count for their field.
    ASSERT_EQ(d.unknown.size(), 2);
    EXPECT_EQ(d.unknown[0].name, QStringLiteral(u"编号:##x"));
    // format holds the form that could not be read, so the report can name it.
    EXPECT_EQ(d.unknown[0].format, QStringLiteral("##x"));
    EXPECT_EQ(d.unknown[1].name, QStringLiteral(u"备注:大写")); // 备注 is no field
    // format stays empty when the name before the colon is not a field, since then the name is the
    // problem.
    EXPECT_TRUE(d.unknown[1].format.isEmpty());
    // 金额 and 签约日期 are used through their forms; 编号 only with a form that cannot be written.
    EXPECT_EQ(check.unusedFields, QStringList({QStringLiteral(u"编号"), QStringLiteral("Amount")}));
    // The unreadable form is reported on its own line, two spaces in, with the whole placeholder.
    EXPECT_TRUE(DocumentCheckText(d).contains(QStringLiteral(u"  无法识别的格式：[<编号:##x>]（")))
        << DocumentCheckText(d).toStdString();
}

// Forms on detail columns are known where the column is, count for their column, and a form the
// program cannot write is named as for fields.
TEST(BaseDocumentCheck, FormsOnDetailColumns) {
    const QString dir = FreshTestDir(QStringLiteral("detail-forms"));
    const QString path = dir + QStringLiteral("/t.docx");
    // One row holds 货物 placeholders with forms, 付款.期次 with the unreadable ##x, and a form on the
    // column 规格, which does not exist.
    WriteBytes(path,
               MakeDocx(tableRow({Para({S(u"[<货物.序号:中文数字>] [<货物.品名>] [<货物.数量:#,##0.00>] "
                                          u"[<货物.数量:大写>] [<付款.期次:##x>] [<货物.规格:大写>]")})})));
    const DocumentCheck check = CheckBaseDocumentFile(path, kDocTypeDocx, kDetailFields, detailTables());
    ASSERT_EQ(check.unknown.size(), 2);
    EXPECT_EQ(check.unknown[0].name, S(u"付款.期次:##x"));
    EXPECT_EQ(check.unknown[0].format, QStringLiteral("##x"));
    // A form on a missing column leaves format empty, as it does for fields.
    EXPECT_EQ(check.unknown[1].name, S(u"货物.规格:大写")); // no such column
    EXPECT_TRUE(check.unknown[1].format.isEmpty());
    EXPECT_TRUE(DocumentCheckText(check).contains(S(u"  无法识别的格式：[<付款.期次:##x>]（")));
    // misplaced is expected empty although the row also holds a 付款 placeholder, whose form is
    // unknown.
    EXPECT_TRUE(check.misplaced.isEmpty());
    // A form outside a row is misplaced as its column is.
    WriteBytes(path, MakeDocx(Para({S(u"[<货物.数量:大写>]")})));
    const DocumentCheck outside = CheckBaseDocumentFile(path, kDocTypeDocx, kDetailFields, detailTables());
    EXPECT_TRUE(outside.unknown.isEmpty());
    ASSERT_EQ(outside.misplaced.size(), 1);
    // The misplaced entry keeps the form in its name.
    EXPECT_EQ(outside.misplaced[0].names, QStringList{S(u"货物.数量:大写")});

    ASSERT_TRUE(QDir().mkpath(DataFiles::ModelDir(dir + u'/')));
    // Model file 1 under dir uses 品名, 数量 with a form and 付款.期次 with a form, so only 货物.单价 and
    // 付款.金额 stay unused.
    WriteBytes(DataFiles::ModelFile(dir + u'/', 1, QStringLiteral("docx")),
               MakeDocx(tableRow({Para({S(u"[<货物.品名>] [<货物.数量:大写>] [<付款.期次:中文数字>]")})})));
    BaseDocument doc;
    doc.ID = 1;
    doc.DocType = kDocTypeDocx;
    const CategoryCheck category = CheckBaseDocuments({doc}, dir + u'/', kDetailFields, detailTables());
    EXPECT_EQ(category.unusedColumns, (QStringList{S(u"货物.单价"), S(u"付款.金额")}));
}

// Section markers: they are no unknown placeholders; markers that do not pair, names that are
// neither field nor table, and (as a hint that leaves the document clean) conditions on fields
// that always have a value are reported with where they stand.
TEST(BaseDocumentCheck, SectionMarkersArePairedAndNamed) {
    struct Case {
        const char* what;
        DocumentType type;
        QByteArray file;
        QStringList problems; // SectionProblemText of each
        bool clean;
        // neverEmpty names fields that always have a value; only the fourth case sets it.
        QStringList neverEmpty = {};
    };
    // A repeated section wraps paragraphs of detail placeholders, not a table row; the first case
    // expects it clean.
    const QString repeatedRow =
        Para({S(u"[<#货物>]")}) + Para({S(u"[<货物.序号>]. [<货物.品名>]")}) + Para({S(u"[</货物>]")});
    // Problems are expected in the order the check records them. In the text-box case, the body's
    // problems come before the text box's, and the header comes after the body.
    const Case cases[] = {
        {"conditions, an inverse, a comparison and a repeated section over a table",
         kDocTypeDocx,
         MakeDocx(Para({S(u"[<#客户名称>]甲[</客户名称>][<^合计>]乙[</合计>][<#合计=0>]丙[</合计>]")}) +
                  repeatedRow),
         {},
         true},
        {"split over runs, unpaired in a header, crossed in the body",
         kDocTypeDocx,
         MakeDocx(Para({S(u"[<#客户"), S(u"名称>]甲[<#合计>]乙[</客户名称>][</合计>]")}),
                  {{"word/header1.xml", Para({S(u"[</合计>]")})}}),
         {S(u"底版中的区段标记交叉：[</客户名称>] 在 [<#合计>] 与 [</合计>] 之间（正文）"),
          S(u"底版中的区段标记不成对：[</合计>] 没有对应的 [<#合计>]（页眉）")},
         false},
        {"a name that is neither field nor table, with the closest name",
         kDocTypeDocx,
         MakeDocx(Para({S(u"[<#客户明称>]甲[</客户明称>][<^无此项>]乙[</无此项>]")})),
         {S(u"区段标记 [<#客户明称>] "
            u"中的“客户明称”既不是字段也不是明细表，该区段总会被删去（正文），是否应为“客户"
            u"名称”？"),
          S(u"区段标记 [<^无此项>] 中的“无此项”既不是字段也不是明细表，该区段总会被删去（正文）")},
         false},
        {"conditions on a field that always has a value",
         kDocTypeDocx,
         MakeDocx(Para({S(u"[<#合计>]甲[</合计>][<^合计>]乙[</合计>][<#合计=5>]丙[</合计>]")})),
         {S(u"提示：字段“合计”必填或有默认值，区段 [<#合计>] 总会保留（正文）"),
          S(u"提示：字段“合计”必填或有默认值，区段 [<^合计>] 总会被删去（正文）")},
         true,
         {S(u"合计")}},
        {"a detail placeholder outside a repeated section is still misplaced",
         kDocTypeDocx,
         MakeDocx(repeatedRow + Para({S(u"[<货物.品名>]")})),
         {},
         false},
        {"a text box pairs its own markers (written twice, told once); escaped markers are markers",
         kDocTypeDocx,
         MakeDocx(Para({S(u"[<#客户名称>]")}) + TextBoxParagraph(Para({S(u"[</客户名称>]")})) +
                  Para({S(u"[&lt;#合计&gt;]甲[&lt;/合计&gt;][&lt;^无此项&gt;]")})),
         {S(u"底版中的区段标记不成对：[<^无此项>] 没有对应的 [</无此项>]（正文）"),
          S(u"区段标记 [<^无此项>] 中的“无此项”既不是字段也不是明细表，该区段总会被删去（正文）"),
          S(u"底版中的区段标记不成对：[</客户名称>] 没有对应的 [<#客户名称>]（正文文本框）")},
         false},
        {"a workbook's markers: paired per sheet, their names known",
         kDocTypeXlsx,
         detailWorkbook({{S(u"[<#货物>]")}, {S(u"[<货物.品名>]")}, {S(u"[</货物>]")}, {S(u"[<#付款额>]")}}),
         {S(u"底版中的区段标记不成对：[<#付款额>] 没有对应的 [</付款额>]（工作表“清单”）"),
          S(u"区段标记 [<#付款额>] "
            u"中的“付款额”既不是字段也不是明细表，该区段总会被删去（工作表“清单”），是否应为“"
            u"付款”？")},
         false},
    };
    const QString dir = FreshTestDir(QStringLiteral("section-check"));
    int n = 0;
    // Each case is written to a numbered file and checked with the detail tables and that case's
    // neverEmpty list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir + QStringLiteral("/%1.%2").arg(++n).arg(DocTypeExtension(c.type));
        WriteBytes(path, c.file);
        const DocumentCheck check =
            CheckBaseDocumentFile(path, c.type, kDetailFields, detailTables(), c.neverEmpty);
        ASSERT_TRUE(check.readable) << check.error.toStdString();
        QStringList problems;
        for (const SectionProblem& p : check.sections)
            problems << SectionProblemText(p);
        EXPECT_EQ(problems, c.problems);
        // Section markers are never reported as unknown placeholders. The streamed first() runs
        // only when the expectation fails, that is, when unknown is non-empty.
        EXPECT_TRUE(check.unknown.isEmpty()) << check.unknown.first().name.toStdString();
        EXPECT_EQ(check.clean(), c.clean);
        // Every problem text must also appear in the full report.
        for (const QString& p : c.problems)
            EXPECT_TRUE(DocumentCheckText(check).contains(p));
    }
}
