#include "import/ui/SheetModel.h"

#include "import/TXLSXWorksheet.h"

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetModel::setSheet(const TXLSXWorksheet* sheet, const QStringList& headers) {
    beginResetModel();
    m_sheet = sheet;
    m_headers = headers;
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_sheet)
        return 0;
    return std::max(0, m_sheet->FMaxRow - 1);
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !m_sheet || !index.isValid())
        return {};
    return m_sheet->CellText(index.row() + 2, index.column() + 1);
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < m_headers.size() ? QVariant(m_headers.at(section)) : QVariant();
}
