#include "convert/TCalculator.h"

#include "convert/ConvertError.h"

double TCalculator::Calculate(const QString&) const {
    throw ConvertError(QStringLiteral(u"not built yet"));
}

