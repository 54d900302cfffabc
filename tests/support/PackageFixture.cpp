/*
 * Builds small DOCX and XLSX packages in memory for tests and reads their parts back as plain
 * text. Generators turn raw XML strings into named entries: runs go into paragraphs and then
 * document.xml, items into sharedStrings.xml, and rows into a sheet. MakeZip turns any entry list
 * into archive bytes. DocxEntries and XlsxEntries write only stub parts with nothing linking them,
 * while OfficeDocx and OfficeXlsx add the content types and relationships an office program looks
 * for. ParagraphTexts and SharedStringTexts parse parts back for assertions, and the image helpers
 * draw a picture with a known transparent half and an optional resolution.
 */
#include "support/PackageFixture.h"

#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

using namespace tess::all;

namespace {
// The w namespace declared by the root of each WordprocessingML part built here.
const char* const kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The & is replaced first; done later, it would turn the & of "&lt;" into "&amp;lt;". Quotes stay
// as they are, since the result only goes into element text. Example: "a<b&c" becomes
// "a&lt;b&amp;c".
QString escape(QString s) {
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return s;
}
} // namespace

// The archive is written into an in-memory buffer source opened with ZIP_TRUNCATE, so it starts
// empty whatever the buffer held.
QByteArray MakeZip(const std::vector<FixtureEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close frees the archive's source; this extra reference keeps the buffer alive
    // afterwards, so the finished bytes can be read back from it.
    zip_source_keep(buffer);
    for (const FixtureEntry& e : entries) {
        // With freep 0 the data is neither copied nor freed, so each e.data must stay alive until
        // zip_close; it does, because the caller holds entries for the whole call.
        zip_source_t* src = zip_source_buffer(zip, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry instead of failing. A
        // failure is recorded, and the loop goes on with the next entry.
        EXPECT_GE(zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0);
    }
    // The entries are compressed and written only here. A failure is recorded, but the buffer is
    // still read.
    EXPECT_EQ(zip_close(zip), 0);
    zip_stat_t st;
    zip_stat_init(&st);
    // After the close, the buffer source holds the complete archive, and its stat gives the byte
    // count to allocate.
    zip_source_stat(buffer, &st);
    zip_source_open(buffer);
    QByteArray bytes(qsizetype(st.size), '\0');
    zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    // Drops the reference taken by zip_source_keep, freeing the buffer now that its contents are
    // copied into bytes.
    zip_source_free(buffer);
    return bytes;
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE returns from this function only; the calling test goes on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives the same empty result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

std::map<std::string, QByteArray> ReadEntries(const QString& path) {
    std::map<std::string, QByteArray> out;
    PackageLimits limits;
    // Set so that the loaded entries carry their data for the copy into the map.
    limits.keepAllData = true;
    const auto package = OoxmlPackage::Load(path, limits);
    // When a name appears twice, the map keeps the bytes of the later entry.
    for (const auto& e : package->entries())
        out[e.name] = e.data;
    return out;
}

// xml:space="preserve" keeps leading and trailing spaces in the text, and bold adds a w:b
// property. Example: RunXml("a b ", true) gives a run with <w:b/> whose text is "a b ".
QString RunXml(const QString& text, bool bold) {
    return QStringLiteral("<w:r>") + (bold ? QStringLiteral("<w:rPr><w:b/></w:rPr>") : QString()) +
           QStringLiteral("<w:t xml:space=\"preserve\">") + escape(text) + QStringLiteral("</w:t></w:r>");
}

// Each text becomes its own non-bold run; an empty list gives "<w:p></w:p>".
QString Para(const QStringList& runTexts) {
    QString p = QStringLiteral("<w:p>");
    for (const QString& t : runTexts)
        p += RunXml(t);
    return p + QStringLiteral("</w:p>");
}

// The multi-argument arg fills %1 and %2 in one pass, so a % sign inside body is never taken as a
// placeholder. The r prefix is declared for relationship attributes in body, and an empty sectPr
// closes the body.
QByteArray DocumentXml(const QString& body) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                          "<w:document xmlns:w=\"%1\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<w:body>%2<w:sectPr/></w:body></w:document>")
        .arg(QString::fromLatin1(kW), body)
        .toUtf8();
}

// The fixed parts are stubs: content types with only an xml default and an empty relationship
// list. No relationship links the document, the image or the extra parts.
std::vector<FixtureEntry> DocxEntries(const QString& body, const std::map<std::string, QString>& parts) {
    std::vector<FixtureEntry> entries;
    entries.push_back(
        {"[Content_Types].xml",
         QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas."
                           "openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
                           "ContentType=\"application/xml\"/></Types>")});
    entries.push_back({"_rels/.rels", QByteArrayLiteral("<?xml version=\"1.0\"?><Relationships/>")});
    entries.push_back({"word/document.xml", DocumentXml(body)});
    // The 28 bytes are the eight-byte PNG signature, 19 characters of text and the literal's
    // terminating zero, so only the start looks like a picture.
    entries.push_back({"word/media/image1.png", QByteArray("\x89PNG\r\n\x1a\nnot really an image", 28)});
    for (const auto& [name, content] : parts) {
        // A name containing "header" gets a w:hdr root; any other name, footer or not, gets w:ftr.
        // Parts follow the map's name order, and their content goes in unescaped.
        const bool header = name.find("header") != std::string::npos;
        const QString root = header ? QStringLiteral("w:hdr") : QStringLiteral("w:ftr");
        entries.push_back(
            {name, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><%1 xmlns:w=\"%2\">%3</%1>")
                       .arg(root, QString::fromLatin1(kW), content)
                       .toUtf8()});
    }
    return entries;
}

QByteArray MakeDocx(const QString& body, const std::map<std::string, QString>& parts) {
    return MakeZip(DocxEntries(body, parts));
}

// count and uniqueCount both take the item count, since %1 appears twice. Items are inserted as
// raw XML, so their text must already be escaped, as SharedStringItem does.
QByteArray SharedStringsXml(const QStringList& items) {
    QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas."
                       "openxmlformats.org/spreadsheetml/2006/main\" count=\"%1\" uniqueCount=\"%1\">")
            .arg(items.size());
    for (const QString& item : items)
        xml += QStringLiteral("<si>") + item + QStringLiteral("</si>");
    return (xml + QStringLiteral("</sst>")).toUtf8();
}

QByteArray SheetXml(const QStringList& rowsXml) {
    QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas."
                       "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    // Rows are numbered from 1 in list order, so rowsXml[0] becomes <row r="1">. An empty list
    // gives an empty sheetData.
    for (int r = 0; r < rowsXml.size(); ++r)
        xml += QStringLiteral("<row r=\"%1\">%2</row>").arg(r + 1).arg(rowsXml.at(r));
    return (xml + QStringLiteral("</sheetData></worksheet>")).toUtf8();
}

std::vector<FixtureEntry> XlsxEntries(const QStringList* sharedItems,
                                      const std::map<int, QStringList>& sheets) {
    std::vector<FixtureEntry> entries;
    entries.push_back({"[Content_Types].xml", QByteArrayLiteral("<?xml version=\"1.0\"?><Types/>")});
    entries.push_back({"xl/workbook.xml", QByteArrayLiteral("<?xml version=\"1.0\"?><workbook/>")});
    entries.push_back({"xl/styles.xml", QByteArrayLiteral("<?xml version=\"1.0\"?><styleSheet/>")});
    // A null pointer leaves the shared-string part out, while an empty list still writes one with
    // count 0.
    if (sharedItems)
        entries.push_back({"xl/sharedStrings.xml", SharedStringsXml(*sharedItems)});
    // Each key n names xl/worksheets/sheet<n>.xml, so {{2, rows}} writes only sheet2.xml. Nothing
    // in the workbook refers to the sheets.
    for (const auto& [n, rows] : sheets)
        entries.push_back({"xl/worksheets/sheet" + std::to_string(n) + ".xml", SheetXml(rows)});
    return entries;
}

QByteArray MakeXlsx(const QStringList* sharedItems, const std::map<int, QStringList>& sheets) {
    return MakeZip(XlsxEntries(sharedItems, sheets));
}

QStringList ParagraphTexts(const QByteArray& partXml) {
    pugi::xml_document doc;
    // parse_ws_pcdata keeps text nodes made only of whitespace, so a w:t holding a single space is
    // not lost.
    EXPECT_TRUE(doc.load_buffer(partXml.constData(), size_t(partXml.size()),
                                pugi::parse_default | pugi::parse_ws_pcdata));
    QStringList out;
    // Text of each paragraph in document order, not of paragraphs nested in it.
    std::function<void(pugi::xml_node, QString&)> walk = [&](pugi::xml_node node, QString& text) {
        for (pugi::xml_node c : node.children()) {
            const std::string name = c.name();
            if (name == "w:p") {
                // The slot is reserved before descending, so an outer paragraph is listed ahead of
                // the paragraphs nested in it, and it is filled once its own text is complete.
                // Example: an outer paragraph with w:t texts A and C around a nested one with B
                // gives "AC", then "B".
                const qsizetype slot = out.size();
                out.append(QString());
                QString own;
                walk(c, own);
                out[slot] = own;
            } else if (name == "w:br") {
                text += QLatin1Char('\n');
            } else if (name == "w:tab") {
                text += QLatin1Char('\t');
            } else if (name == "w:t") {
                text += QString::fromUtf8(c.text().get());
            } else {
                // Any other element, such as a run or hyperlink, is searched with the same
                // accumulator, so its text joins the enclosing paragraph.
                walk(c, text);
            }
        }
    };
    // Text outside every paragraph collects here and is dropped.
    QString outside;
    walk(doc, outside);
    return out;
}

QStringList SharedStringTexts(const QByteArray& xml) {
    pugi::xml_document doc;
    EXPECT_TRUE(
        doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_ws_pcdata));
    QStringList out;
    // Only the direct t children and the first t of each r child count; other children of si are
    // skipped. An si with neither gives an empty string.
    for (pugi::xml_node si : doc.document_element().children("si")) {
        QString text;
        for (pugi::xml_node c : si.children()) {
            if (std::string(c.name()) == "t")
                text += QString::fromUtf8(c.text().get());
            else if (std::string(c.name()) == "r")
                text += QString::fromUtf8(c.child("t").text().get());
        }
        out.append(text);
    }
    return out;
}

namespace {
// type is the last segment of the relationship type URI, for example "header".
QString relItem(const QString& id, const char* type, const QString& target) {
    return QStringLiteral("<Relationship Id=\"%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                          "2006/relationships/%2\" Target=\"%3\"/>")
        .arg(id, QString::fromLatin1(type), target);
}
QByteArray relsXml(const QString& items) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
            items + QStringLiteral("</Relationships>"))
        .toUtf8();
}
QByteArray typesXml(const QStringList& overrides) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                 "<Default Extension=\"rels\" ContentType=\"application/"
                                 "vnd.openxmlformats-package.relationships+xml\"/>"
                                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    // overrides is a flat list of pairs, part name then content-type suffix, and an odd trailing
    // element is ignored. Example: "/word/document.xml" with "wordprocessingml.document.main"
    // gives application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml.
    for (int i = 0; i + 1 < overrides.size(); i += 2)
        xml += QStringLiteral("<Override PartName=\"%1\" ContentType=\"application/"
                              "vnd.openxmlformats-officedocument.%2+xml\"/>")
                   .arg(overrides[i], overrides[i + 1]);
    return (xml + QStringLiteral("</Types>")).toUtf8();
}
} // namespace

QByteArray OfficeDocx(const QString& body, const QString& header, const QString& sectPr) {
    const QString r = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    QString section = sectPr;
    // rIdH must match the Id of the header relationship written into word/_rels/document.xml.rels
    // below.
    if (!header.isEmpty())
        section.prepend(QStringLiteral("<w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"));
    const QByteArray document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                       "<w:document xmlns:w=\"%1\" xmlns:r=\"%2\"><w:body>%3<w:sectPr>%4</w:sectPr></w:body>"
                       "</w:document>")
            .arg(QString::fromLatin1(kW), r, body, section)
            .toUtf8();
    QStringList overrides{QStringLiteral("/word/document.xml"),
                          QStringLiteral("wordprocessingml.document.main")};
    std::vector<FixtureEntry> entries{
        {"_rels/.rels",
         relsXml(relItem(QStringLiteral("rId1"), "officeDocument", QStringLiteral("word/document.xml")))},
        {"word/document.xml", document}};
    if (!header.isEmpty()) {
        overrides << QStringLiteral("/word/header1.xml") << QStringLiteral("wordprocessingml.header");
        // Without a header, no document relationship part is written at all.
        entries.push_back({"word/_rels/document.xml.rels", relsXml(relItem(QStringLiteral("rIdH"), "header",
                                                                           QStringLiteral("header1.xml")))});
        entries.push_back(
            {"word/header1.xml",
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr xmlns:w=\"%1\">%2</w:hdr>")
                 .arg(QString::fromLatin1(kW), header)
                 .toUtf8()});
    }
    // The content types are placed first in the archive, but only now, because the header pair may
    // have been added to overrides.
    entries.insert(entries.begin(), {"[Content_Types].xml", typesXml(overrides)});
    return MakeZip(entries);
}

QByteArray OfficeXlsx(const QStringList& sharedItems, const QStringList& rowsXml,
                      const QByteArray& stylesXml) {
    const QString s = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    // Pairs for typesXml. The shared-string part is written even for an empty list.
    QStringList types = {
        QStringLiteral("/xl/workbook.xml"),          QStringLiteral("spreadsheetml.sheet.main"),
        QStringLiteral("/xl/worksheets/sheet1.xml"), QStringLiteral("spreadsheetml.worksheet"),
        QStringLiteral("/xl/sharedStrings.xml"),     QStringLiteral("spreadsheetml.sharedStrings")};
    QString workbookRels =
        relItem(QStringLiteral("rId1"), "worksheet", QStringLiteral("worksheets/sheet1.xml")) +
        relItem(QStringLiteral("rId2"), "sharedStrings", QStringLiteral("sharedStrings.xml"));
    // Styles are optional: the content type, the rId3 relationship and the part itself are added
    // together, so each refers to something present.
    if (!stylesXml.isEmpty()) {
        types << QStringLiteral("/xl/styles.xml") << QStringLiteral("spreadsheetml.styles");
        workbookRels += relItem(QStringLiteral("rId3"), "styles", QStringLiteral("styles.xml"));
    }
    // The sheet's r:id rId1 matches the worksheet relationship in workbookRels; the workbook holds
    // exactly one sheet, named "S".
    std::vector<FixtureEntry> entries = {
        {"[Content_Types].xml", typesXml(types)},
        {"_rels/.rels",
         relsXml(relItem(QStringLiteral("rId1"), "officeDocument", QStringLiteral("xl/workbook.xml")))},
        {"xl/workbook.xml",
         QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"%1\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><extLst/></workbook>")
             .arg(s)
             .toUtf8()},
        {"xl/_rels/workbook.xml.rels", relsXml(workbookRels)},
        {"xl/sharedStrings.xml", SharedStringsXml(sharedItems)},
        {"xl/worksheets/sheet1.xml", SheetXml(rowsXml)}};
    if (!stylesXml.isEmpty())
        entries.push_back({"xl/styles.xml", stylesXml});
    return MakeZip(entries);
}

QByteArray MakeImage(int width, int height, int dpi, const char* format) {
    QImage image(width, height, QImage::Format_ARGB32);
    // The picture is opaque red everywhere, then the columns x < width/2 are made fully
    // transparent; for width 5 that is columns 0 and 1.
    image.fill(QColor(200, 30, 30, 255));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width / 2; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 0, 0));
    }
    if (dpi > 0) {
        // Dots per meter are dpi divided by 0.0254 meters per inch: 96 dpi gives qRound(3779.53) =
        // 3780.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A format that QImage cannot write records a failure naming the format, and the bytes are
    // returned as written.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QByteArray MakePng(int width, int height, int dpi) {
    QByteArray bytes = MakeImage(width, height, dpi, "PNG");
    // The resolution chunk is always written: without a dpi it goes.
    const qsizetype phys = bytes.indexOf("pHYs");
    // The chunk runs from its 4-byte length just before the "pHYs" type, through the 9 data bytes,
    // to a 4-byte CRC: 21 bytes in all. phys > 4 requires a found name with room for the length
    // field before it.
    if (dpi <= 0 && phys > 4)
        bytes.remove(phys - 4, 4 + 4 + 9 + 4);
    return bytes;
}

// Escapes the same way as escape(), & first, and wraps the result as the t element of one si for
// SharedStringsXml. Example: "A&B" gives <t>A&amp;B</t>.
QString SharedStringItem(QString text) {
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return QStringLiteral("<t>") + text + QStringLiteral("</t>");
}

// The box content appears twice, once in mc:Choice as a wps drawing and once in mc:Fallback as a
// VML textbox, so ParagraphTexts lists each boxed paragraph twice. The multi-argument arg fills
// both %1 at once. The anchor run follows the box run only when anchorText is not empty.
QString TextBoxParagraph(const QString& paragraphs, const QString& anchorText) {
    const QString box = QStringLiteral("<w:txbxContent>") + paragraphs + QStringLiteral("</w:txbxContent>");
    return QStringLiteral(
               "<w:p><w:r><mc:AlternateContent "
               "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
               "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
               "xmlns:v=\"urn:schemas-microsoft-com:vml\"><mc:Choice Requires=\"wps\"><w:drawing><wps:wsp>"
               "<wps:txbx>%1</wps:txbx></wps:wsp></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape>"
               "<v:textbox>%1</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>%2</"
               "w:p>")
        .arg(box, anchorText.isEmpty() ? QString() : RunXml(anchorText));
}
