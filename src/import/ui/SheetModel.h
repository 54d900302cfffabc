#pragma once

#include "common/Namespaces.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace tess::importing::ui {

// The first data rows of a worksheet (row 2 on) for the import window's sheet grid: a preview,
// so the window stays small however many rows the sheet holds. Columns after the last headed
// one are left out, as they are never imported.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetModel(QObject* parent = nullptr);

    // Shows rows (each the texts of a row's columns from column 1) under headers.
    void setRows(QList<QStringList> rows, const QStringList& headers);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<QStringList> m_rows;
    QStringList m_headers; // one per shown column, cleaned
};

} // namespace tess::importing::ui
