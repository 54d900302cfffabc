#pragma once

#include <QString>

// A number text taken apart into its decimal digits, so that amounts are rounded exactly as
// they were written and never through binary floating point (1.005 rounds to 1.01).
struct DecimalText {
    bool negative = false; // the value is below zero (so "-0" is not negative)
    QString intDigits;     // integer digits without leading zeros, at least "0"
    QString fracDigits;    // fraction digits; only the first few are kept, enough to round
};

// Reads text such as "-12.5", " 3 ", ".5", "1e3". Throws ConvertError when the text is not a
// number or has more than maxIntDigits integer digits.
DecimalText ParseDecimalText(const QString& text, int maxIntDigits);

// The magnitude rounded half away from zero to `decimals` places, written without grouping:
// integer digits, and when decimals > 0 the point and exactly `decimals` digits.
// Throws ConvertError when rounding carries the integer part past maxIntDigits.
QString FormatRoundedMagnitude(const DecimalText& value, int decimals, int maxIntDigits);
