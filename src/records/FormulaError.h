#pragma once

#include "common/AppError.h"
#include "common/Namespaces.h"

namespace tess::records {

// A formula or bill-number pattern that cannot be evaluated; message() is the reason the user
// reads inside the formula error message.
class FormulaError : public AppError {
public:
    explicit FormulaError(const QString& reason) : AppError(reason) {}
};

} // namespace tess::records
