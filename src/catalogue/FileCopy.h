#pragma once

#include <QString>

// Copies a file's bytes over target in blocks of 1 MiB through a temporary file in the target's
// directory that is renamed into place, so a failed copy leaves the old target intact.
// Returns false and fills errorText (if given) when the copy fails.
bool CopyFileTo(const QString& source, const QString& target, QString* errorText = nullptr);
