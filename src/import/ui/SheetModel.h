#pragma once

#include <QAbstractTableModel>

class TXLSXWorksheet;

// The data rows of a worksheet (row 2 on) for the import window's sheet grid, read straight
// from the sparse sheet: memory does not grow with the rows shown. Columns after the last
// headed one are left out, as they are never imported.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetModel(QObject* parent = nullptr);

    // Shows sheet (nullptr: nothing); the sheet must outlive the model or the next call.
    void setSheet(const TXLSXWorksheet* sheet, const QStringList& headers);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TXLSXWorksheet* m_sheet = nullptr;
    QStringList m_headers; // one per shown column, cleaned
};
