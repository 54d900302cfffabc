// The workbook reader: sheets in workbook order, every kind of cell, values as their number
// format shows them, both date systems, rows as a stream, and workbooks it refuses.
#include "WorkbookFixture.h"
#include "common/Namespaces.h"
#include "import/ImportError.h"
#include "import/TXLSXReader.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tess::all;

namespace {
// The message a workbook is refused with; empty when it was read.
QString refusal(const std::function<bool(TXLSXReader&)>& load) {
    // Every cell of every sheet is read after loading, so a refusal raised while rows are parsed
    // counts the same as one raised during the load. The bool that load returns is ignored, so a
    // load that only returns false also yields an empty message.
    TXLSXReader reader;
    try {
        load(reader);
        for (int i = 0; i < reader.GetSheetCount(); ++i)
            ReadCells(*reader.GetSheet(i));
    } catch (const ImportError& e) {
        return e.message();
    }
    return QString();
}

// Wraps raw bytes in a loader, so the cases table can hand refusal plain file contents.
QString refusal(const QByteArray& bytes) {
    return refusal([&](TXLSXReader& r) { return r.LoadFromBytes(bytes); });
}

// An Office compound file whose directory holds one stream of that name: how an encrypted
// workbook (EncryptedPackage) and an old binary one (Workbook) are stored.
QByteArray compoundFile(const QString& stream) {
    // The buffer is zero-filled to 2048 bytes; only the signature and the two entry names and
    // lengths are written over it.
    QByteArray file(2048, '\0');
    const char magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    std::memcpy(file.data(), magic, 8);
    auto entry = [&](int at, const QString& name) {
        // Each character's low byte goes to every second byte from at, leaving the high bytes
        // zero, which is little-endian UTF-16 for these ASCII names.
        for (int i = 0; i < name.size(); ++i)
            file[at + 2 * i] = char(name[i].unicode());
        // The byte 64 past the entry start gets (characters + 1) * 2, which is 22 for the ten
        // characters of Root Entry.
        file[at + 64] = char((name.size() + 1) * 2);
    };
    entry(512, QStringLiteral("Root Entry"));
    // The second entry carries the stream name chosen by the case.
    entry(640, stream);
    return file;
}
} // namespace

TEST(XlsxReader, SheetsComeInWorkbookOrderWithTheirNames) {
    Workbook wb;
    // Parts named otherwise and listed out of number order.
    wb.sheets = {{S(u"客户表"), QStringLiteral("worksheets/sheet4.xml"),
                  QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>甲</t></is></c></row>")},
                 {QStringLiteral("Orders"), QStringLiteral("worksheets/data.xml"),
                  QStringLiteral("<row r=\"2\"><c r=\"B2\"><v>7</v></c></row>")}};
    TXLSXReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(wb.bytes()));
    ASSERT_EQ(reader.GetSheetCount(), 2);
    // Index 0 is the first sheet listed in workbook.xml, even though its part is sheet4.xml.
    EXPECT_EQ(reader.GetSheet(0)->FName, S(u"客户表"));
    EXPECT_EQ(At(ReadCells(*reader.GetSheet(0)), 1, 1).shown, S(u"甲"));
    EXPECT_EQ(reader.GetSheet(1)->FName, QStringLiteral("Orders"));
    // entries() gives each sheet the sheetId i + 1, so the second listed sheet reports 2.
    EXPECT_EQ(reader.GetSheet(1)->FSheetId, 2);
    EXPECT_EQ(At(ReadCells(*reader.GetSheet(1)), 2, 2).shown, QStringLiteral("7"));
    // An index past the last sheet returns nullptr rather than failing.
    EXPECT_EQ(reader.GetSheet(2), nullptr);

    // Without names in the workbook every worksheet part counts, gaps or not.
    TXLSXReader plain;
    ASSERT_TRUE(plain.LoadFromBytes(MakeXlsx(nullptr, {{1, {QStringLiteral("<c r=\"A1\"><v>1</v></c>")}},
                                                       {2, {QStringLiteral("<c r=\"A1\"><v>2</v></c>")}},
                                                       {4, {QStringLiteral("<c r=\"A1\"><v>4</v></c>")}}})));
    // Three parts, numbered 1, 2 and 4, give three sheets.
    ASSERT_EQ(plain.GetSheetCount(), 3);
    // The third sheet takes its name from its part number, 4, not from its position.
    EXPECT_EQ(plain.GetSheet(2)->FName, QStringLiteral("Sheet4"));
    EXPECT_EQ(At(ReadCells(*plain.GetSheet(2)), 1, 1).shown, QStringLiteral("4"));

    // A package written by a Windows tool names its entries with backslashes.
    std::vector<FixtureEntry> entries = wb.entries();
    // Every entry name, [Content_Types].xml included, gets backslashes in place of slashes, and
    // the parts must still be found.
    for (FixtureEntry& e : entries)
        std::replace(e.name.begin(), e.name.end(), '/', '\\');
    TXLSXReader windows;
    ASSERT_TRUE(windows.LoadFromBytes(MakeZip(entries)));
    EXPECT_EQ(windows.GetSheet(0)->FName, S(u"客户表"));
    EXPECT_EQ(At(ReadCells(*windows.GetSheet(1)), 2, 2).shown, QStringLiteral("7"));
}

TEST(XlsxReader, EveryKindOfCellReadsAsItsText) {
    Workbook wb;
    // Shared items by index: 1 is rich text whose runs join. 2 holds _x000D__x000A_ escapes for a
    // carriage return and line feed. 3 holds an ampersand escaped twice, which XML decoding leaves
    // as &amp;, plus an underscore escape. 4 has a phonetic run, and 5 mixes CDATA with numeric
    // character references.
    wb.shared = {QStringLiteral("<t>first</t>"),
                 QStringLiteral("<r><t xml:space=\"preserve\">Hello </t></r><r><rPr/><t>World</t></r>"),
                 QStringLiteral("<t>a_x000D__x000A_b</t>"),
                 QStringLiteral("<t>AT&amp;amp;T _x005F_x000D_</t>"),
                 QStringLiteral("<t>上</t><rPh><t>ジョウ</t></rPh>"),
                 QStringLiteral("<t><![CDATA[<b>]]> &#x4E2D;&#25991;</t>")};
    // The cells in row 3 after B3 carry no reference, so each takes the next column, C3 to J3. The
    // empty styled cell would be column 10, and the last row, which has no r, becomes row 4.
    wb.sheets = {
        {QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"),
         QStringLiteral(
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
             "<c r=\"F1\" t=\"s\"><v>3</v></c></row>"
             "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c><c "
             "t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
             "<c t=\"str\"><f>A1</f><v>formula_x0009_text</v></c><c t=\"b\"><v>1</v></c><c "
             "t=\"e\"><v>#N/A</v></c>"
             "<c t=\"b\"><v>0</v></c><c t=\"s\"><v>4</v></c><c t=\"s\"><v>5</v></c><c s=\"0\"/></row>"
             "<row><c><v>1234.5</v></c></row>")}};
    TXLSXReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(wb.bytes()));
    auto cells = ReadCells(*reader.GetSheet(0));
    using K = CellValue::Kind;
    const struct {
        int row, col;
        QString shown;
        K kind;
    } cases[] = {
        {1, 1, QStringLiteral("Hello World"), K::Text},
        {1, 3, QStringLiteral("a\r\nb"), K::Text},
        // A literal "&amp;" stays as typed; "_x005F_" protects a literal escape.
        {1, 6, QStringLiteral("AT&amp;T _x000D_"), K::Text},
        {3, 2, QStringLiteral("first"), K::Text},
        {3, 3, QStringLiteral("inline"), K::Text},
        {3, 4, QStringLiteral("formula\ttext"), K::Text},
        {3, 5, QStringLiteral("TRUE"), K::Boolean},
        {3, 6, QStringLiteral("#N/A"), K::Error},
        {3, 7, QStringLiteral("FALSE"), K::Boolean},
        {3, 8, S(u"上"), K::Text}, // phonetic hints are left out
        {3, 9, S(u"<b> 中文"), K::Text},
        // A row without a number follows the one before it.
        {4, 1, QStringLiteral("1234.5"), K::Number},
    };
    // At returns an empty value for any position ReadCells never filled, so a missing cell shows
    // up as a failed comparison.
    for (const auto& c : cases) {
        const CellValue& v = At(cells, c.row, c.col);
        EXPECT_EQ(v.shown, c.shown) << c.row << ',' << c.col;
        EXPECT_EQ(v.kind, c.kind) << c.row << ',' << c.col;
    }
    // FALSE is what shows, while plain keeps the raw 0 from the file.
    EXPECT_EQ(At(cells, 3, 7).plain, QStringLiteral("0"));
    // Nothing is written at B1, so there is no entry for it, not even an empty one.
    EXPECT_EQ(cells.count(std::pair(1, 2)), 0u);
    EXPECT_EQ(cells.count(std::pair(3, 10)), 0u); // a cell with a style and no value holds nothing
}

// The cellXfs list maps s to a format id by position: 0 General, 1 id 14, 2 id 170, 3 id 171, 4 id
// 10, 5 id 172, 6 id 22. The numFmt that redefines 14 is expected to have no effect.
TEST(XlsxReader, ValuesShowAsTheirNumberFormatShowsThem) {
    Workbook wb;
    wb.styles = QStringLiteral(
        "<numFmts><numFmt numFmtId=\"170\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "<numFmt numFmtId=\"171\" formatCode=\"[HH]:MM\"/><numFmt numFmtId=\"172\" formatCode=\"#,##0.00\"/>"
        "<numFmt numFmtId=\"14\" formatCode=\"mm-dd-yy\"/></numFmts>"
        "<cellXfs count=\"7\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"170\"/><xf "
        "numFmtId=\"171\"/>"
        "<xf numFmtId=\"10\"/><xf numFmtId=\"172\"/><xf numFmtId=\"22\"/></cellXfs>");
    // I1 and J1 are typed d and hold ISO text instead of serials. K1 points at xf 99, past the
    // seven that are listed.
    wb.sheets = {{QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"),
                  QStringLiteral("<row r=\"1\">"
                                 "<c r=\"A1\" t=\"n\" s=\"1\"><v>45000</v></c>"
                                 "<c r=\"B1\" s=\"1\"><v>45000</v></c>"
                                 "<c r=\"C1\" s=\"2\"><v>45000</v></c>"
                                 "<c r=\"D1\" s=\"3\"><v>1.5</v></c>"
                                 "<c r=\"E1\" s=\"4\"><v>0.125</v></c>"
                                 "<c r=\"F1\" s=\"5\"><v>1234567.891</v></c>"
                                 "<c r=\"G1\"><v>250.47239999999999</v></c>"
                                 "<c r=\"H1\" s=\"6\"><v>43831.042372685202</v></c>"
                                 "<c r=\"I1\" t=\"d\"><v>2024-05-06T10:30:00</v></c>"
                                 "<c r=\"J1\" t=\"d\" s=\"2\"><v>2024-05-06</v></c>"
                                 "<c r=\"K1\" s=\"99\"><v>7</v></c>"
                                 "</row>")}};
    TXLSXReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(wb.bytes()));
    auto cells = ReadCells(*reader.GetSheet(0));
    const struct {
        int col;
        const char16_t* shown;
        const char16_t* plain;
    } cases[] = {
        // A built-in id shows as a Chinese spreadsheet shows it, whatever code the file gives it.
        {1, u"2023/3/15", u"45000"},
        {2, u"2023/3/15", u"45000"},
        {3, u"2023年3月15日", u"45000"},
        {4, u"36:00", u"1.5"},
        {5, u"12.50%", u"0.125"},
        {6, u"1,234,567.89", u"1234567.891"},
        {7, u"250.4724", u"250.4724"},
        {8, u"2020/1/1 1:01", u"43831.0423726852"},
        {9, u"2024/5/6 10:30:00", u"2024-05-06T10:30:00"},
        {10, u"2024年5月6日", u"2024-05-06"},
        {11, u"7", u"7"}, // a style the workbook lacks is General
    };
    // shown is the formatted text and plain the value as the file holds it, except that a General
    // number is cut to fifteen significant digits in both, as G1 shows.
    for (const auto& c : cases) {
        EXPECT_EQ(At(cells, 1, c.col).shown, S(c.shown)) << c.col;
        EXPECT_EQ(At(cells, 1, c.col).plain, S(c.plain)) << c.col;
    }
    // date() turns the serial back into a calendar day. A1 is typed n explicitly and reads the
    // same as B1.
    EXPECT_EQ(At(cells, 1, 1).date(), QDate(2023, 3, 15));
    EXPECT_TRUE(At(cells, 1, 1).dateStyled);
    EXPECT_FALSE(At(cells, 1, 4).dateStyled); // a duration is no date
    // A t="d" cell is of kind Date even without a date style.
    EXPECT_EQ(At(cells, 1, 9).kind, CellValue::Kind::Date);
    EXPECT_EQ(At(cells, 1, 9).date(), QDate(2024, 5, 6));

    // The static IsDateFormat agrees with NumberFormat::isDate on the same codes; elapsed hours
    // again count as no date.
    EXPECT_TRUE(TXLSXReader::IsDateFormat(S(u"yyyy\"年\"m\"月\"d\"日\"")));
    EXPECT_TRUE(TXLSXReader::IsDateFormat(QStringLiteral("[$-409]h:mm AM/PM")));
    EXPECT_FALSE(TXLSXReader::IsDateFormat(QStringLiteral("[HH]:MM")));
    EXPECT_FALSE(TXLSXReader::IsDateFormat(QStringLiteral("#,##0.00")));
    // Serial 1 gives 1899-12-31, so this conversion counts day 0 as 1899-12-30.
    EXPECT_EQ(TXLSXReader::SerialToDateText(1), QStringLiteral("1899-12-31"));
    // A serial of 1e12 days yields no date text at all.
    EXPECT_TRUE(TXLSXReader::SerialToDateText(1e12).isEmpty());
}

TEST(XlsxReader, TheNineteenFourDateSystemCountsFromNineteenFour) {
    // Days from 1 January 1904 to 15 March 2008, the serial a 1904-system workbook stores for that
    // date.
    const double serial = double(QDate(1904, 1, 1).daysTo(QDate(2008, 3, 15)));
    Workbook wb;
    // This attribute switches the reader, and every date it shows, to the 1904 system.
    wb.workbookPr = QStringLiteral("date1904=\"1\"");
    wb.styles = QStringLiteral("<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>");
    // A1 uses xf 1, the built-in date id 14. B1 has no style, so it shows the bare serial.
    wb.sheets = {
        {QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"),
         QStringLiteral("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>%1</v></c><c r=\"B1\"><v>%1</v></c></row>")
             .arg(serial)}};
    TXLSXReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(wb.bytes()));
    EXPECT_TRUE(reader.Date1904());
    auto cells = ReadCells(*reader.GetSheet(0));
    EXPECT_EQ(At(cells, 1, 1).shown, QStringLiteral("2008/3/15"));
    EXPECT_EQ(At(cells, 1, 1).date(), QDate(2008, 3, 15));
    // The number itself stays what the cell holds.
    EXPECT_EQ(At(cells, 1, 2).plain, QString::number(serial));
}

// Twenty thousand rows make the part large enough that reading only the first row leaves most of
// it unread.
TEST(XlsxReader, RowsComeOneAtATimeAndReadingStopsWhenAsked) {
    QString rows;
    const int count = 20000;
    for (int r = 1; r <= count; ++r)
        rows +=
            QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c><c r=\"C%1\" t=\"inlineStr\"><is><t>行%1"
                           "</t></is></c></row>")
                .arg(r);
    Workbook wb;
    wb.sheets = {{QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"), rows}};
    TXLSXReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(wb.bytes()));
    const TXLSXWorksheet& sheet = *reader.GetSheet(0);

    // The first row is handed over before the rest of the sheet is read.
    int seen = 0;
    // Returning false stops the read after row 1. ReadPermille, in thousandths, must still be
    // below 200, so less than a fifth of the sheet has been consumed.
    sheet.ReadRows([&](const SheetRow& row) {
        ++seen;
        EXPECT_EQ(row.row, 1);
        EXPECT_LT(sheet.ReadPermille(), 200);
        return false;
    });
    EXPECT_EQ(seen, 1);

    // Every row in order, each row holding only its own cells.
    int last = 0;
    // A second ReadRows on the same sheet starts again from row 1 and runs to the end this time.
    sheet.ReadRows([&](const SheetRow& row) {
        EXPECT_EQ(row.row, last + 1);
        last = row.row;
        // Each row holds only A and C, so the second cell reports column 3, and B is absent rather
        // than empty.
        EXPECT_EQ(row.cells.size(), 2u);
        if (row.cells.size() == 2) {
            EXPECT_EQ(row.cells[1].col, 3);
            EXPECT_EQ(sheet.CellText(row, row.cells[1]), S(u"行") + QString::number(row.row));
        }
        return true;
    });
    EXPECT_EQ(last, count);
    // A full read reports 1000 thousandths.
    EXPECT_EQ(sheet.ReadPermille(), 1000);
}

TEST(XlsxReader, SharedStringsBeyondTheMemoryLimitAreReadBackFromATemporaryFile) {
    // Shared strings of every length, read forwards, backwards and repeatedly, with a limit so
    // small that almost all of them live in the file and many cross a window.
    struct Limit {
        // The limit is set before the workbook loads, so loading already falls under it. The
        // destructor restores the value even when an ASSERT ends the test early.
        Limit() { TXLSXReader::SetSharedStringMemory(100); }
        ~Limit() { TXLSXReader::SetSharedStringMemory(qint64(24) * 1024 * 1024); }
    } limit;
    QStringList texts;
    // Every seventh text is empty. The others are 第i条 followed by i % 23 extra characters, so
    // their lengths vary with i.
    for (int i = 0; i < 300; ++i)
        texts << (i % 7 == 0 ? QString() : S(u"第%1条").arg(i) + QString(i % 23, u'字'));
    Workbook wb;
    for (const QString& t : texts)
        wb.shared << QStringLiteral("<t>") + t + QStringLiteral("</t>");
    QString rows;
    const int count = int(texts.size());
    // Column A reads the list forwards, B backwards, and C jumps by 37: r = 1 gives 37 and r = 2
    // gives 74. Since 37 and 300 share no factor, C reaches every index exactly once.
    for (int r = 1; r <= count; ++r)
        rows += QStringLiteral(
                    "<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c><c r=\"B%1\" t=\"s\"><v>%3</v></c>"
                    "<c r=\"C%1\" t=\"s\"><v>%4</v></c></row>")
                    .arg(r)
                    .arg(r - 1)
                    .arg(count - r)
                    .arg((r * 37) % count);
    wb.sheets = {{QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"), rows}};
    TXLSXReader reader;
    ASSERT_TRUE(reader.LoadFromBytes(wb.bytes()));
    const auto cells = ReadCells(*reader.GetSheet(0));
    // plain is compared with the source text, so an empty shared item must also read back as
    // empty.
    for (int r = 1; r <= count; ++r) {
        EXPECT_EQ(At(cells, r, 1).plain, texts[r - 1]) << r;
        EXPECT_EQ(At(cells, r, 2).plain, texts[count - r]) << r;
        EXPECT_EQ(At(cells, r, 3).plain, texts[(r * 37) % count]) << r;
    }
}

TEST(XlsxReader, BrokenHostileAndForeignFilesAreRefusedWithTheirReason) {
    Workbook beyond;
    // XFE is one column past XFD, the last column a sheet may hold.
    beyond.sheets = {{QStringLiteral("S"), QStringLiteral("worksheets/sheet1.xml"),
                      QStringLiteral("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")}};
    QByteArray truncated = beyond.bytes();
    // Dropping the last 40 bytes removes the zip's end records, where its directory is found.
    truncated.chop(40);
    Workbook noShared = Workbook::OfTexts({{QStringLiteral("a")}});
    // Cells still use t="s", but the package has no sharedStrings part.
    noShared.withShared = false;
    Workbook badIndex = Workbook::OfTexts({{QStringLiteral("a")}});
    // One shared string exists, at index 0, and the cell asks for index 7.
    badIndex.sheets[0].rows = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>");
    Workbook unclosed = Workbook::OfTexts({{QStringLiteral("a")}});
    // The <c> element is never closed before </row>.
    unclosed.sheets[0].rows = QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v></row>");
    // A document type declaration whose entities expand into one another, b into six copies of a.
    // The expected message points at the declaration itself.
    const QByteArray laughs =
        MakeZip({{"xl/worksheets/sheet1.xml",
                  QByteArrayLiteral("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY "
                                    "b \"&a;&a;&a;&a;&a;&a;\">]><worksheet><sheetData><row><c "
                                    "t=\"str\"><v>&b;</v></c></row></sheetData></worksheet>")}});
    // An empty contains text matches any message, so the truncated case checks only the prefix.
    const struct {
        const char* what;
        QByteArray bytes;
        const char16_t* start;
        const char16_t* contains;
    } cases[] = {
        {"not a zip", QByteArrayLiteral("plain text"), u"读取XLSX文件失败: ", u"不是XLSX格式"},
        {"truncated", truncated, u"读取XLSX文件失败: ", u""},
        {"column beyond XFD", beyond.bytes(), u"读取XLSX文件失败: ", u"超出工作表范围"},
        {"no shared strings", noShared.bytes(), u"读取XLSX文件失败: ", u"缺少共享字符串"},
        {"shared index beyond the list", badIndex.bytes(), u"读取XLSX文件失败: ", u"不存在的共享字符串"},
        {"tags that do not close", unclosed.bytes(), u"读取XLSX文件失败: ", u"不是有效的 XML"},
        {"entity expansion", laughs, u"读取XLSX文件失败: ", u"文档类型"},
        {"encrypted workbook", compoundFile(QStringLiteral("EncryptedPackage")), u"文件已加密", u"密码"},
        {"old binary workbook", compoundFile(QStringLiteral("Workbook")), u"不是XLSX格式", u".xls"},
    };
    for (const auto& c : cases) {
        const QString message = refusal(c.bytes);
        EXPECT_TRUE(message.startsWith(S(c.start))) << c.what << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(S(c.contains))) << c.what << ": " << message.toStdString();
    }

    // The same from files; a pipe is refused at once instead of being waited on.
    const QString dir = FreshTestDir(QStringLiteral("xlsx"));
    WriteBytes(dir + QStringLiteral("/locked.xlsx"), compoundFile(QStringLiteral("EncryptedPackage")));
    // LoadFromFile is expected to refuse the encrypted stub read from disk with the same message
    // as the bytes case.
    EXPECT_TRUE(refusal([&](TXLSXReader& r) {
                    return r.LoadFromFile(dir + QStringLiteral("/locked.xlsx"));
                }).startsWith(S(u"文件已加密")));
    const QString fifo = dir + QStringLiteral("/pipe.xlsx");
    // mkfifo returns 0 on success; the test stops here if the pipe cannot be made.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A pipe with no writer would block an ordinary read, so this check depends on the refusal
    // coming before any read.
    EXPECT_TRUE(refusal([&](TXLSXReader& r) { return r.LoadFromFile(fifo); }).contains(S(u"不是普通文件")));

    // A package without worksheets is no workbook to import from.
    TXLSXReader empty;
    // Here the reader returns false instead of throwing, which is why refusal is not used.
    EXPECT_FALSE(
        empty.LoadFromBytes(MakeZip({{"xl/workbook.xml", XmlBytes(QStringLiteral("<workbook/>"))}})));
}

TEST(XlsxReader, GridDumpNamesEveryPosition) {
    TXLSXReader reader;
    // Row 1 holds A1 and C1 and row 2 only B2, so the grid spans rows 1-2 and columns 1-3. The
    // gaps appear as positions with nothing after the colon.
    ASSERT_TRUE(reader.LoadFromBytes(
        MakeXlsx(nullptr, {{1,
                            {QStringLiteral("<c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>3</v></c>"),
                             QStringLiteral("<c r=\"B2\"><v>5</v></c>")}}})));
    QStringList memo;
    reader.DisplaySheetDataGrid(0, memo);
    // Expected lines: a header with the sheet name and id, the range, the column heading, 18
    // dashes, one line per position, and an empty line between rows.
    EXPECT_EQ(memo,
              (QStringList{S(u"工作表: Sheet1 (ID: 1)"), S(u"数据范围: 行 1-2, 列 1-3"),
                           S(u"行|列|列1  |列2  |列3  "), QString(18, u'-'), QStringLiteral("[1,1]:1"),
                           QStringLiteral("[1,2]:"), QStringLiteral("[1,3]:3"), QString(),
                           QStringLiteral("[2,1]:"), QStringLiteral("[2,2]:5"), QStringLiteral("[2,3]:")}));
    QStringList bad;
    // Index 5 is out of range, so the dump holds that single message.
    reader.DisplaySheetDataGrid(5, bad);
    EXPECT_EQ(bad, QStringList{S(u"无效的工作表索引")});
}
