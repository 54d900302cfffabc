#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::storage {

// Rows and coded columns that several subsystems share. Each coded column has one enum; the
// stored integer is the enum's value.

// TDataModel.DocType. Only 1 is a workbook: a row with any other value was created, and its
// file named, as a Word document.
enum DocumentType : int { kDocTypeDocx = 0, kDocTypeXlsx = 1 };

// TDataPara.PropertyType.
enum FieldType : int { kTypeText = 0, kTypeNumber = 1, kTypeDate = 2, kTypeLongText = 3, kTypePicture = 4 };

// TDataPara.IsSortField: whether the record list orders the records by the field, and which way.
enum FieldSortKind : int { kSortNone = 0, kSortAscending = 1, kSortDescending = 2 };

// TDataPara.CheckKind: which check a text field's values get; 0 none.
enum RegistryCheck : int {
    kCheckNone = 0,
    kCheckIdCard = 1,     // 身份证号, 15 or 18 characters
    kCheckCreditCode = 2, // 统一社会信用代码, 18 characters with a check character
    kCheckOrgCode = 3,    // 组织机构代码, 8 characters, "-", a check character
    kCheckBankCard = 4,   // 银行卡号, 12–19 digits, Luhn check digit
    kCheckMobile = 5,     // 手机号码, 11 digits of a mainland mobile number
    kCheckPhone = 6,      // 固定电话, area code and number, optional extension
    kCheckPostcode = 7,   // 邮政编码, 6 digits
    kCheckEmail = 8,      // 电子邮箱
};
inline constexpr int kRegistryCheckCount = 9;

// One base document of a category (a row of TDataModel); its file is ModelFiles/<ID>.docx|.xlsx.
struct BaseDocument {
    qint64 ID = -1; // -1 for a document not stored yet
    QString MainTypeCode;
    DocumentType DocType = kDocTypeDocx;
    QString DocTitle;
    int DefaultSelect = 0; // 0 preselected in a production run, 1 not
    int PrintCopys = 1;    // at least 1

    // "docx" or "xlsx", without the dot.
    QString Extension() const;
};

// The document type of a stored DocType value.
inline DocumentType DocumentTypeOf(qint64 stored) {
    return stored == kDocTypeXlsx ? kDocTypeXlsx : kDocTypeDocx;
}
// "DOCX" for Word documents, "XLSX" for workbooks.
QString DocTypeLabel(DocumentType docType);
// "docx" or "xlsx", without the dot.
QString DocTypeExtension(DocumentType docType);

// The field type of a stored PropertyType value; values outside 0–4 are kept as they are.
inline FieldType FieldTypeOf(qint64 stored) {
    return FieldType(int(stored));
}
// "文本", "数值", "日期", "长文本", "图片" by type; empty for an unknown value.
QString FieldTypeName(FieldType type);
// The five names in type order (the field editor's choices).
const QStringList& FieldTypeNames();
// How the Excel import stores a field's values: "NUM" for numbers, "DATETIME" for dates,
// "CHAR" for everything else.
QString FieldStorageKind(FieldType type);

// The sort of a stored IsSortField value; values outside 0–2 are kept as they are (the record
// list sorts only by 1 and 2).
inline FieldSortKind FieldSortKindOf(qint64 stored) {
    return FieldSortKind(int(stored));
}

// The check of a stored CheckKind; values outside 0–8 (a newer program's checks) are none.
inline RegistryCheck RegistryCheckOf(qint64 stored) {
    return stored > 0 && stored < kRegistryCheckCount ? RegistryCheck(int(stored)) : kCheckNone;
}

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
    FieldSortKind IsSortField = kSortNone;
    int InsertToYM = 0;
    QString DataFieldA; // TContractMain column of the field's values
    QString Unit;
    int ColWidth = 0;
    RegistryCheck CheckKind = kCheckNone; // check of a text field's values
};

// Whether a name is a value column the program makes ("Data<n>", "Memo<n>"); only such names
// are ever spliced into a statement.
bool IsValueColumn(const QString& column);

} // namespace tess::storage
