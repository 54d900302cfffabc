/*
 * Stores field definitions as rows of TDataPara. Each row names, in DataFieldA, the TContractMain
 * column that holds that field's values in the category's records. Save checks the name and keeps
 * or picks a column: Memo columns for long text, Data columns for the other types. It then moves
 * or empties that column in one transaction, together with the row write. Delete, MoveUp and
 * MoveDown shift neighbouring SortIdx values in the same transaction as the change. CopyModFrom
 * filters the source fields by name and hands the rest to AppendFields, which allocates every
 * column before it writes anything.
 */
#include "catalogue/FieldStore.h"

#include "common/Namespaces.h"
#include "storage/StoredRows.h"
#include "storage/TDM.h"

#include <QRegularExpression>
#include <QSet>

namespace tess::catalogue {

namespace {
// Values in the column order of both the Insert and the Update statements below, everything but
// ID. Save appends ID for the Update's where clause, so a change here must change both statements.
QVariantList valuesOf(const FieldDefinition& f) {
    return {f.MainTypeCode, f.SortIdx,       f.PropertyName, f.PropertyType, f.FormatStr,     f.NoNull,
            f.DefaultValue, f.DefaultSelect, f.HisSelect,    f.CalcStr,      f.FieldDesp,     f.IsSortField,
            f.InsertToYM,   f.DataFieldA,    f.Unit,         f.ColWidth,     int(f.CheckKind)};
}

// Long text is the only type given Memo columns; Save and AllocateColumn both decide the range
// through this test.
bool isLongText(int type) {
    return type == kTypeLongText;
}

} // namespace

QList<FieldDefinition> FieldStore::Load(const QString& typeCode) {
    return ReadFields(m_dm, typeCode);
}

std::optional<FieldDefinition> FieldStore::LoadOne(qint64 id) {
    return ReadField(m_dm, id);
}

int FieldStore::MaxSortIdx(const QString& typeCode) {
    return m_dm
        .GetDataBySQL(QStringLiteral("Select Max(SortIdx) from TDataPara where MainTypeCode=?"), {typeCode})
        .toInt();
}

// The field's own ID is excluded, so re-saving a stored field under its unchanged name is not a
// clash.
bool FieldStore::CheckFieldNameExists(const QString& typeCode, const QString& name, qint64 selId) {
    return !m_dm.GetDataBySQL(
                    QStringLiteral(
                        "Select ID from TDataPara where MainTypeCode=? and PropertyName=? and ID<>?"),
                    {typeCode, name, selId})
                .isEmpty();
}

// Picks the Memo or Data range by type; handedOut lets AppendFields skip columns it has assigned
// but not yet written.
QString FieldStore::AllocateColumn(const QString& typeCode, int propertyType, const QString& handedOut) {
    return isLongText(propertyType) ? m_dm.GetFieldNameMemoFD(typeCode, handedOut)
                                    : m_dm.GetFieldNameFD(typeCode, handedOut);
}

FieldStore::SaveStatus FieldStore::Save(FieldDefinition& field, TooLongValue* tooLong) {
    // A name of spaces only counts as empty, but the untrimmed name is what is compared and
    // stored.
    if (field.PropertyName.trimmed().isEmpty())
        return SaveStatus::EmptyName;
    if (CheckFieldNameExists(field.MainTypeCode, field.PropertyName, field.ID))
        return SaveStatus::NameExists;

    // The stored row decides where the field's values are now, whatever the caller holds.
    const std::optional<FieldDefinition> stored = field.ID > 0 ? LoadOne(field.ID) : std::nullopt;
    // A new field keeps whatever column the caller set; a stored one starts from its stored
    // column.
    const QString previous = stored ? stored->DataFieldA : field.DataFieldA;
    QString column = previous;
    // For example, a field stored in a Data column whose type becomes long text is in the wrong
    // range, so it gets a fresh Memo column.
    const bool wrongRange = isLongText(field.PropertyType) ? column.startsWith(QLatin1String("Data"))
                                                           : column.startsWith(QLatin1String("Memo"));
    if (column.isEmpty() || wrongRange)
        column = AllocateColumn(field.MainTypeCode, field.PropertyType);
    // The range is used up; nothing has been written yet, so returning leaves the database
    // unchanged.
    if (column.isEmpty())
        return SaveStatus::NoColumn;

    // A stored field that changes column takes its values along; they are checked first, so a
    // refusal leaves everything as it was.
    const bool moves =
        stored && column != previous && IsValueColumn(previous) && stored->MainTypeCode == field.MainTypeCode;
    // Only a move into a short column can overflow. A move between categories is no move: the old
    // values stay, and the new column is emptied below.
    if (moves && !isLongText(field.PropertyType)) {
        if (const std::optional<TooLongValue> found = firstTooLong(field.MainTypeCode, previous)) {
            if (tooLong)
                *tooLong = *found;
            return SaveStatus::ValueTooLong;
        }
    }

    // The column move or clear and the row write become visible together at tx.commit().
    Transaction tx(m_dm.db());
    if (moves)
        moveColumn(field.MainTypeCode, previous, column);
    else if (column != previous)
        clearColumn(field.MainTypeCode, column);
    // Set before the row is written so that the stored row records the column actually used.
    field.DataFieldA = column;
    // An ID above 0 whose row is gone is inserted afresh and receives a new ID.
    if (stored) {
        QVariantList params = valuesOf(field);
        params.append(field.ID);
        m_dm.db().exec(
            QStringLiteral("Update TDataPara Set MainTypeCode=?, SortIdx=?, PropertyName=?, PropertyType=?, "
                           "FormatStr=?, NoNull=?, DefaultValue=?, DefaultSelect=?, HisSelect=?, "
                           "CalcStr=?, FieldDesp=?, IsSortField=?, InsertToYM=?, DataFieldA=?, Unit=?, "
                           "ColWidth=?, CheckKind=? where ID=?"),
            params);
    } else {
        insertRow(field);
        field.ID = m_dm.db().lastInsertId();
    }
    tx.commit();
    return SaveStatus::Saved;
}

// A column name cannot be a bound parameter, so it is spliced into the SQL text. Only the given
// category's records are touched.
void FieldStore::clearColumn(const QString& typeCode, const QString& column) {
    // The column names come only from the allocation above ("Data…"/"Memo…").
    m_dm.db().exec(QStringLiteral("Update TContractMain Set %1=NULL where MainTypeCode=?").arg(column),
                   {typeCode});
}

// SQL evaluates every right-hand side from the row's old values, so both assignments fit in one
// statement. Moving Memo2 to Data5 sets Data5 to the old Memo2 value and Memo2 to NULL.
void FieldStore::moveColumn(const QString& typeCode, const QString& from, const QString& to) {
    // Both names are checked value columns; the old one is emptied so that nothing of the field
    // shows up under another field that is given it later.
    m_dm.db().exec(
        QStringLiteral("Update TContractMain Set %1=%2, %2=NULL where MainTypeCode=?").arg(to, from),
        {typeCode});
}

// A character is at most two UTF-16 units, so a value of at most 16383 characters is at most 32766
// units and cannot exceed the limit. The SQL filter passes only longer values, and each is
// measured exactly. Example: 20000 characters beyond the BMP are 40000 units and are reported,
// while 20000 BMP characters are 20000 units and pass.
std::optional<FieldStore::TooLongValue> FieldStore::firstTooLong(const QString& typeCode,
                                                                 const QString& column) {
    // SQLite counts characters, a QString UTF-16 units (two for a character beyond the BMP):
    // anything that may exceed the limit is read and measured here.
    Statement st = m_dm.db().prepare(
        QStringLiteral("Select ID, %1 from TContractMain where MainTypeCode=? and length(%1)>? Order By ID")
            .arg(column));
    st.bind(1, typeCode);
    st.bind(2, qint64(kMaxShortValueLength / 2));
    // Rows come in ID order, so the reported record is the lowest ID that does not fit.
    while (st.step()) {
        const qsizetype length = st.text(1).size();
        if (length > kMaxShortValueLength)
            return TooLongValue{st.integer(0), length};
    }
    return std::nullopt;
}

// ID is left out so that the database assigns it; Save reads it back with lastInsertId.
void FieldStore::insertRow(const FieldDefinition& field) {
    m_dm.db().exec(
        QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                       "FormatStr, NoNull, DefaultValue, DefaultSelect, HisSelect, CalcStr, FieldDesp, "
                       "IsSortField, InsertToYM, DataFieldA, Unit, ColWidth, CheckKind) "
                       "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        valuesOf(field));
}

// An unknown id does nothing. With positions 1,2,3, deleting 2 turns the former 3 into 2. After
// the delete, ">=" matches the same rows as ">".
void FieldStore::Delete(qint64 id) {
    const std::optional<FieldDefinition> field = LoadOne(id);
    if (!field)
        return;
    Transaction tx(m_dm.db());
    m_dm.db().exec(QStringLiteral("Delete from TDataPara where ID=?"), {id});
    m_dm.db().exec(
        QStringLiteral("Update TDataPara Set SortIdx=SortIdx-1 where MainTypeCode=? and SortIdx>=?"),
        {field->MainTypeCode, field->SortIdx});
    tx.commit();
}

// Position 1 has no neighbour above. The neighbour moves down first, found by position; this field
// then moves up by ID. In the other order both rows would share the neighbour's position and both
// would be shifted. Example: field at 3, neighbour at 2 → neighbour 3, field 2.
bool FieldStore::MoveUp(qint64 id) {
    const std::optional<FieldDefinition> field = LoadOne(id);
    if (!field || field->SortIdx <= 1)
        return false;
    Transaction tx(m_dm.db());
    m_dm.db().exec(
        QStringLiteral("Update TDataPara Set SortIdx=SortIdx+1 Where SortIdx=? and MainTypeCode=?"),
        {field->SortIdx - 1, field->MainTypeCode});
    m_dm.db().exec(QStringLiteral("Update TDataPara Set SortIdx=SortIdx-1 Where ID=?"), {id});
    tx.commit();
    return true;
}

// The mirror of MoveUp: the last position, found through MaxSortIdx, has no neighbour below.
bool FieldStore::MoveDown(qint64 id) {
    const std::optional<FieldDefinition> field = LoadOne(id);
    if (!field || field->SortIdx >= MaxSortIdx(field->MainTypeCode))
        return false;
    Transaction tx(m_dm.db());
    m_dm.db().exec(
        QStringLiteral("Update TDataPara Set SortIdx=SortIdx-1 Where SortIdx=? and MainTypeCode=?"),
        {field->SortIdx + 1, field->MainTypeCode});
    m_dm.db().exec(QStringLiteral("Update TDataPara Set SortIdx=SortIdx+1 Where ID=?"), {id});
    tx.commit();
    return true;
}

// Names are compared exactly. present is not extended inside the loop, so two source fields that
// share a name the target lacks are both copied.
FieldStore::BatchResult FieldStore::CopyModFrom(const QString& sourceCode, const QString& targetCode) {
    QSet<QString> present;
    for (const FieldDefinition& f : Load(targetCode))
        present.insert(f.PropertyName);
    QList<FieldDefinition> copies;
    for (FieldDefinition f : Load(sourceCode)) {
        if (present.contains(f.PropertyName))
            continue;
        // Cleared here; AppendFields gives each copy a column of the target category.
        f.InsertToYM = 0;
        f.DataFieldA.clear();
        copies.append(f);
    }
    return AppendFields(targetCode, copies);
}

// Allocates every column first and writes nothing if one is unavailable. AllocateColumn sees only
// stored rows, so the columns of this batch are passed back to it, one list per range. If the
// first free short column is Data4, the second text field is told "Data4" and gets the next free
// one.
FieldStore::BatchResult FieldStore::AppendFields(const QString& targetCode, QList<FieldDefinition> fields) {
    BatchResult result;
    // New positions continue after the target's field count, as count+1, count+2, and so on.
    int n = int(Load(targetCode).size());
    QStringList givenData;
    QStringList givenMemo;
    for (FieldDefinition& f : fields) {
        QStringList& given = isLongText(f.PropertyType) ? givenMemo : givenData;
        f.DataFieldA = AllocateColumn(targetCode, f.PropertyType, given.join(u'\n'));
        if (f.DataFieldA.isEmpty()) {
            result.status = BatchStatus::NoColumn;
            return result;
        }
        given.append(f.DataFieldA);
        // -1 marks each entry as a new row; insertRow ignores ID anyway.
        f.ID = -1;
        f.MainTypeCode = targetCode;
        f.SortIdx = ++n;
    }
    // Second pass, in one transaction: the same emptying of a newly assigned column that Save
    // does, then the row insert.
    Transaction tx(m_dm.db());
    for (const FieldDefinition& f : fields) {
        clearColumn(targetCode, f.DataFieldA);
        insertRow(f);
    }
    tx.commit();
    // An empty list still reports Written, with 0 added.
    result.added = int(fields.size());
    return result;
}

} // namespace tess::catalogue
