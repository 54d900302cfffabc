#include "convert/ChnMoney.h"

#include "convert/ConvertError.h"

QString CurrentMoneyUnit() {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString MoneyToChnBig(const QString&, bool, const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString NumToChnSmall(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString IntToChnBig(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString IntToChnSmall(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString YearToChnNum(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

QString MonthDayToChnNum(const QString&) {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

