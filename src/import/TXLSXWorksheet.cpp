/*
 * Keeps cells in a two-level map, by row and then by column. AddCell stores or overwrites a cell
 * and widens FMaxRow and FMaxCol. GetCell and CellText look a position up, and StoredRows lists
 * every row that holds a cell.
 */
#include "import/TXLSXWorksheet.h"

void TXLSXWorksheet::AddCell(int Row, int Col, const QString& Value, const QString& DataType) {
    auto& row = m_rows[Row];
    // Writing to the same position again replaces the cell but leaves m_cellCount unchanged, so it
    // counts distinct positions.
    auto [it, added] = row.try_emplace(Col);
    if (added)
        ++m_cellCount;
    // The last field is true when Value is empty.
    it->second = TXLSXCellData{Row, Col, Value, DataType, Value.isEmpty()};
    FMaxRow = std::max(FMaxRow, Row);
    FMaxCol = std::max(FMaxCol, Col);
}

// A position that was never added gives an empty cell at that row and column with the flag set,
// rather than an error.
TXLSXCellData TXLSXWorksheet::GetCell(int Row, int Col) const {
    const auto row = m_rows.find(Row);
    if (row != m_rows.end()) {
        const auto cell = row->second.find(Col);
        if (cell != row->second.end())
            return cell->second;
    }
    return TXLSXCellData{Row, Col, QString(), QString(), true};
}

QString TXLSXWorksheet::CellText(int Row, int Col) const {
    const auto row = m_rows.find(Row);
    if (row == m_rows.end())
        return QString();
    const auto cell = row->second.find(Col);
    return cell == row->second.end() ? QString() : cell->second.Value;
}

QList<int> TXLSXWorksheet::StoredRows() const {
    QList<int> rows;
    rows.reserve(qsizetype(m_rows.size()));
    for (const auto& [number, cells] : m_rows)
        rows.append(number);
    return rows;
}
