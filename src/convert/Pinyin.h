#pragma once

#include "common/Namespaces.h"

#include <QChar>
#include <QString>

namespace tess::convert {

// Initial letters of the pinyin of the Chinese characters in text (张三 → ZS). ASCII letters
// and digits are kept, other ASCII is dropped, characters outside the first GB2312 level give
// a space.
QString GetPYHeadChars(const QString& text);

// Letter for the two-byte GB2312 code firstByte × 256 + secondByte, or a space.
QChar GetPYHeadChar(unsigned char firstByte, unsigned char secondByte);

} // namespace tess::convert
