#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QStringList>

namespace tess::convert {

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

// The exact sum of number texts such as "1,234.50", "-3", " .5 " (empty texts count as 0),
// without binary floating point: 0.1 three times is "0.3". Fractions are kept to ten places
// (beyond that, each value is rounded half away from zero); the result is written without
// grouping and without trailing fraction zeros ("1234", "-0.25"). Throws ConvertError for a
// text that is not a number or whose integer part has more than maxIntDigits digits.
QString DecimalSum(const QStringList& values, int maxIntDigits = 15);

} // namespace tess::convert
