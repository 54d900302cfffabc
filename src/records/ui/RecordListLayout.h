#pragma once

#include "storage/RowTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct FieldDefinition;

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
    QString SortField;     // "Data3 Asc,Data1 Desc"; empty when no field sorts
    QString ActDataFields; // "Data1,Data2,…" in field order
    QStringList FieldList; // the same columns as a list
    QStringList ListForExcelIn;

    static RecordListLayout Build(const QList<FieldDefinition>& fields);

    // The record query of a category. filterColumn/filterText add a "contains" condition on one
    // value column (the pattern is a bound value; "%" and "_" typed by the user keep their
    // pattern meaning); souFilter is extra condition text made by the program. params receives
    // the values to bind, in order.
    QString SelectSql(const QString& typeCode, const QString& souFilter, int filterField,
                      const QString& filterText, QVariantList& params) const;
};
