#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <vector>

namespace tess::storage {
class Database;
class Statement;
class TDM;
} // namespace tess::storage

namespace tess::records {

// The statements behind the record list's commands (delete, lock, earlier values). Database errors (DbError)
// pass to the caller.

// Deletes the records with these ids in one transaction (in chunks, so that any number fits into
// the statements); nothing for an empty list.
void DeleteRecords(TDM& dm, const QList<qint64>& ids);
// Sets LockStu of the records to 1 (lock) or 0 in one transaction.
void SetRecordsLocked(TDM& dm, const QList<qint64>& ids, bool lock);
// Distinct non-empty earlier values of a value column in a category, newest first, at most limit.
QStringList HistoryValues(TDM& dm, const QString& typeCode, const QString& column, int limit = 200);

// A field the record list is ordered by: its values compare by the field's type, numbers by
// their value, dates by the day they name when read with the field's format, other fields as
// text. Values that are empty or cannot be read so come before all others.
struct RecordSortKey {
    QString Column; // value column
    bool Descending = false;
    FieldType Type = kTypeText;
    QString FormatStr;
};

// What the record list reads of one category.
struct RecordListQuery {
    QString TypeCode;
    QStringList Columns;           // value columns in field order
    QList<bool> LongText;          // per column: only the first kListPrefixChars characters are listed
    QList<RecordSortKey> SortKeys; // in order of precedence; empty: newest first
    QString Condition;             // extra condition text made by the program (" and …")
    QString FilterColumn;          // value column of a "contains" filter; empty: none
    QString FilterText;            // the text the value must contain, taken literally
};

// Characters of a long text the list shows; the editor always reads the whole text.
inline constexpr int kListPrefixChars = 40;

// Ids of the records the list shows, in list order (records equal in every sort key newest
// first). Cheap next to the rows themselves: it reads only the columns the condition and the
// order need.
std::vector<qint64> ReadRecordListIds(Database& db, const RecordListQuery& query);
// A statement reading the listed columns of up to idCount records whose ids are bound at
// positions 1..idCount: columns ID, LockStu, then one per column of the query. A long text
// comes as at most kListPrefixChars + 1 characters, so that a cut can be seen. Rows come in no
// particular order; an id without a record gives no row.
Statement PrepareRecordListRows(Database& db, const RecordListQuery& query, int idCount);
// The ids among these whose records are locked (in chunks, like DeleteRecords).
QSet<qint64> LockedAmong(Database& db, const QList<qint64>& ids);

} // namespace tess::records
