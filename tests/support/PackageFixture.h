#pragma once

// Small DOCX and XLSX packages built in code for the document-production tests.

#include "common/Namespaces.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

using namespace tess::all;

struct FixtureEntry {
    std::string name;
    QByteArray data;
};

// A ZIP archive of the entries, in order (Deflate).
QByteArray MakeZip(const std::vector<FixtureEntry>& entries);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// Every entry of a package file, name -> uncompressed bytes.
std::map<std::string, QByteArray> ReadEntries(const QString& path);

// One run with the given text (escaped as needed); bold when asked.
QString RunXml(const QString& text, bool bold = false);
// A paragraph holding the runs given as texts.
QString Para(const QStringList& runTexts);

// document.xml around the body content.
QByteArray DocumentXml(const QString& body);
// A paragraph anchoring a text box that holds paragraphs, written as Word writes it: the drawing
// for programs that read it, and the same text in a VML shape for those that do not.
QString TextBoxParagraph(const QString& paragraphs, const QString& anchorText = QString());
// A DOCX whose body is `body`; headers/footers as entry name -> body content of w:hdr / w:ftr.
std::vector<FixtureEntry> DocxEntries(const QString& body, const std::map<std::string, QString>& parts = {});
QByteArray MakeDocx(const QString& body, const std::map<std::string, QString>& parts = {});

// sharedStrings.xml with the si contents given (raw XML inside each <si>).
QByteArray SharedStringsXml(const QStringList& items);
// A shared string item's text element holding text, escaped as a workbook holds it: "<t>…</t>".
QString SharedStringItem(QString text);
// A worksheet with the given rows (raw XML of the <c> elements per row).
QByteArray SheetXml(const QStringList& rowsXml);
// An XLSX with the given shared strings (raw si contents; none: no shared-string part) and sheets.
std::vector<FixtureEntry> XlsxEntries(const QStringList* sharedItems,
                                      const std::map<int, QStringList>& sheets);
QByteArray MakeXlsx(const QStringList* sharedItems, const std::map<int, QStringList>& sheets);

// Texts of the w:p paragraphs of a WordprocessingML part, w:br as "\n" and w:tab as "\t",
// nested paragraphs of text boxes included in their own entry only.
QStringList ParagraphTexts(const QByteArray& partXml);
// Texts of the si items of a shared-string part (t and r/t, in order).
QStringList SharedStringTexts(const QByteArray& xml);

// Packages an office program opens, with the content types and relationships it looks for.
// A DOCX whose body is body and whose section is <w:sectPr>sectPr</w:sectPr>; with a header, the
// section shows word/header1.xml holding it.
QByteArray OfficeDocx(const QString& body, const QString& header = QString(),
                      const QString& sectPr = QString());
// A workbook of one sheet with the given shared strings (raw si contents) and rows (raw <c>
// elements per row); with stylesXml, also the styles part xl/styles.xml holding it.
QByteArray OfficeXlsx(const QStringList& sharedItems, const QStringList& rowsXml,
                      const QByteArray& stylesXml = QByteArray());

// A PNG of width x height pixels, its left half transparent; dpi is written into it when given.
QByteArray MakePng(int width, int height, int dpi = 0);
// The same picture in another format QImage writes ("JPG", "BMP").
QByteArray MakeImage(int width, int height, int dpi, const char* format);
