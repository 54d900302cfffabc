/*
 * Serves a flat table of preview rows to a view: setRows swaps rows and headers inside one model
 * reset, the column count follows the headers, and rows shorter than that show empty cells.
 */
#include "import/ui/SheetModel.h"
#include "common/Namespaces.h"

namespace tess::importing::ui {

SheetModel::SheetModel(QObject* parent) : QAbstractTableModel(parent) {}

void SheetModel::setRows(QList<QStringList> rows, const QStringList& headers) {
    beginResetModel();
    m_rows = std::move(rows);
    m_headers = headers;
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    // QStringList::value gives an empty string for a column past the row's end, so short rows need
    // no padding.
    return m_rows[index.row()].value(index.column());
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < m_headers.size() ? QVariant(m_headers.at(section)) : QVariant();
}

} // namespace tess::importing::ui
