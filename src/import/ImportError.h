#pragma once

#include "common/AppError.h"
#include "common/Namespaces.h"

namespace tess::importing {

// A workbook that cannot be read or an import that was refused; message() is what the user reads.
class ImportError : public AppError {
public:
    explicit ImportError(const QString& message) : AppError(message) {}
};

} // namespace tess::importing
