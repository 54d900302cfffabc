#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::catalogue {

// One row of the category tree table (or of a tree table built the same way).
struct CategoryRow {
    QString TypeCode;
    QString TypeName;
    QString ParTypeCode;
    int ClassLeveal = 0;
};

} // namespace tess::catalogue
