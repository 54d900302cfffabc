#pragma once

#include "common/Namespaces.h"
#include "records/RecordCommands.h"
#include "storage/RowTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tess::storage {
struct FieldDefinition;
} // namespace tess::storage

namespace tess::records::ui {

// One field column of the record list.
struct RecordListColumn {
    QString Header;     // the field name
    QString DataFieldA; // the record column holding its value
    FieldType PropertyType = kTypeText;
    int Width = 100;
    int SortKind = 0; // 0 text, 2 number
    int Decimals = 0; // shown decimals of a number column
    bool Thousands = false;
};

// What the record list derives from the field definitions of a category: its field columns,
// the order-by list, the column list of the query and the import description.
struct RecordListLayout {
    QList<RecordListColumn> Columns;
    QString SortField;             // "Data3 Asc,Data1 Desc"; empty when no field sorts
    QList<RecordSortKey> SortKeys; // the same fields with their types, as the query orders by them
    QString ActDataFields;         // "Data1,Data2,…" in field order
    QStringList FieldList;         // the same columns as a list
    QStringList ListForExcelIn;

    static RecordListLayout Build(const QList<FieldDefinition>& fields);

    // What the list reads of a category. filterField/filterText add a "contains" condition on
    // one field (ignored while the text is blank or the index is out of range); souFilter is
    // extra condition text made by the program.
    RecordListQuery Query(const QString& typeCode, const QString& souFilter, int filterField,
                          const QString& filterText) const;
};

// The shown order of columns whose headers (in model order) are `headers`, given the headers in
// the order the clerk left them: the saved ones first in their saved order, then every other
// column in model order. Names no longer present are skipped; a name saved twice counts once
// per column of that name. Returns model column numbers in shown order.
QList<int> ArrangedColumns(const QStringList& headers, const QStringList& saved);

} // namespace tess::records::ui
