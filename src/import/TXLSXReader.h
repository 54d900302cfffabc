#pragma once

#include "common/Namespaces.h"
#include "import/TXLSXWorksheet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace tess::importing {

// Reads an XLSX workbook for the Excel import. Opening reads the list of sheets, the number
// formats of the styles and the shared strings (kept flat, as UTF-8 back to back); a sheet's
// cells are read only when asked for, as a stream of rows, so memory does not grow with the
// rows of a sheet and other sheets are never parsed. Every value comes out as the cell's number
// format shows it in a Chinese spreadsheet program, in the workbook's date system. Reads only.
//
//   TXLSXReader reader;
//   if (reader.LoadFromFile(path))
//       reader.GetSheet(0)->ReadRows([&](const SheetRow& row) { …; return true; });
class TXLSXReader {
public:
    TXLSXReader();
    ~TXLSXReader();
    TXLSXReader(const TXLSXReader&) = delete;
    TXLSXReader& operator=(const TXLSXReader&) = delete;

    // Opens the workbook; false when it holds no worksheet. A file that is not a readable
    // workbook throws ImportError: "读取XLSX文件失败: " + the cause, or for an encrypted
    // workbook and an old binary one a message that says so ("文件已加密…", "不是XLSX格式…").
    bool LoadFromFile(const QString& FileName);
    // The same from bytes in memory (tests, fuzzing).
    bool LoadFromBytes(const QByteArray& bytes);

    int GetSheetCount() const;
    // 0-based; nullptr for an index out of range.
    const TXLSXWorksheet* GetSheet(int Index) const;
    // The workbook counts days from 1 January 1904.
    bool Date1904() const;

    // Text dumps of a sheet: one "[row,col]: value" line per position of the used rectangle
    // (DisplaySheetData), or the headed grid form (DisplaySheetDataGrid). Both are as large as
    // the rectangle, so they are for small sheets and diagnostics; the import reads rows.
    QString DisplaySheetData(int SheetIndex, QStringList& Memo) const;
    void DisplaySheetDataGrid(int SheetIndex, QStringList& Memo) const;

    // Bytes of shared strings a reader keeps in memory (24 MB); the rest goes to an unnamed
    // temporary file. For tests; applies to readers opened afterwards.
    static void SetSharedStringMemory(qint64 bytes);

    // A number format code that shows a date or a time of day (not a duration such as "[h]:mm").
    static bool IsDateFormat(const QString& code);
    // "A" -> 1, "Z" -> 26, "AA" -> 27; the leading letters of a reference such as "AB12"; 0 without.
    static int ColumnNumber(QStringView reference);
    // Undoes the "_xHHHH_" escapes OOXML uses for characters XML cannot carry.
    static QString DecodeCellText(const QString& s);
    // A spreadsheet date-time serial (days since 30 December 1899) as "yyyy-MM-dd", followed by
    // " HH:mm:ss" when it has a time of day. Empty for a serial outside the years 1900–9999.
    static QString SerialToDateText(double serial);

    struct Impl;

private:
    friend class TXLSXWorksheet;
    bool open(const QString& fileName, const QByteArray* bytes);
    void readRows(const TXLSXWorksheet& sheet, const TXLSXWorksheet::RowHandler& onRow);
    CellValue value(const SheetRow& row, const SheetCell& cell) const;

    std::unique_ptr<Impl> d;
};

} // namespace tess::importing
