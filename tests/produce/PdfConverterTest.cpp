// PDF output: one LibreOffice process per conversion, a private profile, PDFs beside documents.
#include "support/FakePrograms.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "produce/PdfConverter.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

class PdfConverterFake : public ::testing::Test {
protected:
    void TearDown() override { SetPdfConverterProgram(QStringLiteral("soffice")); }
};

const char* const kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

QByteArray rels(const QString& items) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
            items + QStringLiteral("</Relationships>"))
        .toUtf8();
}
QString rel(const char* id, const char* type, const char* target) {
    return QStringLiteral("<Relationship Id=\"%1\" Type=\"%2%3\" Target=\"%4\"/>")
        .arg(QString::fromLatin1(id), QString::fromLatin1(kRelType), QString::fromLatin1(type),
             QString::fromLatin1(target));
}
QByteArray contentTypes(const QString& overrides) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                           "<Default Extension=\"rels\" ContentType=\"application/"
                           "vnd.openxmlformats-package.relationships+xml\"/>"
                           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>") +
            overrides + QStringLiteral("</Types>"))
        .toUtf8();
}
QString override(const char* part, const char* type) {
    return QStringLiteral("<Override PartName=\"%1\" ContentType=\"application/"
                          "vnd.openxmlformats-officedocument.%2+xml\"/>")
        .arg(QString::fromLatin1(part), QString::fromLatin1(type));
}

// Base documents an office program opens: the parts and relationships it looks for.
QByteArray realDocx(const QString& text) {
    return MakeZip({{"[Content_Types].xml",
                     contentTypes(override("/word/document.xml", "wordprocessingml.document.main"))},
                    {"_rels/.rels", rels(rel("rId1", "officeDocument", "word/document.xml"))},
                    {"word/document.xml", DocumentXml(Para({text}))}});
}
QByteArray realXlsx(const QString& text) {
    const QString s = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    return MakeZip(
        {{"[Content_Types].xml",
          contentTypes(override("/xl/workbook.xml", "spreadsheetml.sheet.main") +
                       override("/xl/worksheets/sheet1.xml", "spreadsheetml.worksheet") +
                       override("/xl/sharedStrings.xml", "spreadsheetml.sharedStrings"))},
         {"_rels/.rels", rels(rel("rId1", "officeDocument", "xl/workbook.xml"))},
         {"xl/workbook.xml",
          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"%1\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
              .arg(s)
              .toUtf8()},
         {"xl/_rels/workbook.xml.rels", rels(rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                             rel("rId2", "sharedStrings", "sharedStrings.xml"))},
         {"xl/sharedStrings.xml",
          SharedStringsXml({QStringLiteral("<t>") + text.toHtmlEscaped() + QStringLiteral("</t>")})},
         {"xl/worksheets/sheet1.xml", SheetXml({QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>")})}});
}

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Writes a fake soffice into a fresh bin directory and points the converter at it; the fake writes
// "%PDF-fake" for each document it is handed and logs its starts and arguments, which
// FakeProgramLog reads back below.
TEST_F(PdfConverterFake, OneProcessPerRunWithAPrivateProfileAndPdfsBesideTheDocuments) {
    const QString bin = FreshTestDir(QStringLiteral("bin"));
    SetPdfConverterProgram(WriteFakePdfConverter(bin));
    // The output directory name contains a space, so each path has to reach the program as a
    // single argument.
    const QString out = FreshTestDir(QStringLiteral("out dir"));
    QStringList sources;
    // Two sources share the stem "张三_合同" and differ only in extension; the last name holds a
    // space, a dollar sign and quotes, which must pass through to the program unchanged.
    for (const char* name : {"张三_合同.docx", "张三_合同.xlsx", "李四_合同.docx", "李四 $x '1'.docx"}) {
        sources << out + u'/' + QString::fromUtf8(name);
        WriteBytes(sources.last(), "x");
    }
    // A source that is never written, so it is expected to come back as the failed fifth output.
    sources << out + QStringLiteral(u"/不存在.docx");
    WriteBytes(out + QStringLiteral(u"/李四_合同.pdf"), "old"); // left by an earlier run

    QList<std::pair<int, int>> steps;
    // The callback records every (done, total) report so the final one can be checked.
    const PdfConversion c = ConvertToPdf(sources, [&](int done, int total) { steps.append({done, total}); });
    EXPECT_TRUE(c.started);
    // There is one output per source, in source order, including the missing file.
    ASSERT_EQ(c.outputs.size(), 5);
    // Two documents would give the same PDF name: each gets its whole name plus ".pdf".
    const QStringList expected{
        out + QStringLiteral(u"/张三_合同.docx.pdf"), out + QStringLiteral(u"/张三_合同.xlsx.pdf"),
        out + QStringLiteral(u"/李四_合同.pdf"), out + QStringLiteral(u"/李四 $x '1'.pdf")};
    // The stale "李四_合同.pdf" must now hold the fake's bytes, which shows an existing PDF is
    // overwritten rather than kept or renamed.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(c.outputs[i].ok) << i;
        EXPECT_EQ(c.outputs[i].pdf, expected[i]);
        EXPECT_EQ(ReadBytes(expected[i]), QByteArray("%PDF-fake")) << i;
    }
    // Only the missing source fails, and a non-empty error is reported while the other four still
    // succeed.
    EXPECT_FALSE(c.outputs[4].ok);
    EXPECT_EQ(c.failedCount(), 1);
    EXPECT_FALSE(c.error.isEmpty());
    ASSERT_FALSE(steps.isEmpty());
    // The last report is 4 done out of 5 given, so the missing source is not counted as done.
    EXPECT_EQ(steps.last(), std::make_pair(4, 5));

    // One start for all of them, with a profile of its own and the four documents.
    const QStringList log = FakeProgramLog(bin + QStringLiteral("/soffice"));
    // A single START entry means all four documents went to one process.
    EXPECT_EQ(log.count(QStringLiteral("START")), 1);
    // The entry right after START is expected to be the profile argument; value() returns an empty
    // string if the log is shorter, so the check fails instead of crashing.
    const QString profile = log.value(1);
    EXPECT_TRUE(profile.startsWith(QStringLiteral("-env:UserInstallation=file:///")))
        << profile.toStdString();
    // The profile must not lie under the user's own ~/.config.
    EXPECT_FALSE(profile.contains(QDir::homePath() + QStringLiteral("/.config"))) << profile.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("--headless")));
    // Exactly four arguments end in .docx or .xlsx, so the missing source is never passed to the
    // program.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("\\.(docx|xlsx)$"))).size(), 4);

    // Converting one of them again later keeps the name it got among the others.
    const PdfConversion again = ConvertToPdf({sources[1]}, {}, sources);
    ASSERT_EQ(again.outputs.size(), 1);
    EXPECT_EQ(again.outputs[0].pdf, expected[1]);
    // Nothing of the conversion is left in the output directory.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot).size(), 8);
}

// The program path points into an empty directory, so starting it fails.
TEST_F(PdfConverterFake, MissingLibreOfficeNamesThePackageToInstall) {
    SetPdfConverterProgram(FreshTestDir(QStringLiteral("nobin")) + QStringLiteral("/soffice"));
    const QString doc = FreshTestDir(QStringLiteral("docs")) + QStringLiteral("/a.docx");
    WriteBytes(doc, "x");
    const PdfConversion c = ConvertToPdf({doc});
    // When the program cannot start, the error is the fixed missing-program text, and each source
    // still gets a failed output.
    EXPECT_FALSE(c.started);
    EXPECT_EQ(c.error, LibreOfficeMissingText());
    EXPECT_TRUE(c.error.contains(QStringLiteral("apt install libreoffice-writer"))) << c.error.toStdString();
    ASSERT_EQ(c.outputs.size(), 1);
    EXPECT_FALSE(c.outputs[0].ok);
}

// Runs the real LibreOffice conversion on documents filled by the DOCX and XLSX processors, and is
// skipped when soffice or pdftotext cannot be found on PATH.
TEST(PdfConverterReal, FilledDocxAndXlsxBecomePdfsInOneRun) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) or pdftotext is not installed: real PDF conversion not tested";
    const QString dir = FreshTestDir(QStringLiteral("real"));
    WriteBytes(dir + QStringLiteral("/t.docx"), realDocx(QStringLiteral(u"Customer [<客户>]")));
    WriteBytes(dir + QStringLiteral("/t.xlsx"), realXlsx(QStringLiteral(u"Amount [<金额>]")));

    // Each pair maps a "[<...>]" placeholder to its value; both processors apply the same list
    // before saving under non-ASCII names.
    const ReplacementList pairs{{QStringLiteral(u"[<客户>]"), QStringLiteral("Tessarin Ltd")},
                                {QStringLiteral(u"[<金额>]"), QStringLiteral("1200.50")}};
    TDocXProcessor docx;
    ASSERT_TRUE(docx.OpenDocX(dir + QStringLiteral("/t.docx")));
    docx.ReplaceAll(pairs);
    ASSERT_TRUE(docx.SaveDocX(dir + QStringLiteral(u"/合同.docx")));
    TXLSXProcessor xlsx;
    ASSERT_TRUE(xlsx.OpenXLSX(dir + QStringLiteral("/t.xlsx")));
    xlsx.ReplaceAll(pairs);
    ASSERT_TRUE(xlsx.SaveXLSX(dir + QStringLiteral(u"/合同.xlsx")));

    const PdfConversion c =
        ConvertToPdf({dir + QStringLiteral(u"/合同.docx"), dir + QStringLiteral(u"/合同.xlsx")});
    ASSERT_TRUE(c.started) << c.error.toStdString();
    ASSERT_EQ(c.failedCount(), 0) << c.error.toStdString();
    // Only the Word PDF's header is checked; the two text checks show that the replaced values
    // reached both PDFs with their spacing kept.
    EXPECT_EQ(ReadBytes(c.outputs[0].pdf).left(5), QByteArray("%PDF-"));
    EXPECT_TRUE(pdfText(c.outputs[0].pdf).contains(QStringLiteral("Customer Tessarin Ltd")));
    EXPECT_TRUE(pdfText(c.outputs[1].pdf).contains(QStringLiteral("Amount 1200.50")));
}
