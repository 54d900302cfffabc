#include "records/ui/RecordListLayout.h"

#include "catalogue/FieldDefinition.h"
#include "convert/TextHelpers.h"

RecordListLayout RecordListLayout::Build(const QList<FieldDefinition>& fields) {
    RecordListLayout layout;
    QStringList sortParts;
    for (const FieldDefinition& f : fields) {
        RecordListColumn col;
        col.Header = f.PropertyName;
        col.DataFieldA = f.DataFieldA;
        col.PropertyType = f.PropertyType;
        col.Width = f.ColWidth == 0 ? 100 : f.ColWidth;
        if (f.PropertyType == kTypeNumber) {
            col.SortKind = SortKindFloat;
            col.Decimals = FormatDecimals(f.FormatStr);
            col.Thousands = FormatThousands(f.FormatStr);
        }
        layout.Columns.append(col);
        layout.FieldList.append(f.DataFieldA);
        if (f.IsSortField == 1)
            sortParts.append(f.DataFieldA + QStringLiteral(u" Asc"));
        else if (f.IsSortField == 2)
            sortParts.append(f.DataFieldA + QStringLiteral(u" Desc"));

        const QString name = f.PropertyType == kTypeText ? SafeFileName(f.PropertyName) : f.PropertyName;
        layout.ListForExcelIn.append(name + u' ' + f.DataFieldA + u' ' + FieldStorageKind(f.PropertyType) +
                                     QStringLiteral(" N N"));
    }
    layout.SortField = sortParts.join(u',');
    layout.ActDataFields = layout.FieldList.join(u',');
    return layout;
}

QString RecordListLayout::SelectSql(const QString& typeCode, const QString& souFilter, int filterField,
                                    const QString& filterText, QVariantList& params) const {
    QString condition = souFilter;
    if (!filterText.trimmed().isEmpty() && filterField >= 0 && filterField < FieldList.size()) {
        condition += QStringLiteral(u" and ") + FieldList[filterField] + QStringLiteral(u" like ?");
        params.append(QString(u'%' + filterText + u'%'));
    }
    const QString columns = ActDataFields.isEmpty() ? QStringLiteral(u"Data1") : ActDataFields;
    // The category code is made by the program; it is bound all the same.
    params.prepend(typeCode);
    QString sql = QStringLiteral(u"Select ID,MainTypeCode,LockStu,") + columns +
                  QStringLiteral(u" from TContractMain where MainTypeCode=?") + condition;
    sql += SortField.isEmpty() ? QStringLiteral(u" Order by ID Desc")
                               : QStringLiteral(u" Order by ") + SortField;
    return sql;
}
