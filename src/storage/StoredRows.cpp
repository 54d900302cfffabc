/*
 * Loads field definitions (TDataPara) and base documents (TDataModel) for a category or by ID.
 * Each table has a fixed column list, to which the callers append their where and order clauses,
 * and a reader that turns the current row into a struct by column position. allRows collects every
 * row of a statement and firstRow only the first.
 */
#include "storage/StoredRows.h"

#include "common/Namespaces.h"
#include "storage/TDM.h"

#include <algorithm>
#include <limits>

namespace tess::storage {

namespace {

// The column order here is the index order fieldOf reads; the trailing space lets a where clause
// follow directly.
const QString kFieldColumns = QStringLiteral(
    "Select ID, MainTypeCode, SortIdx, PropertyName, PropertyType, FormatStr, NoNull, DefaultValue, "
    "DefaultSelect, HisSelect, CalcStr, FieldDesp, IsSortField, InsertToYM, DataFieldA, Unit, ColWidth, "
    "CheckKind from TDataPara ");

// Codes pass through the *Of conversions: an unknown CheckKind becomes none, while an unknown
// PropertyType or IsSortField keeps its number.
FieldDefinition fieldOf(const Statement& st) {
    FieldDefinition f;
    f.ID = st.integer(0);
    f.MainTypeCode = st.text(1);
    f.SortIdx = int(st.integer(2));
    f.PropertyName = st.text(3);
    f.PropertyType = FieldTypeOf(st.integer(4));
    f.FormatStr = st.text(5);
    f.NoNull = int(st.integer(6));
    f.DefaultValue = st.text(7);
    f.DefaultSelect = st.text(8);
    f.HisSelect = int(st.integer(9));
    f.CalcStr = st.text(10);
    f.FieldDesp = st.text(11);
    f.IsSortField = FieldSortKindOf(st.integer(12));
    f.InsertToYM = int(st.integer(13));
    f.DataFieldA = st.text(14);
    f.Unit = st.text(15);
    f.ColWidth = int(st.integer(16));
    f.CheckKind = RegistryCheckOf(st.integer(17));
    return f;
}

const QString kDocumentColumns =
    QStringLiteral("Select ID, MainTypeCode, DocType, DocTitle, DefaultSelect, PrintCopys from TDataModel ");

BaseDocument documentOf(const Statement& st) {
    BaseDocument d;
    d.ID = st.integer(0);
    d.MainTypeCode = st.text(1);
    d.DocType = DocumentTypeOf(st.integer(2));
    d.DocTitle = st.text(3);
    d.DefaultSelect = int(st.integer(4));
    // Rows written by older versions may hold 0, NULL or a text: one copy.
    d.PrintCopys = int(std::clamp<qint64>(st.integer(5), 1, std::numeric_limits<int>::max()));
    return d;
}

// Takes the statement by value, so the caller moves it in and it is released on return.
template <typename Row, typename Read> QList<Row> allRows(Statement st, Read read) {
    QList<Row> rows;
    while (st.step())
        rows.append(read(st));
    return rows;
}

template <typename Row, typename Read> std::optional<Row> firstRow(Statement st, Read read) {
    if (!st.step())
        return std::nullopt;
    // Any further rows are ignored; no row gives nullopt.
    return read(st);
}

} // namespace

QList<FieldDefinition> ReadFields(TDM& dm, const QString& typeCode) {
    Statement st =
        dm.db().prepare(kFieldColumns + QStringLiteral("where MainTypeCode=? Order By SortIdx, ID"));
    st.bind(1, typeCode);
    return allRows<FieldDefinition>(std::move(st), fieldOf);
}

std::optional<FieldDefinition> ReadField(TDM& dm, qint64 id) {
    Statement st = dm.db().prepare(kFieldColumns + QStringLiteral("where ID=?"));
    st.bind(1, id);
    return firstRow<FieldDefinition>(std::move(st), fieldOf);
}

QList<BaseDocument> ReadBaseDocuments(TDM& dm, const QString& typeCode, BaseDocumentOrder order) {
    Statement st = dm.db().prepare(
        kDocumentColumns + QStringLiteral("where MainTypeCode=? Order By ") +
        (order == BaseDocumentOrder::ById ? QStringLiteral("ID") : QStringLiteral("DocTitle, ID")));
    st.bind(1, typeCode);
    return allRows<BaseDocument>(std::move(st), documentOf);
}

std::optional<BaseDocument> ReadBaseDocument(TDM& dm, qint64 id) {
    Statement st = dm.db().prepare(kDocumentColumns + QStringLiteral("where ID=?"));
    st.bind(1, id);
    return firstRow<BaseDocument>(std::move(st), documentOf);
}

} // namespace tess::storage
