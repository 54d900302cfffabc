#include "convert/EngMoney.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "convert/DecimalText.h"

#include <QStringList>

#include <array>

namespace tess::convert {

namespace {

constexpr std::array<const char16_t*, 20> kUnder20 = {
    u"",         u"ONE",     u"TWO",     u"THREE",     u"FOUR",     u"FIVE",    u"SIX",
    u"SEVEN",    u"EIGHT",   u"NINE",    u"TEN",       u"ELEVEN",   u"TWELVE",  u"THIRTEEN",
    u"FOURTEEN", u"FIFTEEN", u"SIXTEEN", u"SEVENTEEN", u"EIGHTEEN", u"NINETEEN"};
constexpr std::array<const char16_t*, 10> kTens = {u"",      u"",      u"TWENTY",  u"THIRTY", u"FORTY",
                                                   u"FIFTY", u"SIXTY", u"SEVENTY", u"EIGHTY", u"NINETY"};

const QString kHundredConnector = QStringLiteral(u" HUNDRED AND");

qint64 digitsValue(const QString& digits) {
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok);
    if (!ok)
        throw ConvertError::notAnInteger(digits);
    return v;
}

// Words of one group of three digits inside an amount. A hundred with nothing after it reads
// "ONE HUNDRED": the connector only joins words that follow.
QString groupWords(const QString& digits) {
    QString w = EnglishHundreds(digits);
    if (w.endsWith(kHundredConnector))
        w.chop(4); // " AND"
    return w;
}

} // namespace

QString EnglishUnder20(const QString& digits) {
    const qint64 v = digitsValue(digits);
    return v >= 0 && v < 20 ? QString::fromUtf16(kUnder20[size_t(v)]) : QString();
}

QString EnglishTens(const QString& digits) {
    const qint64 v = digitsValue(digits);
    if (v < 20)
        return EnglishUnder20(digits);
    // Meant for two digits; larger values read their last two.
    const qint64 tens = (v / 10) % 10;
    const qint64 ones = v % 10;
    QString w = QString::fromUtf16(kTens[size_t(tens)]);
    if (ones != 0)
        w += u'-' + QString::fromUtf16(kUnder20[size_t(ones)]);
    return w;
}

QString EnglishHundreds(const QString& digits) {
    const qint64 v = digitsValue(digits);
    const QString t = QString::number(v);
    if (v <= 19)
        return EnglishUnder20(t);
    if (v <= 99)
        return EnglishTens(t);
    QString w = QString::fromUtf16(kUnder20[size_t(t[0].unicode() - u'0')]) + kHundredConnector;
    const qint64 r = v % 100;
    if (r >= 1 && r <= 19)
        w += u' ' + EnglishUnder20(QString::number(r));
    else if (r >= 20 && r <= 99)
        w += u' ' + EnglishTens(QString::number(r));
    return w;
}

// Groups that are zero are left out with their connector, so amounts read as a bank clerk
// writes them: 100 → ONE HUNDRED ONLY, 1000000 → ONE MILLION ONLY, 2000000000.05 → TWO BILLION
// AND FIVE CENTS ONLY. Between words that are there the connectors stand as usual
// (ONE THOUSAND AND FIVE). The amount is first rounded to whole cents (half away from zero), so
// 0.015 is two cents and never "fifteen cents".
QString MoneyToEnglish(double value) {
    if (!(value >= 0 && value < 999999999999.995)) // NaN fails here as well
        throw ConvertError(QStringLiteral(u"金额超出英文大写的范围（0 至 999999999999.99）：%1")
                               .arg(QString::number(value, 'g', 15)));
    if (value < 0.005)
        return QStringLiteral(u"ZERO"); // nothing left once rounded to cents
    // At most 15 significant digits, as the amount was meant, then cents.
    const QString written = QString::number(value, 'g', 15);
    const QString rounded = FormatRoundedMagnitude(ParseDecimalText(written, 15), 2, 15);
    const qsizetype point = rounded.indexOf(u'.');
    const QString intDigits = rounded.left(point);
    const QString cents = rounded.mid(point + 1);

    static const std::array<const char16_t*, 4> scales = {u"", u" THOUSAND", u" MILLION", u" BILLION"};
    QStringList parts;
    for (int g = 3; g >= 0; --g) {
        const qsizetype end = intDigits.size() - 3 * g;
        if (end <= 0)
            continue;
        const QString groupDigits =
            intDigits.mid(qMax<qsizetype>(0, end - 3), end - qMax<qsizetype>(0, end - 3));
        const QString w = groupWords(groupDigits);
        if (!w.isEmpty())
            parts << w + QString::fromUtf16(scales[size_t(g)]);
    }
    const QString words = parts.join(QStringLiteral(u" AND "));
    const QString centWords = EnglishHundreds(cents);

    const QString centUnit =
        cents.toInt() == 1 ? QStringLiteral(u" CENT ONLY") : QStringLiteral(u" CENTS ONLY");

    if (!words.isEmpty() && !centWords.isEmpty())
        return words + QStringLiteral(u" AND ") + centWords + centUnit;
    if (!words.isEmpty())
        return words + QStringLiteral(u" ONLY");
    if (!centWords.isEmpty())
        return centWords + centUnit;
    return QStringLiteral(u"ZERO");
}

} // namespace tess::convert
