#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::convert {

// Reads an amount written in Chinese numerals back into a number text with two decimals
// (壹万贰仟叁佰肆拾伍元陆角柒分 → 12345.67). A plain decimal number comes back unchanged,
// the empty text gives "0". Never throws; characters it cannot read count as zero.
QString ChnBigToMoney(const QString& text);

// Reads one decimal place (unit 角 or 分) from the end of rest and shortens rest.
QString TakeFracDigit(QString& rest, const QString& unit);

// Reads one integer place ending in unit from the end of rest and shortens rest; the empty
// text when rest does not end with unit (rest unchanged).
QString TakeUnitDigit(QString& rest, const QString& unit);

// Position (from 1) of the last occurrence of the one-character text ch in text, -1 if none.
int LastCharPos(const QString& ch, const QString& text);

} // namespace tess::convert
