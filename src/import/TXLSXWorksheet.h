#pragma once

#include <QString>
#include <QStringList>

#include <map>

// One cell of a worksheet as text. DataType is the SpreadsheetML type code as found ("s", "n",
// "b", "e", "str", "inlineStr"), "n" when the cell had none, and "d" for a recognised date.
struct TXLSXCellData {
    int Row = 0; // 1-based
    int Col = 0; // 1-based
    QString Value;
    QString DataType;
    bool IsEmpty = true; // Value is empty or the cell does not exist
};

// The cells of one worksheet, stored sparsely: memory follows the cells present in the file,
// never their coordinates, so a lone cell at XFD1048576 costs one entry.
class TXLSXWorksheet {
public:
    QString FName;    // the sheet's name in the workbook ("客户表"), "Sheet<n>" when it has none
    int FSheetId = 0; // position in the workbook, from 1
    int FMaxRow = 0;  // largest row number stored, 0 when empty
    int FMaxCol = 0;  // largest column number stored, 0 when empty

    // Stores or replaces a cell and raises the maxima.
    void AddCell(int Row, int Col, const QString& Value, const QString& DataType);
    // The stored cell, or an empty one (IsEmpty true) at that position.
    TXLSXCellData GetCell(int Row, int Col) const;
    // Just the text of a cell; empty for a missing one.
    QString CellText(int Row, int Col) const;
    // The row numbers that hold at least one cell, ascending.
    QList<int> StoredRows() const;
    // Number of cells stored.
    qsizetype CellCount() const { return m_cellCount; }

private:
    std::map<int, std::map<int, TXLSXCellData>> m_rows;
    qsizetype m_cellCount = 0;
};
