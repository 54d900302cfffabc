#pragma once

#include "convert/RegistryChecks.h"
#include "storage/RowTypes.h"

#include <QString>

// One field definition of a category (a row of TDataPara).
struct FieldDefinition {
    qint64 ID = -1; // below 1 for a field not stored yet
    QString MainTypeCode;
    int SortIdx = 0;
    QString PropertyName;
    FieldType PropertyType = kTypeText;
    QString FormatStr;
    int NoNull = 0;
    QString DefaultValue;
    QString DefaultSelect;
    int HisSelect = 0;
    QString CalcStr;
    QString FieldDesp;
    int IsSortField = 0;
    int InsertToYM = 0;
    QString DataFieldA;
    QString Unit;
    int ColWidth = 0;
    RegistryCheck CheckKind = kCheckNone; // check of a text field's values
};
