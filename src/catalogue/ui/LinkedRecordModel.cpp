/*
 * Holds the record picker's rows as text. setFields fixes the columns and empties the rows,
 * setRows builds each row from an id and its values, and sort reorders the rows in place. Four
 * fixed columns come first, so field k sits at column FirstFieldColumn + k; headerData and
 * fieldValues both count from there.
 */
#include "catalogue/ui/LinkedRecordModel.h"

#include "common/Namespaces.h"
#include "convert/TextHelpers.h"

namespace tess::catalogue::ui {

void LinkedRecordModel::setFields(const QStringList& fieldNames, const QList<bool>& numeric) {
    beginResetModel();
    m_fieldNames = fieldNames;
    m_numeric = numeric;
    // Rows built for the old fields would no longer line up with the new headers, so they are
    // dropped.
    m_rows.clear();
    endResetModel();
}

void LinkedRecordModel::setRows(const QList<qint64>& ids, const QList<QStringList>& values) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Row i starts with its id, the number i + 1 and two empty cells; with ids {7, 9} and
        // three fields, each row ends up seven cells long.
        QStringList row{QString::number(ids[i]), QString::number(i + 1), QString(), QString()};
        // A missing values entry adds nothing, and the loop below fills the field cells with empty
        // text.
        row += values.value(i);
        while (row.size() < columnCount())
            row.append(QString());
        m_rows.append(row);
    }
    endResetModel();
}

int LinkedRecordModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LinkedRecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FirstFieldColumn + int(m_fieldNames.size());
}

QVariant LinkedRecordModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows[index.row()].value(index.column());
    return {};
}

QVariant LinkedRecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColID:
        return QStringLiteral("ID");
    case ColNo:
        return QStringLiteral(u"序号");
    case ColCheck:
        return QStringLiteral(u"选中");
    case ColDate:
        return QStringLiteral(u"登记日");
    default:
        return m_fieldNames.value(section - FirstFieldColumn);
    }
}

void LinkedRecordModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount())
        return;
    // ID and 序号 sort as integers and field columns flagged numeric as floats; 选中, 登记日 and fields
    // without a numeric flag sort as text.
    int kind = SortKindText;
    if (column == ColNo || column == ColID)
        kind = SortKindInt;
    else if (column >= FirstFieldColumn && m_numeric.value(column - FirstFieldColumn))
        kind = SortKindFloat;
    emit layoutAboutToBeChanged();
    // ColNo is handed on as the column that the header says is numbered again after sorting.
    SortGrid(m_rows, column, kind, order == Qt::DescendingOrder ? 1 : 0, ColNo);
    emit layoutChanged();
}

QStringList LinkedRecordModel::fieldValues(int row) const {
    return m_rows.value(row).mid(FirstFieldColumn);
}

} // namespace tess::catalogue::ui
