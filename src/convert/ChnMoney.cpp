#include "convert/ChnMoney.h"

#include "common/Namespaces.h"
#include "common/Session.h"
#include "convert/DecimalText.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tess::convert {

namespace {

// The working table of one conversion holds 100 position texts: the point, two decimals and
// at most 97 integer digits. Longer numbers are rejected rather than written past the table.
constexpr int kMaxPositions = 100;
constexpr int kMaxIntDigits = kMaxPositions - 3;

using DigitTable = std::array<const char16_t*, 10>;

constexpr DigitTable kCapitalDigits = {u"零", u"壹", u"贰", u"叁", u"肆", u"伍", u"陆", u"柒", u"捌", u"玖"};
constexpr DigitTable kLowerDigits = {u"零", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};
constexpr DigitTable kYearDigits = {u"○", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};
constexpr DigitTable kMonthDayDigits = {u"十", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};

// Unit texts of positions 0 to 15, counted from the right end of the "0.00" text; the combined
// unit carries the 万 or 亿 of its group when that position itself wrote nothing.
struct Units {
    std::array<const char16_t*, 16> plain;
    std::array<const char16_t*, 16> combined;
};

constexpr Units kMoneyUnits = {{u"分", u"角", u"", u"", u"拾", u"佰", u"仟", u"万", u"拾", u"佰", u"仟",
                                u"亿", u"拾", u"佰", u"仟", u"万"},
                               {u"", u"", u"", u"", u"", u"", u"", u"", u"拾万", u"佰万", u"仟万", u"",
                                u"拾亿", u"佰亿", u"仟亿", u"万亿"}};
constexpr Units kSmallNumUnits = {
    {u"", u"", u"", u"", u"十", u"百", u"千", u"万", u"十", u"百", u"千", u"亿", u"十", u"百", u"千", u"万"},
    {u"", u"", u"", u"", u"", u"", u"", u"", u"十万", u"百万", u"千万", u"", u"十亿", u"百亿", u"千亿",
     u"万亿"}};
constexpr Units kBigIntUnits = {{u"分", u"角", u"", u"", u"拾", u"佰", u"仟", u"萬", u"拾", u"佰", u"仟",
                                 u"億", u"拾", u"佰", u"仟", u"萬"},
                                {u"", u"", u"", u"", u"", u"", u"", u"", u"拾萬", u"佰萬", u"仟萬", u"",
                                 u"拾億", u"佰億", u"仟億", u"萬億"}};
constexpr Units kSmallIntUnits = {{u"分", u"角", u"", u"", u"十", u"百", u"千", u"万", u"十", u"百", u"千",
                                   u"亿", u"十", u"百", u"千", u"万"},
                                  {u"", u"", u"", u"", u"", u"", u"", u"", u"十万", u"百万", u"千万", u"",
                                   u"十亿", u"百亿", u"千亿", u"万亿"}};

QString text(const char16_t* s) {
    return QString::fromUtf16(s);
}

struct Converted {
    QString text;
    bool negative = false;
};

// Writes the "####0.00" form of valueText position by position, right to left. Each position
// looks only at the up to three positions to its right, which are settled already; a position
// counts as zero when it reads "零" or nothing.
Converted convertAmount(const QString& valueText, const DigitTable& digits, const Units& units,
                        const QString& pointText) {
    const DecimalText value = ParseDecimalText(valueText, kMaxIntDigits);
    const QString s = FormatRoundedMagnitude(value, 2, kMaxIntDigits);
    const int n = int(s.size());
    const QString zero = text(digits[0]);

    // t[i] for i = 1 … n as the rules count; t[n + 1 …] stay empty so look-ahead is safe.
    std::vector<QString> t(size_t(n) + 4);
    const auto isZero = [&](int i) { return t[size_t(i)].isEmpty() || t[size_t(i)] == zero; };

    QString result;
    for (int i = n; i >= 1; --i) {
        const int k = n - i;
        const QChar c = s[i - 1];
        QString& cur = t[size_t(i)];
        cur = c == u'.' ? pointText : text(digits[size_t(c.unicode() - u'0')]);

        if (k == 0) {
            if (cur == zero)
                cur.clear();
            else
                cur += text(units.plain[0]);
        } else if (k == 2) {
            // the point: its text stands as it is
        } else if (k == 3) {
            if (cur == zero)
                cur.clear();
        } else if (k <= 15) { // k = 1 and 4 … 15
            if (cur == zero) {
                // One 零 stands for a run of zeros followed by a non-zero position.
                if (isZero(i + 1))
                    cur.clear();
            } else {
                bool combined = false;
                if (k == 8 || k == 12)
                    combined = isZero(i + 1);
                else if (k == 9 || k == 13)
                    combined = isZero(i + 1) && isZero(i + 2);
                else if (k == 10 || k == 14 || k == 15)
                    combined = isZero(i + 1) && isZero(i + 2) && isZero(i + 3);
                cur += text(combined ? units.combined[size_t(k)] : units.plain[size_t(k)]);
            }
        }
        // k >= 16: no unit above 万亿, the digit stands bare.
        result.prepend(cur);
    }
    // An amount that rounds to zero has no sign: -0.001 is 零元, never 欠元.
    const bool negative =
        value.negative && std::any_of(s.begin(), s.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    return {result, negative};
}

// Integer digits of |x| rounded half away from zero.
QString roundedIntegerDigits(const QString& valueText) {
    const DecimalText value = ParseDecimalText(valueText, kMaxIntDigits);
    return FormatRoundedMagnitude(value, 0, kMaxIntDigits);
}

QString mapDigits(const QString& digitText, const DigitTable& table) {
    QString result;
    for (QChar c : digitText)
        result += text(table[size_t(c.unicode() - u'0')]);
    return result;
}

QString intToChn(const QString& valueText, const DigitTable& digits, const Units& units) {
    if (valueText == QStringLiteral(u"0") || valueText == QStringLiteral(u"0.00"))
        return QStringLiteral(u"零");
    Converted c = convertAmount(valueText, digits, units, QString());
    if (c.negative)
        c.text.prepend(u'欠');
    if (c.text.isEmpty())
        return QStringLiteral(u"零");
    return c.text;
}

} // namespace

QString CurrentMoneyUnit() {
    const Session* session = Session::current();
    // A store without a unit (no parameter row, or an empty unit) writes amounts in 元.
    if (!session || session->MoneyUnit.isEmpty())
        return QStringLiteral(u"元");
    return session->MoneyUnit;
}

QString MoneyToChnBig(const QString& valueText, bool withZheng, const QString& moneyUnit) {
    Converted c = convertAmount(valueText, kCapitalDigits, kMoneyUnits, moneyUnit);
    const QString zheng = withZheng ? QStringLiteral(u"整") : QString();
    QString& r = c.text;
    if (r.isEmpty() || (!r.endsWith(u'角') && !r.endsWith(u'分')))
        r += zheng;
    if (c.negative)
        r.prepend(u'欠');
    if (r == moneyUnit + zheng)
        r = QStringLiteral(u"零") + moneyUnit + zheng;
    return r;
}

QString NumToChnSmall(const QString& valueText) {
    Converted c = convertAmount(valueText, kLowerDigits, kSmallNumUnits, QString());
    if (c.negative)
        c.text.prepend(u'负');
    return c.text;
}

QString IntToChnBig(const QString& valueText) {
    return intToChn(valueText, kCapitalDigits, kBigIntUnits);
}

QString IntToChnSmall(const QString& valueText) {
    return intToChn(valueText, kLowerDigits, kSmallIntUnits);
}

QString YearToChnNum(const QString& valueText) {
    return mapDigits(roundedIntegerDigits(valueText), kYearDigits);
}

QString MonthDayToChnNum(const QString& valueText) {
    QString r = mapDigits(roundedIntegerDigits(valueText), kMonthDayDigits);
    if (r.size() == 2)
        r.insert(1, u'十');
    if (r.size() >= 3 && r[2] == u'十')
        r.remove(2, 1);
    if (r == QStringLiteral(u"一十"))
        r = QStringLiteral(u"十");
    if (r.size() == 3 && r.startsWith(QStringLiteral(u"一十")))
        r.remove(0, 1);
    return r;
}

} // namespace tess::convert
