#pragma once

#include "records/RecordField.h"

#include <QList>
#include <QString>

class TDM;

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

    // Fills the rows from the category's field definitions and, when it exists, the record:
    // the default value first, then the stored value (an empty stored value replaces the
    // default). A copy takes the source's values, is unlocked and gets SelID -1, so that it is
    // saved as a new record. Database errors (DbError) pass to the caller.
    bool ReadyDataFD(TDM& dm);

    // A new or copied record: the one that receives bill numbers and creation-time values.
    bool isNewRecord() const { return SelID < 1 || IsCopyNew; }
    bool isLocked() const { return LockStu == 1; }

    // Index of the row named name (exact, case-sensitive); -1 when none.
    int rowOf(const QString& name) const;
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& value);
};
