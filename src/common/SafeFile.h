#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file through a temporary file in the same directory that is flushed to disk
// and renamed over the target, so a failure never leaves a half-written file behind.
// Returns false and fills errorText (if given) on failure; the target is then untouched.
bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* errorText = nullptr);

// Reads a whole small text file as UTF-8; an empty text when it does not exist.
QString ReadTextFile(const QString& path);
