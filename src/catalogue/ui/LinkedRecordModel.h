#pragma once

#include "common/Namespaces.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace tess::catalogue::ui {

// Rows of the record picker: hidden ID, "序号", "选中" (hidden), "登记日" (left empty), then one
// column per field of the linked category. Rows are read in one query and sorted here.
class LinkedRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColID, ColNo, ColCheck, ColDate, FirstFieldColumn };

    explicit LinkedRecordModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // fieldNames: headers of the field columns; numeric: which of them hold numbers.
    void setFields(const QStringList& fieldNames, const QList<bool>& numeric);
    void setRows(const QList<qint64>& ids, const QList<QStringList>& values);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorts by a column and numbers the rows 1, 2, 3, … again.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const QStringList& fieldNames() const { return m_fieldNames; }
    // Field values of a row, one per field column.
    QStringList fieldValues(int row) const;

private:
    QStringList m_fieldNames;
    QList<bool> m_numeric;
    QList<QStringList> m_rows; // every column as text, as shown
};

} // namespace tess::catalogue::ui
