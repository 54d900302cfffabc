/*
 * Serves a production run's records to a Qt table view as one flat table. Columns 0 to 2 are
 * fixed: the record ID, a 1-based row number and a box mark. Each column from kFirstFieldCol on
 * maps by index to one field definition. setRecords replaces both lists inside a model reset, so
 * views drop indexes into the old lists. Number fields whose format asks for decimals or grouping
 * are reformatted for display only, and text that does not parse is shown as stored.
 */
#include "produce/ui/ProductRecordModel.h"

#include "common/Namespaces.h"
#include "convert/TextHelpers.h"

#include <QLocale>

namespace tess::produce::ui {

ProductRecordModel::ProductRecordModel(QObject* parent) : QAbstractTableModel(parent) {}

void ProductRecordModel::setRecords(const QList<FieldDefinition>& fields,
                                    const QList<ProductionRecord>& records) {
    beginResetModel();
    m_fields = fields;
    m_records = records;
    endResetModel();
}

int ProductRecordModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_records.size());
}

int ProductRecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFirstFieldCol + int(m_fields.size());
}

QVariant ProductRecordModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_records.size() || index.column() >= columnCount())
        return QVariant();
    const ProductionRecord& record = m_records[index.row()];
    // Negative for the three fixed columns; it is only used after the guard below or after the
    // switch has dealt with those columns.
    const int field = index.column() - kFirstFieldCol;
    if (role == Qt::TextAlignmentRole) {
        if (field >= 0 && m_fields[field].PropertyType == kTypeNumber)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return record.ID;
    case 1:
        // The shown number counts rows from 1 and is independent of the record's ID.
        return index.row() + 1;
    case 2:
        return QStringLiteral(u"□");
    default:
        break;
    }
    const QString text = record.Values.value(field);
    const FieldDefinition& f = m_fields[field];
    const int decimals = FormatDecimals(f.FormatStr);
    const bool thousands = FormatThousands(f.FormatStr);
    if (f.PropertyType == kTypeNumber && (decimals > 0 || thousands) && !text.isEmpty()) {
        bool ok = false;
        // Commas are stripped first, so stored text that is already grouped, such as "1,234.5",
        // still parses as 1234.5.
        const double v = QString(text).remove(u',').trimmed().toDouble(&ok);
        if (ok) {
            // The C locale keeps "." as the decimal point and "," as the group separator whatever
            // the system locale is. For example, 1234.5 with 2 decimals shows "1,234.50", or
            // "1234.50" when grouping is off.
            QLocale locale = QLocale::c();
            locale.setNumberOptions(thousands ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
            return locale.toString(v, 'f', decimals);
        }
    }
    return text;
}

QVariant ProductRecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return QStringLiteral(u"ID");
    case 1:
        return QStringLiteral(u"序号");
    case 2:
        return QStringLiteral(u"选中");
    default:
        break;
    }
    const int field = section - kFirstFieldCol;
    // A section past the last field gets an empty header instead of an out-of-range access.
    return field >= 0 && field < m_fields.size() ? m_fields[field].PropertyName : QString();
}

} // namespace tess::produce::ui
