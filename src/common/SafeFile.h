#pragma once

#include <QByteArray>
#include <QString>

// Files of the data directory hold the clerk's contracts: whatever the umask, a file written
// here is readable by its owner only (0600), and a directory made for them is private (0700).

// Writes a whole file through a temporary file in the same directory that is flushed to disk
// and renamed over the target, so a failure never leaves a half-written file behind. The file
// is always left 0600. Returns false and fills errorText (if given, the system's reason) on
// failure; the target is then untouched.
bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* errorText = nullptr);

// Copies a file's bytes over target the same way (in blocks of 1 MiB, synced, renamed, 0600).
bool CopyFileAtomically(const QString& source, const QString& target, QString* errorText = nullptr);

// Creates one directory with mode 0700 whatever the umask; true when it exists afterwards (an
// existing directory keeps its mode).
bool MakePrivateDir(const QString& path);

// Where a write to path lands under the rules every output of the program follows (documents,
// backups): a new file; a regular file that may be written; for a symbolic link, the file it
// points to (which may not exist yet). A directory, device, pipe or socket, and a file without
// write permission, are refused. Returns the path to write and sets *existingMode to the
// permissions of the file found there (0 when there is none); on refusal returns an empty
// array and sets *errorText to the message naming path.
QByteArray OutputTargetPath(const QString& path, unsigned* existingMode, QString* errorText);

// Reads a whole small text file as UTF-8; an empty text when it does not exist.
QString ReadTextFile(const QString& path);
