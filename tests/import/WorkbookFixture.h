#pragma once

// Workbooks built in code for the reader and import tests, and the cells of a sheet read back.

#include "common/Namespaces.h"
#include "import/TXLSXReader.h"
#include "support/PackageFixture.h"

#include <QString>
#include <QStringList>

#include <map>
#include <utility>

using namespace tess::all;

inline QByteArray XmlBytes(const QString& body) {
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body).toUtf8();
}

// A workbook whose sheets are listed by name, each pointing at its part through relationships,
// as spreadsheet programs write it.
struct Workbook {
    QStringList shared;     // raw <si> contents
    bool withShared = true; // false: no shared-string part at all
    QString styles;         // raw styleSheet content
    QString workbookPr;     // raw attributes of workbookPr ("date1904=\"1\"")
    struct Sheet {
        QString name;
        QString part; // relative to xl/
        QString rows; // raw sheetData content
    };
    QList<Sheet> sheets;
    std::vector<FixtureEntry> extra;

    static constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    static constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

    std::vector<FixtureEntry> entries() const {
        QString list, rels;
        for (int i = 0; i < sheets.size(); ++i) {
            list += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%3\"/>")
                        .arg(sheets[i].name.toHtmlEscaped())
                        .arg(i + 1)
                        .arg(i + 10);
            rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2/worksheet\" Target=\"%3\"/>")
                        .arg(i + 10)
                        .arg(QString::fromLatin1(kRel), sheets[i].part);
        }
        std::vector<FixtureEntry> out{
            {"[Content_Types].xml", XmlBytes(QStringLiteral("<Types/>"))},
            {"xl/workbook.xml",
             XmlBytes(
                 QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><workbookPr %3/><sheets>%4</sheets>"
                                "</workbook>")
                     .arg(QString::fromLatin1(kMain), QString::fromLatin1(kRel), workbookPr, list))},
            {"xl/_rels/workbook.xml.rels",
             XmlBytes(
                 QStringLiteral("<Relationships>%1<Relationship Id=\"rS\" Type=\"%2/sharedStrings\" "
                                "Target=\"sharedStrings.xml\"/><Relationship Id=\"rT\" Type=\"%2/styles\" "
                                "Target=\"styles.xml\"/></Relationships>")
                     .arg(rels, QString::fromLatin1(kRel)))},
            {"xl/styles.xml", XmlBytes(QStringLiteral("<styleSheet xmlns=\"%1\">%2</styleSheet>")
                                           .arg(QString::fromLatin1(kMain), styles))},
        };
        if (withShared) {
            QString si;
            for (const QString& item : shared)
                si += QStringLiteral("<si>") + item + QStringLiteral("</si>");
            out.push_back(
                {"xl/sharedStrings.xml",
                 XmlBytes(QStringLiteral("<sst xmlns=\"%1\">%2</sst>").arg(QString::fromLatin1(kMain), si))});
        }
        for (const Sheet& s : sheets)
            out.push_back(
                {(QStringLiteral("xl/") + s.part).toStdString(),
                 XmlBytes(QStringLiteral("<worksheet xmlns=\"%1\"><sheetData>%2</sheetData></worksheet>")
                              .arg(QString::fromLatin1(kMain), s.rows))});
        out.insert(out.end(), extra.begin(), extra.end());
        return out;
    }
    QByteArray bytes() const { return MakeZip(entries()); }

    // One sheet of rows given as texts (shared strings) from column A on; empty texts are left out.
    static Workbook OfTexts(const QList<QStringList>& rows) {
        Workbook wb;
        QString xml;
        for (int r = 0; r < rows.size(); ++r) {
            xml += QStringLiteral("<row r=\"%1\">").arg(r + 1);
            for (int c = 0; c < rows[r].size(); ++c) {
                if (rows[r][c].isEmpty())
                    continue;
                xml += QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>")
                           .arg(QChar(u'A' + c))
                           .arg(r + 1)
                           .arg(wb.shared.size());
                wb.shared << QStringLiteral("<t>") + rows[r][c].toHtmlEscaped() + QStringLiteral("</t>");
            }
            xml += QStringLiteral("</row>");
        }
        wb.sheets = {{QStringLiteral("Sheet1"), QStringLiteral("worksheets/sheet1.xml"), xml}};
        return wb;
    }

    // Named sheets, each of rows given as texts (inline strings) from column A on; empty texts
    // are left out.
    static Workbook OfTextSheets(const QList<std::pair<QString, QList<QStringList>>>& sheets) {
        Workbook wb;
        for (int i = 0; i < sheets.size(); ++i) {
            QString xml;
            const QList<QStringList>& rows = sheets[i].second;
            for (int r = 0; r < rows.size(); ++r) {
                xml += QStringLiteral("<row r=\"%1\">").arg(r + 1);
                for (int c = 0; c < rows[r].size(); ++c)
                    if (!rows[r][c].isEmpty())
                        xml += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>")
                                   .arg(QChar(u'A' + c))
                                   .arg(r + 1)
                                   .arg(rows[r][c].toHtmlEscaped());
                xml += QStringLiteral("</row>");
            }
            wb.sheets.append({sheets[i].first, QStringLiteral("worksheets/sheet%1.xml").arg(i + 1), xml});
        }
        return wb;
    }
};

// The values of every cell of a sheet by (row, column).
inline std::map<std::pair<int, int>, CellValue> ReadCells(const TXLSXWorksheet& sheet) {
    std::map<std::pair<int, int>, CellValue> out;
    sheet.ReadRows([&](const SheetRow& row) {
        for (const SheetCell& cell : row.cells)
            out[{row.row, cell.col}] = sheet.Value(row, cell);
        return true;
    });
    return out;
}

// The value at (row, col); an empty value where the sheet holds none.
inline CellValue At(const std::map<std::pair<int, int>, CellValue>& cells, int row, int col) {
    const auto it = cells.find({row, col});
    return it == cells.end() ? CellValue() : it->second;
}
