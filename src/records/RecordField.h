#pragma once

#include "convert/RegistryChecks.h"
#include "storage/RowTypes.h"

#include <QString>

// One field row of a record being edited: the field definition it comes from and the current
// value text. All values are text, as stored.
struct RecordField {
    QString PropertyName;
    FieldType PropertyType = kTypeText;
    QString TypeName; // FieldTypeName of the type
    QString Value;
    QString FieldDesp;
    QString DataFieldA; // TContractMain column of the value
    QString FormatStr;
    QString DefaultValue;
    QString DefaultSelect;
    int HisSelect = 0;
    int NoNull = 0;
    QString CalcStr;
    RegistryCheck CheckKind = kCheckNone; // check of the value; none for fields other than text
};
