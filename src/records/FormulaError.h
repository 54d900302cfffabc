#pragma once

#include "common/AppError.h"

// A formula or bill-number pattern that cannot be evaluated; message() is the reason the user
// reads inside the formula error message.
class FormulaError : public AppError {
public:
    explicit FormulaError(const QString& reason) : AppError(reason) {}
};
