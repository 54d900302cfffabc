#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QStringList>

namespace tess::produce::ui {

// The choices the production window remembers between runs.

// The files themselves are read and written through DataFiles (LastPath.Txt, FileFJRem.Txt).

// The remembered prefix fields of a category from the lines of "FileFJRem.Txt": the text after
// the first ":" of the first line that begins with typeCode + ":", split at its first tab.
struct PrefixChoice {
    bool found = false;
    QString first;
    QString second;
};
PrefixChoice FindPrefixChoice(const QStringList& fileFJ, const QString& typeCode);
// Replaces the category's line (or appends one) with typeCode + ":" + first + tab + second.
void StorePrefixChoice(QStringList& fileFJ, const QString& typeCode, const QString& first,
                       const QString& second);

} // namespace tess::produce::ui
