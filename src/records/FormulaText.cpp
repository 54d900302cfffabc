/*
 * Text helpers behind the formula tags: formatting numbers by mask, writing and reading dates,
 * cutting text between keywords, keyword tests, taking number text and splitting brace groups.
 * FormatFloat rounds on the decimal digits of the value, not on its binary form. SplitDatePattern
 * turns a date pattern into parts. FormatDateText writes those parts, and ReadDateText matches
 * text against them with backtracking, accepting only a date that writes back as the same text.
 * ReadTypedDate, ReadLooseDate and DayOfDateText add more lenient readings on top. The number
 * readers throw ConvertError on bad input.
 */
#include "records/FormulaText.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "convert/TextHelpers.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tess::records {

// Keeps only the decimal count of a mask: "#,##0.00" has its dot at 5 in 8 characters and gives
// "0.00". A mask with "," and no dot is returned as it is; any other gives "0".
QString GetFloatFormat(const QString& mask) {
    const int dot = mask.indexOf(u'.');
    if (dot >= 0)
        return QStringLiteral("0.") + QString(mask.size() - dot - 1, u'0');
    if (mask.contains(u','))
        return mask;
    return QStringLiteral("0");
}

namespace {

bool isPlaceholder(QChar c) {
    return c == u'0' || c == u'9' || c == u'#';
}

// Adds one unit in the last place of a digit text.
QString incrementDigits(QString digits) {
    // Carries through trailing nines; all nines grow by one digit, so "999" becomes "1000".
    for (int i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return QStringLiteral("1") + digits;
}

} // namespace

QString FormatFloat(double value, const QString& pattern) {
    if (!std::isfinite(value))
        throw ConvertError::notANumber(QString::number(value));

    // Pattern: literal text, the number placeholders, literal text.
    const QString section = pattern.section(u';', 0, 0);
    // The first and last placeholder, dot or comma bracket the number body; text before is the
    // prefix, text after the suffix. "Total 0.00 kg" gives prefix "Total ", body "0.00" and suffix
    // " kg".
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i) {
        if (isPlaceholder(section[i]) || section[i] == u'.' || section[i] == u',') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    QString prefix, suffix, body;
    // A section with no placeholder is written whole, followed by the value rounded to an integer.
    if (first < 0) {
        prefix = section;
        body = QStringLiteral("0");
    } else {
        prefix = section.left(first);
        suffix = section.mid(last + 1);
        body = section.mid(first, last - first + 1);
    }
    const int dot = body.indexOf(u'.');
    const QString intMask = dot < 0 ? body : body.left(dot);
    const QString fracMask = dot < 0 ? QString() : body.mid(dot + 1);
    const bool grouping = intMask.contains(u',');
    // Each "0" in the integer mask is one digit that is always written; "#" and "9" add none.
    int minInt = 0;
    for (const QChar c : intMask)
        if (c == u'0')
            ++minInt;
    // decimals counts every fraction placeholder, and fracRequired is the position of the last one
    // that is not "#": "0.0#" gives 2 and 1.
    int fracRequired = 0, decimals = 0;
    for (const QChar c : fracMask) {
        if (isPlaceholder(c)) {
            ++decimals;
            if (c != u'#')
                fracRequired = decimals;
        }
    }

    // Decimal digits of the value to 15 significant places, then rounded half away from zero.
    char buf[64];
    // "%.14e" gives one digit, a point, 14 digits and the exponent, which is 15 significant
    // digits. 123.456 gives "1.23456000000000e+02", so pointPos is 3, intDigits "123" and
    // fracDigits "456000000000".
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    QString mantissa;
    mantissa += QLatin1Char(buf[0]);
    mantissa += QString::fromLatin1(buf + 2, 14);
    const int pointPos = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    QString intDigits, fracDigits;
    // The point lies before the first digit: 0.05 gives exponent -2 and pointPos -1, so one "0"
    // goes before the mantissa in the fraction.
    if (pointPos <= 0) {
        intDigits = QStringLiteral("0");
        fracDigits = QString(-pointPos, u'0') + mantissa;
    } else if (pointPos >= mantissa.size()) {
        intDigits = mantissa + QString(pointPos - mantissa.size(), u'0');
    } else {
        intDigits = mantissa.left(pointPos);
        fracDigits = mantissa.mid(pointPos);
    }
    // Rounds half away from zero on the 15-digit text. 2.675 is stored just below itself, but its
    // text is "2.67500000000000", so it rounds to 2.68. The increment runs over the integer and
    // fraction together so a carry crosses the point: 9.996 with two decimals turns "999" into
    // "1000", giving "10" and "00".
    if (fracDigits.size() > decimals) {
        const bool up = fracDigits[decimals] >= u'5';
        fracDigits.truncate(decimals);
        if (up) {
            const QString joined = incrementDigits(intDigits + fracDigits);
            intDigits = joined.left(joined.size() - decimals);
            fracDigits = joined.right(decimals);
        }
    }
    // The fraction is padded to every placeholder, then trailing zeros go as far as the optional
    // "#" places allow.
    fracDigits = fracDigits.leftJustified(decimals, u'0');
    while (fracDigits.size() > fracRequired && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    while (intDigits.size() > 1 && intDigits.startsWith(u'0'))
        intDigits.remove(0, 1);
    // With no "0" in the integer mask, a zero integer part is left out when a fraction follows, so
    // "#.00" writes 0.5 as ".50".
    if (intDigits == QStringLiteral("0") && minInt == 0 && !fracDigits.isEmpty())
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend(u'0');
    if (intDigits.isEmpty() && fracDigits.isEmpty())
        intDigits = QStringLiteral("0");

    // Zero is judged after rounding, so -0.001 with "0.00" writes "0.00" and not "-0.00".
    bool zero = true;
    for (const QChar c : intDigits + fracDigits)
        if (c != u'0')
            zero = false;

    if (grouping) {
        // Commas go every three digits from the right of the padded integer digits; the minus sign
        // later goes in front of the prefix.
        for (int i = intDigits.size() - 3; i > 0; i -= 3)
            intDigits.insert(i, u',');
    }
    QString out = prefix + intDigits;
    if (!fracDigits.isEmpty())
        out += u'.' + fracDigits;
    out += suffix;
    if (value < 0 && !zero)
        out.prepend(u'-');
    return out;
}

QList<DatePart> SplitDatePattern(const QString& pattern) {
    // An empty pattern means "yyyy-MM-dd". Letters y, m and d count in either case, so "m" is a
    // month too. Quoted text is literal, and a quote that is never closed runs to the end. Any
    // other character is literal, and neighbouring literals merge into one part. "yyyy年M月d日" gives
    // year run 4, "年", month run 1, "月", day run 1, "日".
    const QString p = pattern.isEmpty() ? QStringLiteral("yyyy-MM-dd") : pattern;
    QList<DatePart> parts;
    auto literal = [&](const QString& t) {
        if (!parts.isEmpty() && parts.last().field.isNull())
            parts.last().text += t;
        else
            parts.append({QChar(), 0, t});
    };
    int i = 0;
    const int n = int(p.size());
    while (i < n) {
        const QChar c = p[i];
        if (c == u'"' || c == u'\'') {
            const int close = int(p.indexOf(c, i + 1));
            const int end = close < 0 ? n : close;
            literal(p.mid(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const QChar lc = c.toLower();
        if (lc != u'y' && lc != u'm' && lc != u'd') {
            literal(QString(c));
            ++i;
            continue;
        }
        int run = 0;
        while (i + run < n && p[i + run].toLower() == lc)
            ++run;
        parts.append({lc, run, QString()});
        i += run;
    }
    return parts;
}

QString FormatDateText(const QDate& date, const QString& pattern) {
    QString out;
    for (const DatePart& part : SplitDatePattern(pattern)) {
        // A year run of three or more writes four digits and a shorter run the last two; a month
        // or day run of two or more pads to two digits.
        if (part.field == u'y')
            out += part.run >= 3 ? QString::number(date.year()).rightJustified(4, u'0')
                                 : QString::number(date.year() % 100).rightJustified(2, u'0');
        else if (part.field == u'm')
            out += part.run >= 2 ? QString::number(date.month()).rightJustified(2, u'0')
                                 : QString::number(date.month());
        else if (part.field == u'd')
            out += part.run >= 2 ? QString::number(date.day()).rightJustified(2, u'0')
                                 : QString::number(date.day());
        else
            out += part.text;
    }
    return out;
}

namespace {

// Matches parts[k..] against text from pos, trying every digit count a part allows; accept
// judges a complete match (values: year, month, day, -1 when the pattern lacks the field).
template <typename Accept>
bool matchDateParts(const QList<DatePart>& parts, qsizetype k, const QString& text, qsizetype pos,
                    int values[3], const Accept& accept) {
    // The whole pattern has matched only when the text is used up as well, and then accept
    // decides.
    if (k == parts.size())
        return pos == text.size() && accept(values);
    const DatePart& part = parts[k];
    if (part.field.isNull())
        return QStringView(text).mid(pos).startsWith(part.text) &&
               matchDateParts(parts, k + 1, text, pos + part.text.size(), values, accept);
    const int slot = part.field == u'y' ? 0 : part.field == u'm' ? 1 : 2;
    // The year takes exactly four digits for a long run and two for a short one. A padded month or
    // day takes two, and an unpadded one tries two before one.
    int widths[2] = {2, 0};
    if (part.field == u'y')
        widths[0] = part.run >= 3 ? 4 : 2;
    else if (part.run == 1)
        widths[1] = 1; // unpadded month or day: two digits or one
    for (int width : widths) {
        if (width == 0 || pos + width > text.size())
            continue;
        bool digits = true;
        for (qsizetype j = pos; j < pos + width; ++j)
            digits = digits && text[j] >= u'0' && text[j] <= u'9';
        if (!digits)
            continue;
        const int value = text.mid(pos, width).toInt();
        if (values[slot] >= 0 && values[slot] != value)
            continue; // the same field written twice must agree
        const int before = values[slot];
        values[slot] = value;
        if (matchDateParts(parts, k + 1, text, pos + width, values, accept))
            return true;
        // The slot is restored so that the next width, or an earlier part's retry, sees the state
        // from before this attempt.
        values[slot] = before;
    }
    return false;
}

} // namespace

std::optional<QDate> ReadDateText(const QString& text, const QString& pattern) {
    const QList<DatePart> parts = SplitDatePattern(pattern);
    bool shortYear = false;
    for (const DatePart& part : parts)
        shortYear = shortYear || (part.field == u'y' && part.run < 3);
    // A missing year means the current one, and a missing month or day means 1. A two-digit year
    // is placed in the current century, then moved back 100 years when it is more than 19 years
    // ahead of now, or forward when it is more than 80 years behind.
    const int now = QDate::currentDate().year();
    std::optional<QDate> found;
    auto accept = [&](const int values[3]) {
        int year = values[0] < 0 ? now : values[0];
        if (shortYear && values[0] >= 0) {
            year = now - now % 100 + values[0];
            if (year > now + 19)
                year -= 100;
            else if (year < now - 80)
                year += 100;
        }
        const QDate date(year, values[1] < 0 ? 1 : values[1], values[2] < 0 ? 1 : values[2]);
        // Only a date that the pattern writes back as the same text counts as read.
        if (!date.isValid() || FormatDateText(date, pattern) != text)
            return false;
        found = date;
        return true;
    };
    int values[3] = {-1, -1, -1};
    matchDateParts(parts, 0, text, 0, values, accept);
    return found;
}

std::optional<QDate> ReadTypedDate(const QString& text, const QString& pattern) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The field's own pattern is tried first; the year-first layouts below are only the fallback.
    if (const auto d = ReadDateText(t, pattern))
        return d;
    // Year first, then month and day: separated by one of -, / or . used twice, or by 年 and 月
    // (with 日 at the end or not), or written as eight digits in a row.
    static const QRegularExpression separated(QStringLiteral(
        u"^(\\d{4})\\s*(?:(-)|(/)|(\\.)|年)\\s*(\\d{1,2})\\s*(?:(-)|(/)|(\\.)|月)\\s*(\\d{1,2})\\s*(日?)$"));
    static const QRegularExpression compact(QStringLiteral(u"^(\\d{4})(\\d{2})(\\d{2})$"));
    // Eight digits are tried before the separated form. QDate refuses out-of-range parts such as
    // month 13, which yields nullopt.
    QDate date;
    if (const QRegularExpressionMatch m = compact.match(t); m.hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    } else if (const QRegularExpressionMatch m = separated.match(t); m.hasMatch()) {
        // The two separators must be the same mark (or 年 then 月); 日 only closes 年月.
        const bool chinese = m.captured(2).isEmpty() && m.captured(3).isEmpty() && m.captured(4).isEmpty();
        const bool same = m.captured(2) == m.captured(6) && m.captured(3) == m.captured(7) &&
                          m.captured(4) == m.captured(8);
        if (same && (chinese || m.captured(10).isEmpty()))
            date = QDate(m.captured(1).toInt(), m.captured(5).toInt(), m.captured(9).toInt());
    }
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> ReadLooseDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    auto attempt = [](const QString& s, const QString& format) -> std::optional<QDate> {
        bool failed = false;
        const QDateTime dt = StrToDateLoose(s, format, failed);
        if (failed || !dt.date().isValid())
            return std::nullopt;
        return dt.date();
    };
    const QString yearFirst = QStringLiteral("yyyy-MM-dd");
    const QString monthFirst = QStringLiteral("MM-dd-yyyy");
    // First the text as typed, year first. If it holds "/", the same text with dashes in place of
    // slashes, year first. Last, the dashed text month first. Without "/" the dashed text equals
    // the original, so the second try would only repeat the first.
    if (auto d = attempt(t, yearFirst))
        return d;
    QString dashed = t;
    dashed.replace(u'/', u'-');
    if (t.contains(u'/'))
        if (auto d = attempt(dashed, yearFirst))
            return d;
    return attempt(dashed, monthFirst);
}

QString DayOfDateText(const QString& text) {
    // Two digits, as the positional reading gives for the padded layouts the editor writes.
    if (const auto d = ReadLooseDate(text))
        return QStringLiteral("%1").arg(d->day(), 2, 10, QChar(u'0'));
    // The fallback reads fixed positions. With 年, or a dash anywhere but index 2, the day is at 8
    // and 9 as in a year-first layout. A dash at 2, or slashes alone, put it at 3 and 4 as in a
    // month-first layout. Any other text gives an empty result.
    const int dash = text.indexOf(u'-');
    QString two;
    if (text.contains(u'年') || (dash >= 0 && dash != 2))
        two = text.mid(8, 2);
    else if (dash == 2 || (dash < 0 && text.contains(u'/')))
        two = text.mid(3, 2);
    else
        return QString();
    // When the two characters are not a number text, such as a one-digit day followed by a mark,
    // only the first is kept.
    if (!IsNumText(two))
        two = two.left(1);
    return two;
}

double ReadNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw ConvertError::notANumber(text);
    return v;
}

int ReadInteger(const QString& text) {
    bool ok = false;
    // toInt also fails for values outside int's range, and that throws as well.
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw ConvertError::notAnInteger(text);
    return v;
}

namespace {

QStringList alternatives(const QString& words) {
    QStringList out;
    // Alternatives are separated by "<OR>" and "<ENTER>" stands for "\r"; empty alternatives are
    // dropped.
    const QStringList parts = words.split(QStringLiteral("<OR>"));
    for (const QString& part : parts) {
        const QString alt = ReplaceFirstText(part, QStringLiteral("<ENTER>"), QStringLiteral("\r"));
        if (!alt.isEmpty())
            out << alt;
    }
    return out;
}

// Position of an alternative in text; a line-break mark also matches a bare "\n", since long
// texts typed here break lines with "\n" only.
int findAlternative(const QString& text, const QString& alt, QString& matched) {
    int p = text.indexOf(alt);
    if (p >= 0) {
        matched = alt;
        return p;
    }
    if (alt.contains(u'\r')) {
        const QString lf = ReplaceFirstText(alt, QStringLiteral("\r"), QStringLiteral("\n"));
        p = text.indexOf(lf);
        if (p >= 0) {
            matched = lf;
            return p;
        }
    }
    return -1;
}

} // namespace

QString GetCutedValue(const QString& text, const QString& startWords, bool includeStart,
                      const QString& endWords, bool includeEnd, bool removeSpaces) {
    QString rest = text;
    QString startWord;
    // The first listed alternative that occurs wins, not the one found earliest in the text.
    // Without any start word the whole text is searched and startWord stays empty.
    for (const QString& alt : alternatives(startWords)) {
        QString matched;
        const int p = findAlternative(rest, alt, matched);
        if (p >= 0) {
            startWord = matched;
            rest = rest.mid(p + matched.size());
            break;
        }
    }
    QString endWord;
    int endPos = -1;
    for (const QString& alt : alternatives(endWords)) {
        QString matched;
        const int p = findAlternative(rest, alt, matched);
        if (p >= 0) {
            endWord = matched;
            endPos = p;
            break;
        }
    }
    // An empty result when no end word is found, and also when it follows the start word at once.
    // "A:12;B" with start "A:" and end ";" leaves "12;B", finds ";" at 2 and gives "12", or "A:12"
    // with includeStart.
    if (endPos <= 0)
        return QString();
    QString result = rest.left(endPos);
    if (includeStart)
        result.prepend(startWord);
    if (includeEnd)
        result.append(endWord);
    result = result.trimmed();
    if (removeSpaces)
        result = StripSpaces(result);
    return result;
}

bool ExistsMHKey(const QString& keyword, const QString& value) {
    const QString mark = QStringLiteral("<?>");
    const int k = keyword.indexOf(mark);
    const QString head = k < 0 ? keyword : keyword.left(k);
    const QString tail = k < 0 ? QString() : keyword.mid(k + mark.size());
    // A keyword "head<?>tail" needs the head at its first occurrence, with the tail within the 100
    // characters that begin there; an empty head never matches.
    if (head.isEmpty())
        return false;
    const int p = value.indexOf(head);
    if (p < 0)
        return false;
    return tail.isEmpty() || value.mid(p, 100).contains(tail);
}

QString GetNum(const QString& value, const QString& unit) {
    static const QString numberChars =
        QStringLiteral(u"零一二三四五六七八九壹贰叁肆伍陆柒捌玖0123456789.点两十百千万亿拾佰仟萬億");
    QString t = value;
    // A one-character unit present in the value cuts the value at its last occurrence. The last
    // run of number characters before that point is returned: "总计12.5元" with unit "元" gives
    // "12.5". With no number character at all, both ends are -1 and the result is empty.
    if (unit.size() == 1 && value.contains(unit))
        t = value.left(value.lastIndexOf(unit));
    int i = t.size() - 1;
    while (i >= 0 && !numberChars.contains(t[i]))
        --i;
    const int end = i;
    while (i >= 0 && numberChars.contains(t[i]))
        --i;
    return t.mid(i + 1, end - i);
}

QStringList BraceGroups(const QString& text) {
    QStringList out;
    int from = 0;
    for (;;) {
        // Groups do not nest: "{a{b}c}" gives "a{b". Scanning stops at a "{" without a closing
        // "}".
        const int open = text.indexOf(u'{', from);
        if (open < 0)
            break;
        const int close = text.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        out << text.mid(open + 1, close - open - 1);
        from = close + 1;
    }
    return out;
}

} // namespace tess::records
