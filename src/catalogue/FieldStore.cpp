#include "catalogue/FieldStore.h"

#include "storage/TDM.h"

#include <QSet>

namespace {
const QString kColumns = QStringLiteral(
    "ID, MainTypeCode, SortIdx, PropertyName, PropertyType, FormatStr, NoNull, DefaultValue, DefaultSelect, "
    "HisSelect, CalcStr, FieldDesp, IsSortField, InsertToYM, DataFieldA, Unit, ColWidth, CheckKind");

FieldDefinition readField(const Statement& st) {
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
    f.IsSortField = int(st.integer(12));
    f.InsertToYM = int(st.integer(13));
    f.DataFieldA = st.text(14);
    f.Unit = st.text(15);
    f.ColWidth = int(st.integer(16));
    f.CheckKind = RegistryCheckOf(st.integer(17));
    return f;
}

QVariantList valuesOf(const FieldDefinition& f) {
    return {f.MainTypeCode, f.SortIdx,       f.PropertyName, f.PropertyType, f.FormatStr,     f.NoNull,
            f.DefaultValue, f.DefaultSelect, f.HisSelect,    f.CalcStr,      f.FieldDesp,     f.IsSortField,
            f.InsertToYM,   f.DataFieldA,    f.Unit,         f.ColWidth,     int(f.CheckKind)};
}

bool isLongText(int type) {
    return type == kTypeLongText;
}
} // namespace

QList<FieldDefinition> FieldStore::Load(const QString& typeCode) {
    QList<FieldDefinition> fields;
    Statement st =
        m_dm.db().prepare(QStringLiteral("Select ") + kColumns +
                          QStringLiteral(" from TDataPara where MainTypeCode=? Order By SortIdx, ID"));
    st.bind(1, typeCode);
    while (st.step())
        fields.append(readField(st));
    return fields;
}

std::optional<FieldDefinition> FieldStore::LoadOne(qint64 id) {
    Statement st = m_dm.db().prepare(QStringLiteral("Select ") + kColumns +
                                     QStringLiteral(" from TDataPara where ID=?"));
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    return readField(st);
}

int FieldStore::MaxSortIdx(const QString& typeCode) {
    return m_dm
        .GetDataBySQL(QStringLiteral("Select Max(SortIdx) from TDataPara where MainTypeCode=?"), {typeCode})
        .toInt();
}

bool FieldStore::CheckFieldNameExists(const QString& typeCode, const QString& name, qint64 selId) {
    return !m_dm.GetDataBySQL(
                    QStringLiteral(
                        "Select ID from TDataPara where MainTypeCode=? and PropertyName=? and ID<>?"),
                    {typeCode, name, selId})
                .isEmpty();
}

QString FieldStore::AllocateColumn(const QString& typeCode, int propertyType, const QString& handedOut) {
    return isLongText(propertyType) ? m_dm.GetFieldNameMemoFD(typeCode, handedOut)
                                    : m_dm.GetFieldNameFD(typeCode, handedOut);
}

FieldStore::SaveStatus FieldStore::Save(FieldDefinition& field) {
    if (field.PropertyName.trimmed().isEmpty())
        return SaveStatus::EmptyName;
    if (CheckFieldNameExists(field.MainTypeCode, field.PropertyName, field.ID))
        return SaveStatus::NameExists;

    QString column = field.DataFieldA;
    const bool wrongRange = isLongText(field.PropertyType) ? column.startsWith(QLatin1String("Data"))
                                                           : column.startsWith(QLatin1String("Memo"));
    if (column.isEmpty() || wrongRange)
        column = AllocateColumn(field.MainTypeCode, field.PropertyType);
    if (column.isEmpty())
        return SaveStatus::NoColumn;

    const bool exists =
        field.ID > 0 &&
        !m_dm.GetDataBySQL(QStringLiteral("Select ID from TDataPara where ID=?"), {field.ID}).isEmpty();
    const bool handedOut = column != field.DataFieldA;
    Transaction tx(m_dm.db());
    if (handedOut)
        clearColumn(field.MainTypeCode, column);
    field.DataFieldA = column;
    if (exists) {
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

void FieldStore::clearColumn(const QString& typeCode, const QString& column) {
    // The column names come only from the allocation above ("Data…"/"Memo…").
    m_dm.db().exec(QStringLiteral("Update TContractMain Set %1=NULL where MainTypeCode=?").arg(column),
                   {typeCode});
}

void FieldStore::insertRow(const FieldDefinition& field) {
    m_dm.db().exec(
        QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                       "FormatStr, NoNull, DefaultValue, DefaultSelect, HisSelect, CalcStr, FieldDesp, "
                       "IsSortField, InsertToYM, DataFieldA, Unit, ColWidth, CheckKind) "
                       "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        valuesOf(field));
}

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

FieldStore::BatchResult FieldStore::CopyModFrom(const QString& sourceCode, const QString& targetCode) {
    QSet<QString> present;
    for (const FieldDefinition& f : Load(targetCode))
        present.insert(f.PropertyName);
    QList<FieldDefinition> copies;
    for (FieldDefinition f : Load(sourceCode)) {
        if (present.contains(f.PropertyName))
            continue;
        f.InsertToYM = 0;
        f.DataFieldA.clear();
        copies.append(f);
    }
    return AppendFields(targetCode, copies);
}

FieldStore::BatchResult FieldStore::AppendFields(const QString& targetCode, QList<FieldDefinition> fields) {
    BatchResult result;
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
        f.ID = -1;
        f.MainTypeCode = targetCode;
        f.SortIdx = ++n;
    }
    Transaction tx(m_dm.db());
    for (const FieldDefinition& f : fields) {
        clearColumn(targetCode, f.DataFieldA);
        insertRow(f);
    }
    tx.commit();
    result.added = int(fields.size());
    return result;
}
