#pragma once

#include "common/Namespaces.h"
#include "records/RecordField.h"
#include "storage/DetailTables.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records {

// The field rows of one record of a category, as the record editor shows them, with the record's
// identity and lock state. The editor, the import and the formula engine all work on this model.
class RecordForm {
public:
    qint64 SelID = -1;      // record identity; below 1 for a new record
    QString SelTypeCode;    // category code of the record
    bool IsCopyNew = false; // opened to copy the record into a new one
    int LockStu = 0;        // 1: audited and locked, nothing may be written
    QString ActClassTitle;  // title of the category, used in the status line

    QList<RecordField> rows; // one per field definition, in display order

    // The category's detail tables (by number) and the record's lines of them. SaveData writes
    // the lines of a new or copied record, and those of an existing record only when
    // detailsChanged is set, so that a caller that never touches the lines (the import) leaves
    // them as they are.
    QList<DetailTable> detailTables;
    RecordDetails details;
    bool detailsChanged = false;

    // The table of that number, or nullptr.
    const DetailTable* detailTable(int number) const;
    // Replaces the lines of a table and marks the lines changed.
    void setLines(qint64 tableId, const QList<DetailLine>& lines);

    // Fills the rows from the category's field definitions and, when it exists, the record:
    // the default value first, then the stored value (an empty stored value replaces the
    // default). The category's detail tables and the record's lines are read too. A copy takes
    // the source's values and lines, is unlocked and gets SelID -1, so that it is saved as a new
    // record. Database errors (DbError) pass to the caller.
    bool ReadyDataFD(TDM& dm);

    // A new or copied record: the one that receives bill numbers and creation-time values.
    bool isNewRecord() const { return SelID < 1 || IsCopyNew; }
    bool isLocked() const { return LockStu == 1; }

    // Index of the row named name (exact, case-sensitive); -1 when none.
    int rowOf(const QString& name) const;
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);

    // Names of the required fields (NoNull) whose value is empty or only white space, in
    // display order. A record with any of them is not saved.
    QStringList EmptyRequiredFields() const;

    // What a record link copied into the form.
    struct LinkCopy {
        QList<int> rows;     // rows that received a value, in the order of the lines
        QStringList missing; // names of the lines that name no field of the form
    };
    // Writes each "name=value" line of a record link into the field of that name. A name no
    // field has is listed in missing and the other lines are still copied.
    LinkCopy ApplyLinkedValues(const QStringList& lines);
};

// "以下必填指标尚未填写：…" naming the fields; shown when a record with empty required fields is
// not saved.
QString RequiredFieldsMessage(const QStringList& names);
// The message for link values that found no field of that name in the record.
QString MissingLinkFieldsMessage(const QStringList& names);

} // namespace tess::records
