#include "convert/IdCard.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"

#include <QDate>

#include <array>

namespace tess::convert {

namespace {

// Integer value of a run of ASCII digits; anything else is a conversion error.
int digitsToInt(const QString& digits) {
    if (digits.isEmpty())
        throw ConvertError::notAnInteger(digits);
    int v = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            throw ConvertError::notAnInteger(digits);
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

} // namespace

QChar IDCheckChar(const QString& idNo) {
    // Weighted sum modulo 11 over the first 17 digits (ISO 7064 MOD 11-2).
    static constexpr std::array<int, 17> weights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const QString checkChars = QStringLiteral(u"10X98765432");
    if (idNo.size() < 17)
        throw ConvertError::notAnInteger(idNo);
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += digitsToInt(idNo.mid(i, 1)) * weights[size_t(i)];
    return checkChars[sum % 11];
}

QString CheckIDCardNo(const QString& idNo) {
    const qsizetype n = idNo.size();
    if (n != 15 && n != 18)
        return QStringLiteral(u"身份证号不是15位或18位(%1, 实际位数:%2)").arg(idNo, QString::number(n));

    QString century, yearDigits, monthDigits, dayDigits;
    if (n == 18) {
        century = idNo.mid(6, 2);
        const int c = digitsToInt(century);
        if (c < 18 || c > 20)
            return QStringLiteral(u"身份证号码无效:18位证号的年份前两位必须在18-20之间(%1)").arg(century);
        yearDigits = idNo.mid(8, 2);
        monthDigits = idNo.mid(10, 2);
        dayDigits = idNo.mid(12, 2);
    } else {
        century = QStringLiteral(u"19");
        yearDigits = idNo.mid(6, 2);
        monthDigits = idNo.mid(8, 2);
        dayDigits = idNo.mid(10, 2);
    }

    // The year is a number too, even where only February needs it: a letter there is a fault.
    const int year = digitsToInt(century + yearDigits);
    const int m = digitsToInt(monthDigits);
    const int d = digitsToInt(dayDigits);
    if (m < 1 || m > 12)
        return QStringLiteral(u"身份证号码无效:月份必须在01-12之间(%1)").arg(monthDigits);

    int lastDay = 31;
    if (m == 4 || m == 6 || m == 9 || m == 11)
        lastDay = 30;
    else if (m == 2)
        lastDay = QDate::isLeapYear(year) ? 29 : 28;
    if (d < 1 || d > lastDay)
        return QStringLiteral(u"身份证号码无效:日期无效,不能为零或超出当月最大值(%1)").arg(dayDigits);

    if (n == 18 && idNo[17] != IDCheckChar(idNo)) // exact: "x" is not "X"
        return QStringLiteral(u"身份证号码无效:校验位(第18位)错:(%1)").arg(idNo);
    return QString();
}

} // namespace tess::convert
