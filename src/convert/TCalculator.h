#pragma once

#include <QString>

// Evaluates arithmetic with + - * /, parentheses and a leading minus sign (at the start or
// right after "("). Throws ConvertError with the user's message for malformed input:
// "表达式格式错误", "括号不匹配", "无效字符: c", "除数不能为零", or a number that cannot be read.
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
