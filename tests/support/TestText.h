#pragma once

#include <QString>

#include "common/Namespaces.h"
#include <ostream>

using namespace tess::all;

// Lets GoogleTest show QString values in failure messages as readable UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// A QString from a UTF-16 literal: S(u"合同").
inline QString S(const char16_t* text) {
    return QString::fromUtf16(text);
}

// The placeholder of a name as a base document holds it: "[<name>]".
inline QString ph(const QString& name) {
    return QStringLiteral("[<") + name + QStringLiteral(">]");
}
