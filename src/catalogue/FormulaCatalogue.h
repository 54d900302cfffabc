#pragma once

#include "common/Namespaces.h"

#include <QList>
#include <QString>

namespace tess::catalogue {

// The longest formula a field or detail column may hold.
inline constexpr int kMaxFormulaLength = 2000;

// One entry of the formula picker: its caption and the formula text it inserts.
struct FormulaEntry {
    int tag = 0;
    QString caption;
    QString formula;
};

// The entries in the order the picker shows them.
const QList<FormulaEntry>& FormulaCatalogue();
// Formula text of an entry's tag; empty for an unknown tag.
QString FormulaTemplate(int tag);
// The long-text link formula opens the long-text category picker instead of being inserted.
inline QString LongTextLinkFormula() {
    return QStringLiteral("[LONGTXTLINK]");
}

} // namespace tess::catalogue
