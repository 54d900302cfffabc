#pragma once

#include <QString>

// What the clerk reads when memory ran out (std::bad_alloc, a library's allocation failure).
inline QString OutOfMemoryText() {
    return QStringLiteral(u"内存不足");
}
