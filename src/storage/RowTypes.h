#pragma once

#include <QString>

// Rows and coded columns that several subsystems share. Each coded column has one enum; the
// stored integer is the enum's value.

// TDataModel.DocType. Only 1 is a workbook: a row with any other value was created, and its
// file named, as a Word document.
enum DocumentType : int { kDocTypeDocx = 0, kDocTypeXlsx = 1 };

// TDataPara.PropertyType.
enum FieldType : int { kTypeText = 0, kTypeNumber = 1, kTypeDate = 2, kTypeLongText = 3, kTypePicture = 4 };

// One base document of a category (a row of TDataModel); its file is ModelFiles/<ID>.docx|.xlsx.
struct BaseDocument {
    qint64 ID = -1; // -1 for a document not stored yet
    QString MainTypeCode;
    DocumentType DocType = kDocTypeDocx;
    QString DocTitle;
    int DefaultSelect = 0; // 0 preselected in a production run, 1 not
    int PrintCopys = 1;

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
