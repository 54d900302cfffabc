/*
 * Turns field definitions into a record list layout: the columns, the field list, the sort keys
 * and their text, and the import column list. Query combines the layout with a category and a
 * filter into a RecordListQuery, and ArrangedColumns orders columns by saved header names.
 */
#include "records/ui/RecordListLayout.h"

#include "common/Namespaces.h"
#include "convert/TextHelpers.h"
#include "storage/RowTypes.h"

namespace tess::records::ui {

RecordListLayout RecordListLayout::Build(const QList<FieldDefinition>& fields) {
    RecordListLayout layout;
    QStringList sortParts;
    for (const FieldDefinition& f : fields) {
        RecordListColumn col;
        col.Header = f.PropertyName;
        col.DataFieldA = f.DataFieldA;
        col.PropertyType = f.PropertyType;
        // A stored width of 0 becomes 100.
        col.Width = f.ColWidth == 0 ? 100 : f.ColWidth;
        if (f.PropertyType == kTypeNumber) {
            col.SortKind = SortKindFloat;
            col.Decimals = FormatDecimals(f.FormatStr);
            col.Thousands = FormatThousands(f.FormatStr);
        }
        layout.Columns.append(col);
        layout.FieldList.append(f.DataFieldA);
        // Only ascending or descending marks add a sort key, in field order. Data1 ascending and
        // Data3 descending give the SortField "Data1 Asc,Data3 Desc".
        if (f.IsSortField == kSortAscending || f.IsSortField == kSortDescending) {
            const bool descending = f.IsSortField == kSortDescending;
            sortParts.append(f.DataFieldA +
                             (descending ? QStringLiteral(u" Desc") : QStringLiteral(u" Asc")));
            layout.SortKeys.append(RecordSortKey{f.DataFieldA, descending, f.PropertyType, f.FormatStr});
        }

        // Only text fields' names go through SafeFileName.
        const QString name = f.PropertyType == kTypeText ? SafeFileName(f.PropertyName) : f.PropertyName;
        layout.ListForExcelIn.append(name + u' ' + f.DataFieldA + u' ' + FieldStorageKind(f.PropertyType) +
                                     QStringLiteral(" N N"));
    }
    layout.SortField = sortParts.join(u',');
    layout.ActDataFields = layout.FieldList.join(u',');
    return layout;
}

RecordListQuery RecordListLayout::Query(const QString& typeCode, const QString& souFilter, int filterField,
                                        const QString& filterText) const {
    RecordListQuery query;
    query.TypeCode = typeCode;
    query.Columns = FieldList;
    for (const RecordListColumn& c : Columns)
        query.LongText.append(c.PropertyType == kTypeLongText);
    query.SortKeys = SortKeys;
    query.Condition = souFilter;
    // The filter applies only with non-blank text and a filterField in range; otherwise only
    // souFilter limits the list.
    if (!filterText.trimmed().isEmpty() && filterField >= 0 && filterField < FieldList.size()) {
        query.FilterColumn = FieldList[filterField];
        query.FilterText = filterText;
    }
    return query;
}

// Saved names come first, in saved order, each taking the first unplaced header of that name;
// unknown names are ignored, and the other headers follow in their own order. Headers [A,B,C] with
// saved [C,X,A] give [2,0,1].
QList<int> ArrangedColumns(const QStringList& headers, const QStringList& saved) {
    QList<int> order;
    QList<bool> placed(headers.size(), false);
    for (const QString& name : saved) {
        for (qsizetype c = 0; c < headers.size(); ++c) {
            if (!placed[c] && headers[c] == name) {
                placed[c] = true;
                order.append(int(c));
                break;
            }
        }
    }
    for (qsizetype c = 0; c < headers.size(); ++c)
        if (!placed[c])
            order.append(int(c));
    return order;
}

} // namespace tess::records::ui
