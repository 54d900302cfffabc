#pragma once

#include "common/Namespaces.h"
#include "produce/ProductionEngine.h"

#include <QAbstractTableModel>

namespace tess::produce::ui {

// The records of a production run as the production window lists them: hidden ID, "序号",
// hidden "选中", then one column per field. Number columns show their decimals and separators;
// the stored text, which the documents receive, is not changed.
class ProductRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kFirstFieldCol = 3;

    explicit ProductRecordModel(QObject* parent = nullptr);

    void setRecords(const QList<FieldDefinition>& fields, const QList<ProductionRecord>& records);
    const QList<ProductionRecord>& records() const { return m_records; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<FieldDefinition> m_fields;
    QList<ProductionRecord> m_records;
};

} // namespace tess::produce::ui
