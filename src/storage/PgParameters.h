#pragma once

#include "common/Namespaces.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tess::storage {

// A statement as the callers write it ("?", "?N", ":name", "@name", "$name", numbered the way
// SQLite numbers them) turned into the server's "$n" form. Text inside string literals, quoted
// names and comments is copied as it is; "::" stays a cast.
struct ServerStatementText {
    QByteArray sql;            // UTF-8, with $1..$n
    int parameterCount = 0;    // the highest n
    QHash<QString, int> names; // ":name" (with its prefix) -> n
};

ServerStatementText ToServerParameters(const QString& sql);

} // namespace tess::storage
