#pragma once

#include "import/TXLSXWorksheet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class OoxmlPackage;
class QXmlStreamReader;

// Reads an XLSX workbook into memory for the Excel import: shared strings, the number formats
// of the styles, and every worksheet in workbook order as a sparse table of cell texts. Reads
// only. The package goes through the same limits as the document engines.
class TXLSXReader {
public:
    TXLSXReader();
    ~TXLSXReader();
    TXLSXReader(const TXLSXReader&) = delete;
    TXLSXReader& operator=(const TXLSXReader&) = delete;
    TXLSXReader(TXLSXReader&&) noexcept;
    TXLSXReader& operator=(TXLSXReader&&) noexcept;

    // Reads the workbook; false when it holds no worksheet. A file that is not a readable
    // workbook throws ImportError "读取XLSX文件失败: " + the cause.
    bool LoadFromFile(const QString& FileName);
    bool LoadFromBytes(const QByteArray& bytes);

    int GetSheetCount() const { return int(FWorkSheets.size()); }
    // 0-based; nullptr for an index out of range.
    const TXLSXWorksheet* GetSheet(int Index) const;

    // Text dumps of a sheet: one "[row,col]: value" line per position of the used rectangle
    // (DisplaySheetData), or the headed grid form (DisplaySheetDataGrid). Both are as large as
    // the rectangle, so they are for small sheets and diagnostics; the import reads cells directly.
    QString DisplaySheetData(int SheetIndex, QStringList& Memo) const;
    void DisplaySheetDataGrid(int SheetIndex, QStringList& Memo) const;

    // A number format code that shows a date or time.
    static bool IsDateFormat(const QString& code);
    // "A" -> 1, "Z" -> 26, "AA" -> 27; the leading letters of a reference such as "AB12"; 0 without.
    static int ColumnNumber(QStringView reference);
    // Undoes the "_xHHHH_" escapes OOXML uses for characters XML cannot carry ("_x000D_" is CR;
    // "_x005F_" stands for the "_" of a literal "_x…_" text).
    static QString DecodeCellText(const QString& s);
    // A spreadsheet date-time serial (days since 30 December 1899) as "yyyy-MM-dd", followed by
    // " HH:mm:ss" when it has a time of day. Empty for a serial outside the years 1900–9999.
    static QString SerialToDateText(double serial);

private:
    bool loadPackage(const std::function<std::shared_ptr<const OoxmlPackage>()>& open);
    void load(const OoxmlPackage& package);
    void readSharedStrings(const QByteArray& xml);
    void readStyles(const QByteArray& xml);
    // False when the part is not a worksheet (a chart sheet).
    bool readSheet(const QByteArray& xml, const char* partName, TXLSXWorksheet& sheet);
    bool isDateStyle(int styleIndex) const;
    // The text of the string item the reader stands on (si or is), read to its end.
    static QString readRichText(QXmlStreamReader& x);

    std::vector<std::unique_ptr<TXLSXWorksheet>> FWorkSheets;
    QStringList FSharedStrings;
    std::map<int, QString> FNumFmts; // custom number formats: id -> code
    std::vector<int> FCellXfs;       // cell format index -> number format id
};
