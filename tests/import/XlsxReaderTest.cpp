// The workbook reader: sheets in workbook order, every kind of cell text, dates, limits.
#include "import/ImportError.h"
#include "import/TXLSXReader.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {
QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

QByteArray xml(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body).toUtf8();
}

const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook whose sheets are listed by name, each pointing at its part through relationships.
struct Workbook {
    QStringList shared; // raw <si> contents
    QString styles;     // raw styleSheet content
    struct Sheet {
        QString name;
        QString part; // relative to xl/
        QString rows; // raw sheetData content
    };
    QList<Sheet> sheets;

    QByteArray bytes() const {
        QString list, rels;
        for (int i = 0; i < sheets.size(); ++i) {
            list += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%3\"/>")
                        .arg(sheets[i].name)
                        .arg(i + 1)
                        .arg(i + 10);
            rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2/worksheet\" Target=\"%3\"/>")
                        .arg(i + 10)
                        .arg(QString::fromLatin1(kRel), sheets[i].part);
        }
        std::vector<FixtureEntry> entries{
            {"[Content_Types].xml", xml(QStringLiteral("<Types/>"))},
            {"xl/workbook.xml",
             xml(QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><sheets>%3</sheets></workbook>")
                     .arg(QString::fromLatin1(kMain), QString::fromLatin1(kRel), list))},
            {"xl/_rels/workbook.xml.rels",
             xml(QStringLiteral("<Relationships>%1<Relationship Id=\"rS\" Type=\"%2/sharedStrings\" "
                                "Target=\"sharedStrings.xml\"/></Relationships>")
                     .arg(rels, QString::fromLatin1(kRel)))},
            {"xl/styles.xml", xml(QStringLiteral("<styleSheet xmlns=\"%1\">%2</styleSheet>")
                                      .arg(QString::fromLatin1(kMain), styles))},
        };
        QString si;
        for (const QString& item : shared)
            si += QStringLiteral("<si>") + item + QStringLiteral("</si>");
        entries.push_back(
            {"xl/sharedStrings.xml",
             xml(QStringLiteral("<sst xmlns=\"%1\">%2</sst>").arg(QString::fromLatin1(kMain), si))});
        for (const Sheet& s : sheets)
            entries.push_back(
                {(QStringLiteral("xl/") + s.part).toStdString(),
                 xml(QStringLiteral("<worksheet xmlns=\"%1\"><sheetData>%2</sheetData></worksheet>")
                         .arg(QString::fromLatin1(kMain), s.rows))});
        return MakeZip(entries);
    }
};

TXLSXReader read(const QByteArray& bytes) {
    TXLSXReader reader;
    EXPECT_TRUE(reader.LoadFromBytes(bytes));
    return reader;
}
} // namespace

TEST(XlsxReader, SheetsComeInWorkbookOrderWithTheirNames) {
    Workbook wb;
    // Parts named otherwise and listed out of number order, with a gap.
    wb.sheets = {{S(u"客户表"), QStringLiteral("worksheets/sheet4.xml"),
                  QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>甲</t></is></c></row>")},
                 {QStringLiteral("Orders"), QStringLiteral("worksheets/data.xml"),
                  QStringLiteral("<row r=\"2\"><c r=\"B2\"><v>7</v></c></row>")}};
    TXLSXReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(wb.bytes()));
    ASSERT_EQ(reader.GetSheetCount(), 2);
    EXPECT_EQ(reader.GetSheet(0)->FName, S(u"客户表"));
    EXPECT_EQ(reader.GetSheet(0)->CellText(1, 1), S(u"甲"));
    EXPECT_EQ(reader.GetSheet(1)->FName, QStringLiteral("Orders"));
    EXPECT_EQ(reader.GetSheet(1)->FSheetId, 2);
    EXPECT_EQ(reader.GetSheet(1)->CellText(2, 2), QStringLiteral("7"));
    EXPECT_EQ(reader.GetSheet(2), nullptr);

    // Without names in the workbook every worksheet part counts, gaps or not.
    TXLSXReader plain;
    ASSERT_TRUE(plain.LoadFromBytes(MakeXlsx(nullptr, {{1, {QStringLiteral("<c r=\"A1\"><v>1</v></c>")}},
                                                       {2, {QStringLiteral("<c r=\"A1\"><v>2</v></c>")}},
                                                       {4, {QStringLiteral("<c r=\"A1\"><v>4</v></c>")}}})));
    ASSERT_EQ(plain.GetSheetCount(), 3);
    EXPECT_EQ(plain.GetSheet(2)->FName, QStringLiteral("Sheet4"));
    EXPECT_EQ(plain.GetSheet(2)->CellText(1, 1), QStringLiteral("4"));
}

TEST(XlsxReader, EveryKindOfCellReadsAsItsText) {
    Workbook wb;
    wb.shared = {QStringLiteral("<t>first</t>"),
                 QStringLiteral("<r><t xml:space=\"preserve\">Hello </t></r><r><rPr/><t>World</t></r>"),
                 QStringLiteral("<t>a_x000D__x000A_b</t>"),
                 QStringLiteral("<t>AT&amp;amp;T _x005F_x000D_</t>"),
                 QStringLiteral("<t>上</t><rPh><t>ジョウ</t></rPh>")};
    wb.sheets = {
        {QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"),
         QStringLiteral(
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
             "<c r=\"F1\" t=\"s\"><v>3</v></c></row>"
             "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c><c "
             "t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
             "<c t=\"str\"><f>A1</f><v>formula text</v></c><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c>"
             "<c t=\"s\"><v>99</v></c><c t=\"s\"><v>4</v></c></row>"
             "<row><c><v>1234.5</v></c></row>")}};
    const TXLSXReader reader = read(wb.bytes());
    const TXLSXWorksheet& s = *reader.GetSheet(0);
    struct Case {
        int row, col;
        QString text, type;
    };
    for (const Case& c :
         {Case{1, 1, QStringLiteral("Hello World"), QStringLiteral("s")},
          Case{1, 3, QStringLiteral("a\r\nb"), QStringLiteral("s")},
          // A literal "&amp;" stays as typed; "_x005F_" protects a literal escape.
          Case{1, 6, QStringLiteral("AT&amp;T _x000D_"), QStringLiteral("s")},
          Case{3, 2, QStringLiteral("first"), QStringLiteral("s")},
          Case{3, 3, QStringLiteral("inline"), QStringLiteral("inlineStr")},
          Case{3, 4, QStringLiteral("formula text"), QStringLiteral("str")},
          Case{3, 5, QStringLiteral("1"), QStringLiteral("b")},
          Case{3, 6, QStringLiteral("#N/A"), QStringLiteral("e")},
          // An index beyond the shared strings keeps the index text.
          Case{3, 7, QStringLiteral("99"), QStringLiteral("s")}, Case{3, 8, S(u"上"), QStringLiteral("s")},
          // A row without a number follows the one before it.
          Case{4, 1, QStringLiteral("1234.5"), QStringLiteral("n")}}) {
        const TXLSXCellData cell = s.GetCell(c.row, c.col);
        EXPECT_EQ(cell.Value, c.text) << c.row << ',' << c.col;
        EXPECT_EQ(cell.DataType, c.type) << c.row << ',' << c.col;
        EXPECT_FALSE(cell.IsEmpty);
    }
    EXPECT_TRUE(s.GetCell(1, 2).IsEmpty);
    EXPECT_TRUE(s.GetCell(2, 1).IsEmpty);
    EXPECT_TRUE(s.GetCell(99, 99).IsEmpty);
    EXPECT_EQ(s.FMaxRow, 4);
    EXPECT_EQ(s.FMaxCol, 8);
}

TEST(XlsxReader, DatesByStyle) {
    Workbook wb;
    wb.styles = QStringLiteral(
        "<numFmts><numFmt numFmtId=\"170\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"0.00\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"170\"/><xf numFmtId=\"171\"/>"
        "<xf numFmtId=\"22\"/></cellXfs>");
    wb.sheets = {
        {QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"),
         QStringLiteral(
             "<row r=\"1\"><c r=\"A1\" t=\"n\" s=\"1\"><v>45000</v></c><c r=\"B1\" s=\"1\"><v>45000</v></c>"
             "<c r=\"C1\" t=\"n\" s=\"2\"><v>45000</v></c><c r=\"D1\" t=\"n\" s=\"3\"><v>45000</v></c>"
             "<c r=\"E1\" t=\"n\" s=\"4\"><v>45000.4375</v></c><c r=\"F1\" t=\"n\" "
             "s=\"0\"><v>45000</v></c></row>")}};
    const TXLSXReader reader = read(wb.bytes());
    const TXLSXWorksheet& s = *reader.GetSheet(0);
    EXPECT_EQ(s.GetCell(1, 1).Value, QStringLiteral("2023-03-15"));
    EXPECT_EQ(s.GetCell(1, 1).DataType, QStringLiteral("d"));
    // Untyped numbers keep their serial: the import reads them by the field's type.
    EXPECT_EQ(s.GetCell(1, 2).Value, QStringLiteral("45000"));
    EXPECT_EQ(s.GetCell(1, 2).DataType, QStringLiteral("n"));
    EXPECT_EQ(s.GetCell(1, 3).Value, QStringLiteral("2023-03-15"));
    EXPECT_EQ(s.GetCell(1, 4).Value, QStringLiteral("45000"));
    EXPECT_EQ(s.GetCell(1, 5).Value, QStringLiteral("2023-03-15 10:30:00"));
    EXPECT_EQ(s.GetCell(1, 6).DataType, QStringLiteral("n"));

    EXPECT_TRUE(TXLSXReader::IsDateFormat(S(u"yyyy\"年\"m\"月\"d\"日\"")));
    EXPECT_TRUE(TXLSXReader::IsDateFormat(QStringLiteral("[$-409]h:mm AM/PM")));
    EXPECT_FALSE(TXLSXReader::IsDateFormat(QStringLiteral("#,##0.00")));
    EXPECT_EQ(TXLSXReader::SerialToDateText(1), QStringLiteral("1899-12-31"));
    EXPECT_TRUE(TXLSXReader::SerialToDateText(1e12).isEmpty());
}

TEST(XlsxReader, MemoryFollowsTheCellsNotTheirCoordinates) {
    Workbook wb;
    wb.sheets = {{QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"),
                  QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                 "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>")}};
    const TXLSXReader reader = read(wb.bytes());
    const TXLSXWorksheet& s = *reader.GetSheet(0);
    EXPECT_EQ(s.CellCount(), 2);
    EXPECT_EQ(s.FMaxRow, 1048576);
    EXPECT_EQ(s.FMaxCol, 16384);
    EXPECT_EQ(s.CellText(1048576, 16384), QStringLiteral("2"));
    EXPECT_EQ(s.StoredRows(), (QList<int>{1, 1048576}));
}

TEST(XlsxReader, BrokenOrHostileWorkbooksAreRefusedWithTheReadMessage) {
    Workbook beyond;
    beyond.sheets = {{QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"),
                      QStringLiteral("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")}};
    QByteArray truncated = beyond.bytes();
    truncated.chop(40);
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"not a zip", QByteArrayLiteral("plain text")},
        {"truncated", truncated},
        {"column beyond XFD", beyond.bytes()},
    };
    for (const auto& [what, bytes] : cases) {
        TXLSXReader reader;
        try {
            reader.LoadFromBytes(bytes);
            ADD_FAILURE() << what << " was read";
        } catch (const ImportError& e) {
            EXPECT_TRUE(e.message().startsWith(S(u"读取XLSX文件失败: ")))
                << what << ' ' << e.message().toStdString();
        }
    }
    // Entities of a document type are never expanded: the text stays as short as written.
    const QByteArray laughs =
        MakeZip({{"xl/worksheets/sheet1.xml",
                  QByteArrayLiteral("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY "
                                    "b \"&a;&a;&a;&a;&a;&a;\">"
                                    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;\">]><worksheet><sheetData><row><c "
                                    "t=\"str\"><v>&c;</v></c></row>"
                                    "</sheetData></worksheet>")}});
    TXLSXReader bomb;
    try {
        if (bomb.LoadFromBytes(laughs)) {
            EXPECT_LT(bomb.GetSheet(0)->CellText(1, 1).size(), 10);
        }
    } catch (const ImportError&) {
    }
    // A package without worksheets is no workbook to import from.
    TXLSXReader empty;
    EXPECT_FALSE(empty.LoadFromBytes(MakeZip({{"xl/workbook.xml", xml(QStringLiteral("<workbook/>"))}})));
}

TEST(XlsxReader, GridDumpNamesEveryPosition) {
    const TXLSXReader reader =
        read(MakeXlsx(nullptr, {{1,
                                 {QStringLiteral("<c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c>"),
                                  QStringLiteral("<c r=\"B2\"><v>5</v></c>")}}}));
    QStringList memo;
    reader.DisplaySheetDataGrid(0, memo);
    EXPECT_EQ(memo,
              (QStringList{S(u"工作表: Sheet1 (ID: 1)"), S(u"数据范围: 行 1-2, 列 1-3"),
                           S(u"行|列|列1  |列2  |列3  "), QString(18, u'-'), QStringLiteral("[1,1]:1"),
                           QStringLiteral("[1,2]:"), QStringLiteral("[1,3]:3"), QString(),
                           QStringLiteral("[2,1]:"), QStringLiteral("[2,2]:5"), QStringLiteral("[2,3]:")}));
    QStringList bad;
    reader.DisplaySheetDataGrid(5, bad);
    EXPECT_EQ(bad, QStringList{S(u"无效的工作表索引")});
}
