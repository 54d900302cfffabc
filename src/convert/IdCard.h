#pragma once

#include "common/Namespaces.h"

#include <QChar>
#include <QString>

namespace tess::convert {

// Validates a resident identity number (15 or 18 characters): the empty text when it passes,
// else the message to show to the user. Throws ConvertError when a place that is read as a
// number (century, year, month, day, the 17 digits of the check) holds anything but digits.
QString CheckIDCardNo(const QString& idNo);

// Check character ("0" … "9" or "X") of the first 17 digits of an 18-character number.
// Throws ConvertError when one of them is not a digit or the text is shorter than 17.
QChar IDCheckChar(const QString& idNo);

} // namespace tess::convert
