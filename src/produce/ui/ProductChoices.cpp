/*
 * FindPrefixChoice and StorePrefixChoice read and write lines of the form
 * "<typeCode>:first<TAB>second" in a string list. Both act only on the first line starting with
 * the type code and a colon.
 */
#include "produce/ui/ProductChoices.h"
#include "common/Namespaces.h"

namespace tess::produce::ui {

PrefixChoice FindPrefixChoice(const QStringList& fileFJ, const QString& typeCode) {
    PrefixChoice choice;
    const QString start = typeCode + u':';
    for (const QString& line : fileFJ) {
        if (!line.startsWith(start))
            continue;
        // The value runs from after the first colon. With no tab, it all goes into first and
        // second stays empty.
        const QString rest = line.mid(line.indexOf(u':') + 1);
        const qsizetype tab = rest.indexOf(u'\t');
        choice.found = true;
        choice.first = tab < 0 ? rest : rest.left(tab);
        choice.second = tab < 0 ? QString() : rest.mid(tab + 1);
        break;
    }
    return choice;
}

void StorePrefixChoice(QStringList& fileFJ, const QString& typeCode, const QString& first,
                       const QString& second) {
    const QString start = typeCode + u':';
    const QString line = start + first + u'\t' + second;
    // Only the first matching line is replaced; with none, the line is appended.
    for (QString& existing : fileFJ) {
        if (existing.startsWith(start)) {
            existing = line;
            return;
        }
    }
    fileFJ.append(line);
}

} // namespace tess::produce::ui
