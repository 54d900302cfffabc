#pragma once

#include <QString>

namespace tess::common {

// What the clerk reads when memory ran out (std::bad_alloc, a library's allocation failure).
inline QString OutOfMemoryText() {
    return QStringLiteral(u"内存不足");
}

} // namespace tess::common
