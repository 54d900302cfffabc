#include "convert/IdCard.h"

#include "convert/ConvertError.h"

QString CheckIDCardNo(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QChar IDCheckChar(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

