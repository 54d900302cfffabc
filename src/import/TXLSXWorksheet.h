#pragma once

#include "common/Namespaces.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tess::importing {

class TXLSXReader;

// One cell of a row as read from the sheet, before it is given its shown text: what the file
// says and where its bytes are in the row's text buffer. Valid during the row callback only.
struct SheetCell {
    enum class Type : quint8 {
        Number,       // no t, or t="n"
        SharedString, // t="s": raw holds the index
        Text,         // t="inlineStr" or t="str": raw holds the decoded text
        Boolean,      // t="b"
        Error,        // t="e"
        IsoDate,      // t="d": raw holds an ISO 8601 date-time
    };
    int col = 0; // 1-based
    Type type = Type::Number;
    int style = -1; // cell format index, -1 when none
    quint32 offset = 0;
    quint32 length = 0;
};

// One row of a sheet: its number and the cells that hold a value, in file order.
struct SheetRow {
    int row = 0; // 1-based
    std::vector<SheetCell> cells;
    std::string bytes; // the raw texts of the cells, back to back

    std::string_view raw(const SheetCell& cell) const {
        return std::string_view(bytes).substr(cell.offset, cell.length);
    }
};

// A cell's value as a spreadsheet program shows it and as the value behind it.
struct CellValue {
    enum class Kind : quint8 { Empty, Number, Text, Boolean, Error, Date };
    Kind kind = Kind::Empty;
    QString shown;     // as the cell's number format shows it ("2024/5/6", "12.5%", "1,200.00", "TRUE")
    QString plain;     // without the format: a number at 15 digits ("1200"), the text, "1"/"0", "#N/A"
    double number = 0; // Number: the value as written; Boolean: 1 or 0
    // Number and Date: days since 30 December 1899 (whatever the workbook's date system), the
    // fraction being the time of day.
    double serial = 0;
    bool hasSerial = false;
    bool dateStyled = false; // the number format shows a date or time of day

    bool isEmpty() const { return kind == Kind::Empty; }
    // The calendar day of a Number or Date within the years 1900-9999.
    std::optional<QDate> date() const;
};

// A worksheet of a workbook: its name and place, read as a stream of rows on request. The
// reader that made it must outlive it. The used range comes from the sheet's own declaration
// and is known once rows were read (0 until then, or when the sheet declares none).
class TXLSXWorksheet {
public:
    QString FName;           // the sheet's name in the workbook ("客户表"), "Sheet<n>" when it has none
    int FSheetId = 0;        // position in the workbook, from 1
    mutable int FMaxRow = 0; // declared last row, 0 when unknown
    mutable int FMaxCol = 0; // declared last column, 0 when unknown

    // Reads the rows in file order, one at a time, without keeping them: onRow gets each row
    // that holds a cell and returns false to stop. progress (optional) gets the thousandths of
    // the sheet read. Throws ImportError for a damaged sheet.
    using RowHandler = std::function<bool(const SheetRow&)>;
    void ReadRows(const RowHandler& onRow) const;
    // The value of a cell of a row being read.
    CellValue Value(const SheetRow& row, const SheetCell& cell) const;
    // The text of a cell as shown (Value(...).shown).
    QString CellText(const SheetRow& row, const SheetCell& cell) const;
    // The shown texts of the first row numbered 1 (the headers), by column from 1; empty when the
    // sheet has no row 1.
    std::vector<QString> FirstRowTexts() const;
    // Thousandths of the sheet read by the ReadRows under way.
    int ReadPermille() const;

private:
    friend class TXLSXReader;
    TXLSXReader* m_reader = nullptr;
    QString m_part; // name of the worksheet part
};

} // namespace tess::importing
