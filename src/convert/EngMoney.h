#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::convert {

// Amounts in English capital words in the style of bank documents:
// 123.45 → ONE HUNDRED AND TWENTY-THREE AND FORTY-FIVE CENTS ONLY.
// One cent is "ONE CENT". An amount that is zero once rounded to cents gives "ZERO"; a negative
// amount or one of a trillion or more throws ConvertError with the message the clerk reads.
QString MoneyToEnglish(double value);

// Word of the integer value of a text of digits: 1 … 19; empty for 0 and above 19.
// Throws ConvertError when the text is not an integer.
QString EnglishUnder20(const QString& digits);

// Words of a value up to 99: below 20 as EnglishUnder20, else TWENTY-ONE, NINETY.
QString EnglishTens(const QString& digits);

// Words of a group of at most three digits: 105 → ONE HUNDRED AND FIVE.
QString EnglishHundreds(const QString& digits);

} // namespace tess::convert
