/*
 * Fills the record editor's model from the category's field definitions, the stored record and its
 * detail lines. It also offers lookups by field name, the required-field check and the copy of
 * record-link values. ReadyDataFD must run first, because the other methods work on the rows and
 * details it builds.
 */
#include "records/RecordForm.h"

#include "common/Namespaces.h"
#include "storage/StoredRows.h"
#include "storage/TDM.h"

#include <QHash>

namespace tess::records {

bool RecordForm::ReadyDataFD(TDM& dm) {
    Database& db = dm.db();
    rows.clear();
    for (const FieldDefinition& definition : ReadFields(dm, SelTypeCode)) {
        RecordField f{definition};
        f.TypeName = FieldTypeName(f.PropertyType);
        // A check chosen while the field was text does not bite after a change of type.
        if (f.PropertyType != kTypeText)
            f.CheckKind = kCheckNone;
        f.Value = f.DefaultValue;
        rows.append(f);
    }

    LockStu = 0;
    // The record is looked up by ID and category together, so an id of another category, or of no
    // record, leaves every field at its default and LockStu at 0.
    Statement rec = db.prepare(QStringLiteral("Select * from TContractMain where MainTypeCode=? and ID=?"));
    rec.bind(1, SelTypeCode);
    rec.bind(2, SelID);
    if (rec.step()) {
        QHash<QString, int> columns;
        for (int c = 0; c < rec.columnCount(); ++c)
            columns.insert(rec.columnName(c).toLower(), c);
        LockStu = static_cast<int>(rec.integer(columns.value(QStringLiteral("lockstu"))));
        for (RecordField& f : rows) {
            const auto it = columns.constFind(f.DataFieldA.toLower());
            if (!f.DataFieldA.isEmpty() && it != columns.constEnd())
                f.Value = rec.text(*it);
        }
    }
    DetailStore detailStore(db);
    detailTables = detailStore.Tables(SelTypeCode);
    // Lines are read only for a stored id; a new record starts with none.
    details = SelID >= 1 ? detailStore.ReadLines(SelID, detailTables) : RecordDetails();
    detailsChanged = false;
    // The copy is unlocked and loses its id only after the source's values and lines were read, so
    // SaveData inserts it as a new record and writes all its lines.
    if (IsCopyNew) {
        LockStu = 0;
        SelID = -1;
    }
    return true;
}

const DetailTable* RecordForm::detailTable(int number) const {
    for (const DetailTable& t : detailTables)
        if (t.number == number)
            return &t;
    return nullptr;
}

void RecordForm::setLines(qint64 tableId, const QList<DetailLine>& lines) {
    // An empty list removes the table's entry instead of storing an empty one.
    if (lines.isEmpty())
        details.remove(tableId);
    else
        details.insert(tableId, lines);
    detailsChanged = true;
}

int RecordForm::rowOf(const QString& name) const {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].PropertyName == name)
            return i;
    return -1;
}

QString RecordForm::value(const QString& name) const {
    const int r = rowOf(name);
    return r < 0 ? QString() : rows[r].Value;
}

void RecordForm::setValue(const QString& name, const QString& value) {
    const int r = rowOf(name);
    if (r >= 0)
        rows[r].Value = value;
}

QStringList RecordForm::EmptyRequiredFields() const {
    QStringList names;
    for (const RecordField& f : rows)
        if (f.NoNull != 0 && f.Value.trimmed().isEmpty())
            names << f.PropertyName;
    return names;
}

RecordForm::LinkCopy RecordForm::ApplyLinkedValues(const QStringList& lines) {
    LinkCopy copy;
    for (const QString& line : lines) {
        // The line is split at the first '=', so the value may contain '=': "Note=a=b" sets Note
        // to "a=b". A line without '=' is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        const int row = rowOf(name);
        if (row < 0) {
            if (!copy.missing.contains(name))
                copy.missing << name;
            continue;
        }
        rows[row].Value = line.mid(eq + 1);
        // A field named twice takes the later value but is listed only once in rows.
        if (!copy.rows.contains(row))
            copy.rows << row;
    }
    return copy;
}

QString RequiredFieldsMessage(const QStringList& names) {
    return QStringLiteral(u"以下必填指标尚未填写，记录未保存：\r\n") + names.join(QStringLiteral(u"、"));
}

QString MissingLinkFieldsMessage(const QStringList& names) {
    return QStringLiteral(u"外链对应的本表指标不存在，其值未能填入：") + names.join(QStringLiteral(u"、")) +
           QStringLiteral(u"\r\n请在“基础资料外链”设置中修改对应关系。");
}

} // namespace tess::records
