// Build tool: writes the installation's initial DB/ directory from schema.sql —
// ZYDB.db with the program's tables, and the empty base documents Empty.docx and Empty.xlsx.
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <utility>
#include <vector>
#include <zip.h>

using namespace tess::all;

namespace {

using Entry = std::pair<const char*, QByteArray>;

// Content types for the minimal docx package: the defaults for .rels and .xml, plus overrides
// naming the document and styles parts.
const char kDocxTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>)";
// Package-level relationship that points the reader at word/document.xml as the main part.
const char kDocxRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
// Relationship from the document part to styles.xml. The target is relative to the word/ folder.
const char kDocxDocRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
// The document body holds one empty paragraph and a section with page size and margins, so the
// file opens as a blank page.
const char kDocxDocument[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body><w:p/><w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="851" w:footer="992" w:gutter="0"/></w:sectPr></w:body></w:document>)";
// Document defaults for fonts, size and language, and a default paragraph style named Normal.
const char kDocxStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:eastAsia="SimSun" w:hAnsi="Times New Roman"/><w:sz w:val="24"/><w:lang w:val="en-US" w:eastAsia="zh-CN"/></w:rPr></w:rPrDefault></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>)";

// Content types for the minimal xlsx package: workbook, one worksheet and a stylesheet.
const char kXlsxTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>)";
// Package-level relationship pointing at xl/workbook.xml as the main part.
const char kXlsxRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// The workbook lists a single sheet whose r:id must match rId1 in the workbook relationships
// below.
const char kXlsxWorkbook[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// Gives rId1 to the worksheet and rId2 to the styles, relative to the xl/ folder.
const char kXlsxWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
// An empty sheet: sheetData has no rows and the dimension covers one cell.
const char kXlsxSheet[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><dimension ref="A1"/><sheetData/></worksheet>)";
// The smallest stylesheet with one font, two fills, one border and one cell format. Each count
// attribute equals the number of child elements written.
const char kXlsxStyles[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)";

// Writes each entry under its given name into a new archive at path. Returns false on the first
// entry that cannot be added, after discarding the archive, or when zip_close fails.
bool writeZip(const QString& path, const std::vector<Entry>& entries) {
    QFile::remove(path);
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip)
        return false;
    for (const auto& [name, data] : entries) {
        // A freep of 0 means libzip neither copies nor frees the bytes. The QByteArrays in entries
        // must therefore live until zip_close, which they do because the vector outlives this
        // call.
        zip_source_t* src =
            zip_source_buffer(zip, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        if (!src || zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            // zip_discard closes the handle without writing, so a failed add leaves no archive at
            // path, since the file was removed above.
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 is used only for wrong usage, and 1 for every other failure.
    if (argc != 3) {
        std::fprintf(stderr, "usage: tess_initdb SCHEMA.sql OUTPUT_DB_DIR\n");
        return 2;
    }
    QFile schemaFile(QString::fromLocal8Bit(argv[1]));
    if (!schemaFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // The schema is read as UTF-8, while both paths come from the local 8-bit encoding of argv.
    const QString schema = QString::fromUtf8(schemaFile.readAll());
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    // The output directory is created first because Database::createFile writes its file inside
    // it.
    QDir().mkpath(outDir);
    try {
        Database::createFile(DataFiles::Database(outDir), schema);
        // Constructing the TDM opens the new file, requires TPara and runs UpgradeStore, which
        // adds CheckKind and the detail tables. Leaving the try scope destroys the TDM before the
        // archives are written.
        TDM upgraded(outDir + u'/'); // the tables later versions added
    } catch (const DbError& e) {
        std::fprintf(stderr, "schema failed: %s\n", e.what());
        return 1;
    }
    const bool docx =
        writeZip(outDir + QStringLiteral("/Empty.docx"), {{"[Content_Types].xml", kDocxTypes},
                                                          {"_rels/.rels", kDocxRels},
                                                          {"word/document.xml", kDocxDocument},
                                                          {"word/_rels/document.xml.rels", kDocxDocRels},
                                                          {"word/styles.xml", kDocxStyles}});
    // Both archives are attempted before the check, so one failing does not keep the other from
    // being written.
    const bool xlsx =
        writeZip(outDir + QStringLiteral("/Empty.xlsx"), {{"[Content_Types].xml", kXlsxTypes},
                                                          {"_rels/.rels", kXlsxRels},
                                                          {"xl/workbook.xml", kXlsxWorkbook},
                                                          {"xl/_rels/workbook.xml.rels", kXlsxWorkbookRels},
                                                          {"xl/worksheets/sheet1.xml", kXlsxSheet},
                                                          {"xl/styles.xml", kXlsxStyles}});
    if (!docx || !xlsx) {
        std::fprintf(stderr, "cannot write the empty documents\n");
        return 1;
    }
    return 0;
}
