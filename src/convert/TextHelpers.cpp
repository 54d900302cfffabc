/*
 * Implements the text, number-text, date, random-serial, lookup and grid-sort helpers declared
 * alongside. Several cleaning functions go through removeChars and return a new string, leaving
 * their argument untouched. Dates are read by rewriting 年, 月, 日 and points into dashes and handing
 * the text to parseDashedDate, with a field order taken from the format letters. NextMonthDate
 * builds its candidate as text and rereads it through StrToDateLoose. RandomSerial and UniqueStamp
 * share one generator, seeded on first use, and remember the last serial across calls.
 */
#include "convert/TextHelpers.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <random>

namespace tess::convert {

namespace {

// Copies text, dropping each character found in chars and keeping the order of the rest; an empty
// chars gives an unchanged copy.
QString removeChars(const QString& text, const QString& chars) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!chars.contains(c))
            result += c;
    }
    return result;
}

// Digits only after one leading sign; extra lets "." through as well.
bool isSignedDigits(const QString& text, bool allowPoint) {
    // A lone sign passes because the loop has nothing left to check; with allowPoint any number of
    // points passes, so "1.2.3" is true.
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-')
        i = 1;
    for (; i < text.size(); ++i) {
        if (!IsAsciiDigit(text[i]) && !(allowPoint && text[i] == u'.'))
            return false;
    }
    return true;
}

// Replaces the first occurrence of what in text; true when there was one.
void replaceFirst(QString& text, const QString& what, const QString& with) {
    const qsizetype p = text.indexOf(what);
    if (p >= 0)
        text.replace(p, what.size(), with);
}

// Reads "y-m-d" in the given field order; month and day one or two digits, the year four.
bool parseDashedDate(const QString& text, const QString& order, QDate& date) {
    // After trimming, the text must split on "-" into exactly three parts, and order[i] names the
    // field of part i: "5-6-2024" with order "Mdy" is 6 May 2024. order must hold three
    // characters, as dateFieldOrder ensures.
    const QStringList parts = text.trimmed().split(u'-');
    if (parts.size() != 3)
        return false;
    int year = 0, month = 0, day = 0;
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts[i];
        const QChar field = order[i];
        const int maxLen = field == u'y' ? 4 : 2;
        const int minLen = field == u'y' ? 4 : 1;
        if (part.size() < minLen || part.size() > maxLen)
            return false;
        for (QChar c : part) {
            if (!IsAsciiDigit(c))
                return false;
        }
        const int v = part.toInt();
        if (field == u'y')
            year = v;
        else if (field == u'M')
            month = v;
        else
            day = v;
    }
    // QDate::isValid rejects month 13, 31 April and 29 February of a common year; a year 0000 is
    // refused apart. date is written only on success.
    if (year < 1 || !QDate::isValid(year, month, day))
        return false;
    date = QDate(year, month, day);
    return true;
}

// Order of the year, month and day fields in a date format, by the first y, m and d in it
// (any case); year-month-day when the format names them not all.
QString dateFieldOrder(const QString& format) {
    // Case is ignored, so "yyyy-MM-DD" gives "yMd" and "dd/mm/yyyy" gives "dMy"; a format holding
    // only "MM-dd" yields two letters and falls back.
    QString order;
    for (QChar c : format) {
        const QChar lower = c.toLower();
        const QChar field = lower == u'y' ? u'y' : lower == u'm' ? u'M' : lower == u'd' ? u'd' : QChar();
        if (!field.isNull() && !order.contains(field))
            order += field;
    }
    return order.size() == 3 ? order : QStringLiteral(u"yMd");
}

// A function-local static: created on the first call and shared by every later draw in the
// process.
std::mt19937& randomGenerator() {
    // Seeded once: seeding from the clock on every draw repeats the draw within one tick.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

} // namespace

QString StripSpaces(const QString& text) {
    return removeChars(text, QStringLiteral(u" 　"));
}

// " 12. " loses its spaces, then its one trailing point, giving "12". The bare-point test comes
// before the chop, so "." becomes "0.0" rather than "0".
QString NormalizeNumText(const QString& text) {
    QString r = removeChars(text, QStringLiteral(u" "));
    if (r == QStringLiteral(u".") || r == QStringLiteral(u".0"))
        r = QStringLiteral(u"0.0");
    if (r.endsWith(u'.'))
        r.chop(1);
    if (r.isEmpty())
        r = QStringLiteral(u"0");
    return r;
}

QString RemoveCommas(const QString& text) {
    return removeChars(text, QStringLiteral(u","));
}

QString RemoveAmpersands(const QString& text) {
    return removeChars(text, QStringLiteral(u"&"));
}

QString SafeFileName(const QString& text) {
    QString r = removeChars(text, QStringLiteral(u"/\\<> :$|?*\"\r\n"));
    r.remove(QChar(0)); // a file name cannot hold it, and it would cut the name short
    // Trim white space and control characters at both ends.
    qsizetype start = 0;
    qsizetype end = r.size();
    // Code points up to 0x20 cover space, tab and the C0 controls; U+3000 lies above them and
    // stays, as do controls inside the name.
    while (start < end && r[start].unicode() <= 0x20)
        ++start;
    while (end > start && r[end - 1].unicode() <= 0x20)
        --end;
    return r.mid(start, end - start);
}

// "1,234.50" gives "1234.50"; "v.1" gives ".1", no leading zero being added.
QString KeepNumChars(const QString& text) {
    QString r;
    for (QChar c : text) {
        if (IsAsciiDigit(c) || c == u'.')
            r += c;
    }
    // Only the last point stays.
    const qsizetype last = r.lastIndexOf(u'.');
    QString result;
    for (qsizetype i = 0; i < r.size(); ++i) {
        if (r[i] != u'.' || i == last)
            result += r[i];
    }
    return result;
}

QString PadLeftZero(const QString& text, int width) {
    return text.size() >= width ? text : QString(width - text.size(), u'0') + text;
}

QString ReplaceFirstText(const QString& text, const QString& oldText, const QString& newText) {
    if (oldText.isEmpty())
        return text;
    QString r = text;
    replaceFirst(r, oldText, newText);
    return r;
}

// Each search resumes after the previous match, so "aa" occurs twice in "aaaa", not three times.
int CountSubText(const QString& sub, const QString& text) {
    if (sub.isEmpty())
        return 0;
    int count = 0;
    for (qsizetype p = text.indexOf(sub); p >= 0; p = text.indexOf(sub, p + sub.size()))
        ++count;
    return count;
}

bool IsIntText(const QString& text) {
    return isSignedDigits(text, false);
}

bool IsNumText(const QString& text) {
    return isSignedDigits(text, true);
}

// A format with a comma is returned unchanged. Otherwise the part from the first point is kept
// behind a leading 0 and 9s become 0s: "999.99" → "0.99" → "0.00"; "9999" has no point, so the
// mask is "0".
QString FormatToZeroMask(const QString& formatStr) {
    if (formatStr.contains(u','))
        return formatStr;
    const qsizetype point = formatStr.indexOf(u'.');
    QString r = u'0' + (point >= 0 ? formatStr.mid(point) : formatStr);
    r.replace(u'9', u'0');
    if (!r.contains(u'.'))
        r = QStringLiteral(u"0");
    return r;
}

int FormatDecimals(const QString& formatStr) {
    if (formatStr.contains(QStringLiteral(u".9999")))
        return 4;
    if (formatStr.contains(QStringLiteral(u".999")))
        return 3;
    if (formatStr.contains(QStringLiteral(u".99")))
        return 2;
    if (formatStr.contains(QStringLiteral(u".9")))
        return 1;
    return 0;
}

bool FormatThousands(const QString& formatStr) {
    return formatStr.contains(QStringLiteral(u"#,"));
}

// Only the first 年, 月 and 日 are replaced, and only the first three points, two to dashes and the
// third removed: "2024.5.6" becomes "2024-5-6". The format gets the same character rewrite before
// its field order is read. A time after the date lengthens the third part, so "2024-05-06 10:00"
// fails.
QDateTime StrToDateLoose(const QString& text, const QString& format, bool& failed) {
    const QString dash = QStringLiteral(u"-");
    QString fmt = format.isEmpty() ? QStringLiteral(u"yyyy-MM-DD") : format;
    QString t = text;
    replaceFirst(t, QStringLiteral(u"年"), dash);
    replaceFirst(t, QStringLiteral(u"月"), dash);
    replaceFirst(t, QStringLiteral(u"日"), QString());
    replaceFirst(t, QStringLiteral(u"."), dash);
    replaceFirst(t, QStringLiteral(u"."), dash);
    replaceFirst(t, QStringLiteral(u"."), QString());
    replaceFirst(fmt, QStringLiteral(u"年"), dash);
    replaceFirst(fmt, QStringLiteral(u"月"), dash);
    replaceFirst(fmt, QStringLiteral(u"日"), QString());

    QDate date;
    // Callers read the date only; a UTC value spares a time-zone lookup for every date read.
    if (parseDashedDate(t, dateFieldOrder(fmt), date))
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    failed = true;
    return QDateTime::currentDateTime();
}

// Built as text so StrToDateLoose judges the day: for dayFrom 31 January and monthFrom January
// 2024, "2024-02-31" and "2024-02-30" fail and "2024-02-29" passes. Three retries reach day 28,
// which every month has; December rolls over to January of the next year.
QDate NextMonthDate(const QDate& dayFrom, const QDate& monthFrom) {
    int year = monthFrom.year();
    int month = monthFrom.month() + 1;
    if (month == 13) {
        month = 1;
        ++year;
    }
    QString text = QStringLiteral(u"%1-%2-%3")
                       .arg(year)
                       .arg(month, 2, 10, QLatin1Char('0'))
                       .arg(dayFrom.day(), 2, 10, QLatin1Char('0'));
    const QString format = QStringLiteral(u"yyyy-MM-DD");
    bool failed = false;
    QDateTime result = StrToDateLoose(text, format, failed);
    // A day the month lacks steps back one at a time (31 → 30 → 29 → 28).
    for (int tries = 0; failed && tries < 3; ++tries) {
        failed = false;
        // The day was padded to two digits and never falls below 28, so the last two characters
        // are always the whole day.
        const int day = text.right(2).toInt() - 1;
        text = text.left(text.size() - 2) + QString::number(day);
        result = StrToDateLoose(text, format, failed);
    }
    return result.date();
}

// previous starts at 0, outside the range, so the first draw is never repeated; each later draw
// differs only from the one just before it.
int RandomSerial() {
    static int previous = 0;
    std::uniform_int_distribution<int> draw(100000, 99999998);
    int r = draw(randomGenerator());
    while (r == previous)
        r = draw(randomGenerator());
    previous = r;
    return r;
}

// Twelve characters of date and time, then the serial, whose six to eight digits are padded to
// eight: 123456 → "00123456".
QString UniqueStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral(u"yyMMddHHmmss")) +
           PadLeftZero(QString::number(RandomSerial()), 8);
}

int IndexOfStartText(const QStringList& list, const QString& text, bool startsWith) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (startsWith ? list[i].startsWith(text) : list[i] == text)
            return int(i);
    }
    return -1;
}

int IndexOfContainText(const QStringList& list, const QString& text) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].contains(text))
            return int(i);
    }
    return -1;
}

int GetColIndexByHeader(const QStringList& headers, const QString& header) {
    return int(headers.indexOf(header));
}

void SortGrid(QList<QStringList>& rows, int col, int kind, int direction, int numCol) {
    const auto cell = [col](const QStringList& row) {
        return col >= 0 && col < row.size() ? row[col] : QString();
    };
    // Integers are trimmed but keep commas, so "1,000" fails and counts as 0; numbers drop commas
    // first, so "1,234.5" reads 1234.5. A kind other than 1 or 2 sorts as text.
    const auto intValue = [](const QString& s) {
        bool ok = false;
        const qlonglong v = s.trimmed().toLongLong(&ok);
        return ok ? v : 0;
    };
    // Grid cells may show thousands separators; they are not part of the number.
    const auto floatValue = [](const QString& s) {
        bool ok = false;
        const double v = RemoveCommas(s).trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    };
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    const auto compare = [&](const QStringList& a, const QStringList& b) -> int {
        const QString x = cell(a);
        const QString y = cell(b);
        if (kind == SortKindInt) {
            const qlonglong u = intValue(x), v = intValue(y);
            return u < v ? -1 : u > v ? 1 : 0;
        }
        if (kind == SortKindFloat) {
            const double u = floatValue(x), v = floatValue(y);
            return u < v ? -1 : u > v ? 1 : 0;
        }
        return collator.compare(x, y);
    };
    // Stable, so rows that compare equal keep their order in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](const QStringList& a, const QStringList& b) {
        const int c = compare(a, b);
        return direction == 1 ? c > 0 : c < 0;
    });
    // Numbering follows the sorted order; rows too short for numCol are padded with empty cells
    // first.
    if (numCol >= 0) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QStringList& row = rows[i];
            while (row.size() <= numCol)
                row.append(QString());
            row[numCol] = QString::number(i + 1);
        }
    }
}

// Repeated clicks on one column toggle 0, 1, 0; another column starts at 0, ascending.
int HeaderSortDirection(int col, int lastCol, int lastDir) {
    return col == lastCol && lastDir == 0 ? 1 : 0;
}

} // namespace tess::convert
