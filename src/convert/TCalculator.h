#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::convert {

// Evaluates arithmetic with + - * /, parentheses and signs: a "-" or "+" where a value is due
// (at the start, after an operator or "(") is the sign of the value that follows. Throws ConvertError with
// the user's message for malformed input: "表达式格式错误", "括号不匹配", "无效字符: c", "除数不能为零", or a
// number that cannot be read.
class TCalculator {
public:
    TCalculator() = default;

    // The value of expression rounded to precision() decimals, halves to even.
    double Calculate(const QString& expression) const;

    int precision() const { return FPrecision; }
    void setPrecision(int decimals) { FPrecision = decimals; }

private:
    int FPrecision = 10;
};

} // namespace tess::convert
