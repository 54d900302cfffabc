#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest show QString values in failure messages as readable UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
