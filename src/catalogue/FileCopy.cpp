#include "catalogue/FileCopy.h"

#include "common/SafeFile.h"

bool CopyFileTo(const QString& source, const QString& target, QString* errorText) {
    return CopyFileAtomically(source, target, errorText);
}
