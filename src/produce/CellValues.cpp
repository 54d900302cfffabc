#include "produce/CellValues.h"

#include "common/Namespaces.h"
#include "records/FormulaText.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tess::produce {

namespace {

// Spreadsheet programs show at most 15 significant digits of a number.
constexpr int kShownDigits = 15;

// digits grouped by commas of three from the right.
QString grouped(const QString& digits) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

// Literal text in a number format: quoted, a quotation mark itself escaped.
QString quotedLiteral(const QString& text) {
    QString out;
    const QStringList pieces = text.split(u'"');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("\\\"");
        if (!pieces[i].isEmpty())
            out += u'"' + pieces[i] + u'"';
    }
    return out;
}

// The parts of a number text: optional sign, digits (grouped by commas of three or not),
// optional decimals. Texts of ASCII characters are read here (the common case, and the one read
// for every cell of a table); others by the pattern, whose digits include those of other scripts.
bool numberParts(const QString& text, QString& sign, QString& integer, QString& decimals) {
    const auto ascii = [](QChar c) { return c.unicode() < 0x80; };
    if (!std::all_of(text.begin(), text.end(), ascii)) {
        static const QRegularExpression pattern(
            QStringLiteral("^([+-]?)(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d+))?$"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return false;
        sign = m.captured(1);
        integer = m.captured(2);
        decimals = m.captured(3);
        return true;
    }
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype intStart = i;
    qsizetype run = 0; // digits since the start or the last comma
    bool grouped = false;
    while (i < n && (digit(text[i]) || text[i] == u',')) {
        if (text[i] == u',') {
            // A comma follows one to three digits first, then exactly three.
            if (run == 0 || run > 3 || (grouped && run != 3))
                return false;
            grouped = true;
            run = 0;
        } else {
            ++run;
        }
        ++i;
    }
    if (run == 0 || (grouped && run != 3))
        return false;
    const qsizetype intEnd = i;
    qsizetype decStart = n, decEnd = n;
    if (i < n) {
        if (text[i] != u'.')
            return false;
        decStart = ++i;
        while (i < n && digit(text[i]))
            ++i;
        decEnd = i;
        if (decEnd == decStart || i != n)
            return false;
    }
    sign = text.left(intStart);
    integer = text.mid(intStart, intEnd - intStart);
    decimals = text.mid(decStart, decEnd - decStart);
    return true;
}

} // namespace

std::optional<CellNumber> NumberCell(const QString& value) {
    const QString text = value.trimmed();
    QString sign, integer, decimals;
    if (!numberParts(text, sign, integer, decimals))
        return std::nullopt;
    const bool grouping = integer.contains(u',');
    const QString intDigits = QString(integer).remove(u',');

    QString significant = intDigits + decimals;
    while (significant.startsWith(u'0'))
        significant.remove(0, 1);
    while (significant.endsWith(u'0'))
        significant.chop(1);
    if (significant.size() > kShownDigits || decimals.size() > kShownDigits)
        return std::nullopt;
    bool ok = false;
    const double number =
        QString(sign + intDigits + (decimals.isEmpty() ? QString() : u'.' + decimals)).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    if (number == 0 && sign == u'-')
        return std::nullopt; // no format shows the sign of a zero

    // Leading zeros ("007", "0,123") are kept by as many required digits; otherwise one.
    const bool padded = intDigits.size() > 1 && intDigits.startsWith(u'0');
    QString intPattern;
    if (padded)
        intPattern = grouping ? grouped(QString(intDigits.size(), u'0')) : QString(intDigits.size(), u'0');
    else
        intPattern = grouping ? QStringLiteral("#,##0") : QStringLiteral("0");
    QString code = (sign == u'+' ? quotedLiteral(QStringLiteral("+")) : QString()) + intPattern;
    if (!decimals.isEmpty())
        code += u'.' + QString(decimals.size(), u'0');

    // What the format writes must be the text itself.
    QString shown = QString::number(std::fabs(number), 'f', int(decimals.size()));
    QString shownInt = shown.section(u'.', 0, 0).rightJustified(padded ? intDigits.size() : 1, u'0');
    if (grouping)
        shownInt = grouped(shownInt);
    shown = (number < 0 ? QStringLiteral("-") : sign) + shownInt +
            (decimals.isEmpty() ? QString() : u'.' + shown.section(u'.', 1));
    if (shown != text)
        return std::nullopt;
    return CellNumber{QString::number(number, 'g', QLocale::FloatingPointShortest), code};
}

std::optional<qint64> DateSerial(const QDate& date) {
    if (!date.isValid() || date.year() < 1900)
        return std::nullopt;
    // From March 1900 on the serial counts from 1899-12-30; before that the invented leap day is
    // still ahead, so the count starts a day later.
    const QDate quirk(1900, 3, 1);
    const QDate base = date < quirk ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    return base.daysTo(date);
}

QString DateFormatCode(const QString& pattern) {
    QString code;
    for (const DatePart& part : SplitDatePattern(pattern)) {
        if (part.field == u'y')
            code += part.run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
        else if (part.field == u'm')
            code += part.run >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
        else if (part.field == u'd')
            code += part.run >= 2 ? QStringLiteral("dd") : QStringLiteral("d");
        else
            code += quotedLiteral(part.text);
    }
    return code;
}

std::optional<CellNumber> DateCell(const QString& value, const QString& format) {
    const std::optional<QDate> date = ReadDateText(value.trimmed(), format);
    if (!date)
        return std::nullopt;
    const std::optional<qint64> serial = DateSerial(*date);
    if (!serial)
        return std::nullopt;
    return CellNumber{QString::number(*serial), DateFormatCode(format)};
}

} // namespace tess::produce
