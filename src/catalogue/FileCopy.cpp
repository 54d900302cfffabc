/*
 * Forwards the copy to CopyFileAtomically, placing it under this namespace's name.
 */
#include "catalogue/FileCopy.h"

#include "common/Namespaces.h"
#include "common/SafeFile.h"

namespace tess::catalogue {

bool CopyFileTo(const QString& source, const QString& target, QString* errorText) {
    return CopyFileAtomically(source, target, errorText);
}

} // namespace tess::catalogue
