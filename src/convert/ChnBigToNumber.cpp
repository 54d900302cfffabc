#include "convert/ChnBigToNumber.h"

#include "convert/ConvertError.h"

QString ChnBigToMoney(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString TakeFracDigit(QString&, const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString TakeUnitDigit(QString&, const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

int LastCharPos(const QString&, const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

