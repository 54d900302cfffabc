#pragma once

#include <QString>
#include <QStringList>

// Field types of a field definition.
enum FieldType : int { kTypeText = 0, kTypeNumber = 1, kTypeDate = 2, kTypeLongText = 3, kTypePicture = 4 };

// One field definition of a category (a row of TDataPara).
struct FieldDefinition {
    qint64 ID = -1; // below 1 for a field not stored yet
    QString MainTypeCode;
    int SortIdx = 0;
    QString PropertyName;
    int PropertyType = kTypeText;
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
};

// "文本", "数值", "日期", "长文本", "图片" by type code; empty for an unknown code.
QString PropertyTypeName(int type);
const QStringList& PropertyTypeNames();
