#pragma once

#include <QString>

// One field row of a record being edited: the field definition it comes from and the current
// value text. All values are text, as stored.
struct RecordField {
    QString PropertyName;
    int PropertyType = 0; // 0 text, 1 number, 2 date, 3 long text, 4 picture
    QString TypeName;     // "文本", "数值", "日期", "长文本", "图片"
    QString Value;
    QString FieldDesp;
    QString DataFieldA; // TContractMain column of the value
    QString FormatStr;
    QString DefaultValue;
    QString DefaultSelect;
    int HisSelect = 0;
    int NoNull = 0;
    QString CalcStr;
};
