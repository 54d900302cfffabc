#include "convert/EngMoney.h"

#include "convert/ConvertError.h"

QString MoneyToEnglish(double) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString EnglishUnder20(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString EnglishTens(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString EnglishHundreds(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

