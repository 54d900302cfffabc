#include "convert/Pinyin.h"

#include "convert/ConvertError.h"

QString GetPYHeadChars(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QChar GetPYHeadChar(unsigned char, unsigned char) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

