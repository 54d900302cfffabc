#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QStringList>

namespace tess::storage {
class Database;
} // namespace tess::storage

namespace tess::records {

// Pictures of picture fields live in the database directory (so backups carry them) under a
// name of their own, so moving or deleting the original never breaks a record.

// Largest picture accepted, in bytes.
inline constexpr qint64 kMaxPictureBytes = 20LL * 1024 * 1024;

enum class PictureStatus { Stored, TooLarge, NotAnImage, WriteFailed };

struct PictureResult {
    PictureStatus status = PictureStatus::WriteFailed;
    QString name;      // the stored file's name (what the field keeps) when Stored
    QString errorText; // the system's reason when WriteFailed
};

// The file's kind by its first bytes: "png", "jpg", "bmp" or "gif"; empty for anything else.
QString PictureKind(const QString& path);
// The same from a file's first bytes (at least 8 of them, or the whole file when shorter).
QString PictureKindOf(const QByteArray& head);

// Copies a PNG, JPEG, BMP or GIF file of at most kMaxPictureBytes into the picture directory of
// dbPath (made 0700 when missing) as a new 0600 file named by a unique stamp and its kind.
PictureResult StorePicture(const QString& dbPath, const QString& source);

// Where a field's picture is read from: the picture directory, or for a value stored before
// pictures were copied there, the temporary directory. Empty when neither holds the file.
QString PicturePath(const QString& dbPath, const QString& tempPath, const QString& value);

// True when a record holds name as the value of any of its columns. Database errors (DbError)
// pass to the caller.
bool PictureInUse(Database& db, const QString& name);
// Removes from the picture directory of dbPath each named file that no record refers to any
// more (run after the change that dropped it has been committed). A file still in use, one
// kept in the temporary directory by an older version, and any file when the records cannot be
// read are kept. Returns the names removed.
QStringList RemoveUnusedPictures(Database& db, const QString& dbPath, const QStringList& names);

} // namespace tess::records
