#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::catalogue {

// Copies a file's bytes over target in blocks of 1 MiB through a temporary file in the target's
// directory that is synced and renamed into place, so a failed copy leaves the old target
// intact. The copy is readable by its owner only (0600). Returns false and fills errorText (if
// given) with the system's reason ("No space left on device") when the copy fails.
bool CopyFileTo(const QString& source, const QString& target, QString* errorText = nullptr);

} // namespace tess::catalogue
