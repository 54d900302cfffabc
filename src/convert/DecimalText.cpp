/*
 * Reads number text into a sign, integer digits and a capped run of fraction digits, rounds such a
 * value by arithmetic on its digit string, and adds lists of number texts as fixed-point integers.
 * ParseDecimalText produces the DecimalText that FormatRoundedMagnitude consumes. DecimalSum
 * chains the two: each value is formatted to ten places and its digits are read back as a 128-bit
 * count of ten-billionths, so no step goes through binary floating point.
 */
#include "convert/DecimalText.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "convert/TextHelpers.h"

namespace tess::convert {

namespace {

// Enough fraction digits for every rounding the conversions do (two decimals need the third).
constexpr int kKeptFracDigits = 20;
// Exponents beyond this cannot be meant; they would only make huge digit strings.
constexpr int kMaxExponent = 100000;

ConvertError tooManyDigits(const QString& text, int maxIntDigits) {
    return ConvertError(QStringLiteral(u"数值 \"%1\" 的整数位数过多，最多只能转换%2位")
                            .arg(text, QString::number(maxIntDigits)));
}

} // namespace

// Scans an optional sign, then digits with at most one point, then an optional exponent; any
// character left over rejects the whole text. Example "1.5e2": mantissa "15", pointPos 1, exponent
// 2, so point is 3 and intDigits becomes "150".
DecimalText ParseDecimalText(const QString& text, int maxIntDigits) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool minus = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        minus = s[i] == u'-';
        ++i;
    }
    QString mantissa;        // all digits of the mantissa, point removed
    qsizetype pointPos = -1; // digits before the point
    while (i < s.size() && (IsAsciiDigit(s[i]) || s[i] == u'.')) {
        if (s[i] == u'.') {
            if (pointPos >= 0)
                throw ConvertError::notANumber(text);
            pointPos = mantissa.size();
        } else {
            mantissa.append(s[i]);
        }
        ++i;
    }
    if (mantissa.isEmpty())
        throw ConvertError::notANumber(text);
    if (pointPos < 0)
        pointPos = mantissa.size();

    qint64 exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expMinus = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            expMinus = s[i] == u'-';
            ++i;
        }
        const qsizetype expStart = i;
        while (i < s.size() && IsAsciiDigit(s[i])) {
            // Accumulation stops once the exponent is already past what kMaxExponent allows, so a
            // long run of exponent digits cannot overflow qint64; the remaining digits are still
            // consumed.
            if (exponent < kMaxExponent * 10)
                exponent = exponent * 10 + (s[i].unicode() - u'0');
            ++i;
        }
        if (i == expStart)
            throw ConvertError::notANumber(text);
        if (expMinus)
            exponent = -exponent;
    }
    if (i != s.size())
        throw ConvertError::notANumber(text);

    DecimalText result;
    qsizetype lead = 0;
    while (lead < mantissa.size() && mantissa[lead] == u'0')
        ++lead;
    // Zero returns before the exponent check and without the sign, so "-0" and "0e999999" both
    // give a non-negative "0".
    if (lead == mantissa.size()) { // zero, whatever its sign or exponent
        result.intDigits = QStringLiteral(u"0");
        return result;
    }
    result.negative = minus;
    // Only a large positive exponent is rejected; a large negative one just makes point very
    // negative and falls into the rounds-to-zero branch below.
    if (exponent > kMaxExponent)
        throw tooManyDigits(text, maxIntDigits);
    const QString digits = mantissa.mid(lead);
    // Digits before the point once leading zeros are gone; may be zero or negative.
    const qint64 point = qint64(pointPos) - lead + exponent;
    if (point > maxIntDigits)
        throw tooManyDigits(text, maxIntDigits);
    // Example "0.0012": mantissa "00012", lead 3, pointPos 1, so point is -2; fracDigits becomes
    // "00" + "12" = "0012" and intDigits "0".
    if (point <= 0) {
        result.intDigits = QStringLiteral(u"0");
        if (-point < kKeptFracDigits)
            result.fracDigits = QString(-point, u'0') + digits.left(kKeptFracDigits + point);
        return result; // a value below the kept digits rounds to zero
    }
    // An exponent can push the point past the written digits, which are padded with zeros: "12e3"
    // has digits "12" and point 5, giving "12000".
    result.intDigits = digits.left(point);
    if (result.intDigits.size() < point)
        result.intDigits += QString(point - result.intDigits.size(), u'0');
    result.fracDigits = digits.mid(point, kKeptFracDigits);
    return result;
}

// Rounds on the digit string with the point removed, so a carry runs through fraction and integer
// alike. Example 9.995 to two places: digits "999", the third fraction digit is 5, every 9 turns
// to 0 and a 1 is prepended, giving "1000", intPart "10" and the result "10.00".
QString FormatRoundedMagnitude(const DecimalText& value, int decimals, int maxIntDigits) {
    QString frac = value.fracDigits.left(decimals);
    if (frac.size() < decimals)
        frac += QString(decimals - frac.size(), u'0');
    QString digits = value.intDigits + frac;
    const bool roundUp = value.fracDigits.size() > decimals && value.fracDigits[decimals] >= u'5';
    if (roundUp) {
        qsizetype k = digits.size() - 1;
        while (k >= 0 && digits[k] == u'9') {
            digits[k] = u'0';
            --k;
        }
        if (k >= 0)
            digits[k] = QChar(digits[k].unicode() + 1);
        else
            digits.prepend(u'1');
    }
    QString intPart = digits.left(digits.size() - decimals);
    // "0" stays a single digit; a carry may only have added one in front.
    if (intPart.size() > 1 && intPart[0] == u'0')
        intPart.remove(0, 1);
    // Checked after rounding because a carry can add a digit: 999.5 rounded to no places with a
    // limit of 3 becomes "1000" and throws.
    if (intPart.size() > maxIntDigits)
        throw ConvertError(QStringLiteral(u"数值的整数位数过多，最多只能转换%1位").arg(maxIntDigits));
    if (decimals == 0)
        return intPart;
    return intPart + u'.' + digits.right(decimals);
}

// Each value becomes a whole count of 10^-10 units: "1,234.5" loses its comma, is formatted as
// "1234.5000000000", and the digit filter skips the point to read 12345000000000.
QString DecimalSum(const QStringList& values, int maxIntDigits) {
    constexpr int kScale = 10; // fraction digits kept
    __int128 total = 0;
    for (const QString& value : values) {
        QString text = value.trimmed();
        text.remove(u',');
        if (text.isEmpty())
            continue;
        const DecimalText parsed = ParseDecimalText(text, maxIntDigits);
        __int128 scaled = 0;
        for (const QChar c : FormatRoundedMagnitude(parsed, kScale, maxIntDigits))
            if (IsAsciiDigit(c))
                scaled = scaled * 10 + (c.unicode() - u'0');
        total += parsed.negative ? -scaled : scaled;
    }
    const bool negative = total < 0;
    // Negates via total + 1 so that even the smallest __int128 value has a magnitude that fits the
    // unsigned type.
    unsigned __int128 magnitude = negative ? (unsigned __int128)(-(total + 1)) + 1 : (unsigned __int128)total;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    // Pads to at least eleven digits so one integer digit remains. Example -0.25: total
    // -2500000000, digits "2500000000" become "02500000000", whole "0", fraction trimmed to "25",
    // output "-0.25".
    while (digits.size() <= kScale)
        digits.prepend(u'0');
    QString whole = digits.left(digits.size() - kScale);
    QString fraction = digits.right(kScale);
    while (!fraction.isEmpty() && fraction.endsWith(u'0'))
        fraction.chop(1);
    QString out = negative ? QStringLiteral("-") : QString();
    out += whole;
    if (!fraction.isEmpty())
        out += u'.' + fraction;
    return out;
}

} // namespace tess::convert
