#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TDM;

// The statements behind the record list's commands (delete, lock, earlier values). Database errors (DbError)
// pass to the caller.

// Deletes the records with these ids in one transaction (in chunks, so that any number fits into
// the statements); nothing for an empty list.
void DeleteRecords(TDM& dm, const QList<qint64>& ids);
// Sets LockStu of the records to 1 (lock) or 0 in one transaction.
void SetRecordsLocked(TDM& dm, const QList<qint64>& ids, bool lock);
// Distinct non-empty earlier values of a value column in a category, newest first, at most limit.
QStringList HistoryValues(TDM& dm, const QString& typeCode, const QString& column, int limit = 200);
