#include "convert/ChnBigToNumber.h"
#include "common/Namespaces.h"

namespace tess::convert {

namespace {

const QString kLowerDigitChars = QStringLiteral(u"零一二三四五六七八九");
const QString kCapitalDigitChars = QStringLiteral(u"零壹贰叁肆伍陆柒捌玖");
const QChar kZero = u'零';

// Value 0 … 9 of a Chinese digit (lowercase or capital), -1 for any other character.
int chnDigitValue(QChar c) {
    qsizetype v = kLowerDigitChars.indexOf(c);
    if (v < 0)
        v = kCapitalDigitChars.indexOf(c);
    return int(v);
}

// Digits with at most one point and an optional leading minus, as typed into a number field.
bool isPlainNumber(const QString& text) {
    bool hasDigit = false;
    int points = 0;
    for (QChar c : text.startsWith(u'-') ? QStringView(text).mid(1) : QStringView(text)) {
        if (c == u'.')
            ++points;
        else if (c >= u'0' && c <= u'9')
            hasDigit = true;
        else
            return false;
    }
    return hasDigit && points <= 1;
}

// One integer place: the first unit, else the second, else a zero place.
QString takePlace(QString& rest, const QString& first, const QString& second) {
    QString d = TakeUnitDigit(rest, first);
    if (d.isEmpty())
        d = TakeUnitDigit(rest, second);
    if (d.isEmpty())
        d = QStringLiteral(u"0");
    return d;
}

// Tens, hundreds and thousands of one four-digit group, prepended to r.
void takeGroupPlaces(QString& rest, QString& r) {
    r.prepend(takePlace(rest, QStringLiteral(u"拾"), QStringLiteral(u"十")));
    r.prepend(takePlace(rest, QStringLiteral(u"佰"), QStringLiteral(u"百")));
    r.prepend(takePlace(rest, QStringLiteral(u"仟"), QStringLiteral(u"千")));
}

// A 零 between two groups (壹万零伍佰, 壹拾亿零壹仟万) belongs to no place of either.
void dropTrailingZero(QString& rest) {
    if (rest.endsWith(kZero))
        rest.chop(1);
}

} // namespace

int LastCharPos(const QString& ch, const QString& text) {
    if (ch.isEmpty())
        return -1;
    const qsizetype p = text.lastIndexOf(ch[0]);
    return p < 0 ? -1 : int(p) + 1;
}

QString TakeFracDigit(QString& rest, const QString& unit) {
    if (rest.endsWith(kZero)) {
        rest.chop(1);
        return QStringLiteral(u"0");
    }
    const int p = LastCharPos(unit, rest);
    if (p < 1)
        return QStringLiteral(u"0");
    if (p == 1) { // the unit stands first: no digit before it
        rest.clear();
        return QStringLiteral(u"0");
    }
    const int v = chnDigitValue(rest[p - 2]);
    rest.truncate(p - 2);
    return QString::number(v < 0 ? 0 : v);
}

QString TakeUnitDigit(QString& rest, const QString& unit) {
    if (rest.endsWith(kZero)) {
        rest.chop(1);
        return QStringLiteral(u"0");
    }
    if (rest.isEmpty() || unit.isEmpty() || rest.back() != unit[0])
        return QString();
    const int v = rest.size() >= 2 ? chnDigitValue(rest[rest.size() - 2]) : -1;
    if (v >= 0) {
        rest.chop(2);
        return QString::number(v);
    }
    // 壹佰元: the units place is empty and 佰 stays for the hundreds place.
    rest.chop(1);
    return QStringLiteral(u"0");
}

QString ChnBigToMoney(const QString& text) {
    if (text.isEmpty())
        return QStringLiteral(u"0");
    // Any plain number comes back as it is (100 stays 100, never 0.00).
    if (isPlainNumber(text))
        return text;

    QString rest = text;
    if (rest.startsWith(u'十') || rest.startsWith(u'拾'))
        rest.prepend(u'一');

    QString r = TakeFracDigit(rest, QStringLiteral(u"分"));
    r = TakeFracDigit(rest, QStringLiteral(u"角")) + r;
    r = u'.' + r;

    int p = LastCharPos(QStringLiteral(u"元"), rest);
    if (p < 0)
        p = LastCharPos(QStringLiteral(u"圆"), rest);
    if (p > 0 && p < rest.size())
        rest.truncate(p); // a trailing 整 or other text goes
    else if (p < 0)
        rest += u'元';

    r.prepend(takePlace(rest, QStringLiteral(u"圆"), QStringLiteral(u"元")));
    takeGroupPlaces(rest, r);
    dropTrailingZero(rest);
    r.prepend(takePlace(rest, QStringLiteral(u"萬"), QStringLiteral(u"万")));
    takeGroupPlaces(rest, r);
    // The same before the 亿 group, or 壹拾亿零壹仟万 would lose its 亿 part.
    dropTrailingZero(rest);
    r.prepend(takePlace(rest, QStringLiteral(u"億"), QStringLiteral(u"亿")));
    takeGroupPlaces(rest, r);

    qsizetype lead = 0;
    while (lead < r.size() && r[lead] == u'0')
        ++lead;
    r.remove(0, lead);
    if (r.startsWith(u'.'))
        r.prepend(u'0');
    return r;
}

} // namespace tess::convert
