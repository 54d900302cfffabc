/*
 * Maps the coded enums of the shared row types to file extensions, labels, field type names and
 * import storage kinds, and recognises the program's value column names.
 */
#include "storage/RowTypes.h"
#include "common/Namespaces.h"

#include <QRegularExpression>
#include <QStringList>

namespace tess::storage {

QString BaseDocument::Extension() const {
    return DocTypeExtension(DocType);
}

QString DocTypeLabel(DocumentType docType) {
    // Every value other than kDocTypeXlsx counts as a Word document, as in DocumentTypeOf.
    return docType == kDocTypeXlsx ? QStringLiteral("XLSX") : QStringLiteral("DOCX");
}

QString DocTypeExtension(DocumentType docType) {
    return docType == kDocTypeXlsx ? QStringLiteral("xlsx") : QStringLiteral("docx");
}

const QStringList& FieldTypeNames() {
    static const QStringList names{QStringLiteral(u"文本"), QStringLiteral(u"数值"), QStringLiteral(u"日期"),
                                   QStringLiteral(u"长文本"), QStringLiteral(u"图片")};
    return names;
}

QString FieldStorageKind(FieldType type) {
    switch (type) {
    case kTypeNumber:
        return QStringLiteral("NUM");
    case kTypeDate:
        return QStringLiteral("DATETIME");
    default:
        // Text, long text, picture and any unknown type all store as CHAR.
        return QStringLiteral("CHAR");
    }
}

QString FieldTypeName(FieldType type) {
    const QStringList& names = FieldTypeNames();
    // Indexes the name list by the enum value; 5 or -1 give an empty string.
    return type >= 0 && type < names.size() ? names.at(type) : QString();
}

bool IsValueColumn(const QString& column) {
    // Anchored and case-sensitive: "Data12" and "Memo007" match, "Data1000" and "data1" do not.
    static const QRegularExpression pattern(QStringLiteral("^(Data|Memo)[0-9]{1,3}$"));
    return pattern.match(column).hasMatch();
}

} // namespace tess::storage
