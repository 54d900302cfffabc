#pragma once

#include "common/Namespaces.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records {

class RecordForm;

enum class SaveStatus { Saved, Locked, Failed };

struct SaveResult {
    SaveStatus status = SaveStatus::Failed;
    QString message; // the text to show when not saved
};

// Writes the record's values in one transaction: an insert for a new or copied record, an
// update for an existing one. Values are bound as named parameters; column names come only
// from the field definitions (DataFieldA). A locked record is never written. On failure
// everything is rolled back and message is "存储错误！\r\n错误原因：" + reason + "\r". The detail
// lines are written in the same transaction: all of them for an inserted record, an updated
// record's only when form.detailsChanged. After an insert the form holds the new identity and
// is no longer a copy.
SaveResult SaveData(TDM& dm, RecordForm& form);

// A record of a category as the import's duplicate check sees it.
struct KeyedRecord {
    qint64 id = 0;
    bool locked = false; // audited: never changed
};
// The records of the category grouped by their value in one value column ("Data…"/"Memo…"; a
// NULL value groups with the empty text), each group in ID order. Throws DbError, also for a
// column name that is no value column.
QHash<QString, QList<KeyedRecord>> RecordsByColumnValue(TDM& dm, const QString& typeCode,
                                                        const QString& column);

} // namespace tess::records
