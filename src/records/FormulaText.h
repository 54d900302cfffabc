#pragma once

#include "common/Namespaces.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace tess::records {

// Pure text helpers of the formula language: number and date formatting with the field format
// patterns, the cut, keyword and number-before-unit tags, and reading dates written in the
// usual layouts.

// Number format of a field mask: "99999999999.99" → "0.00"; a mask with "," and no "." is kept
// ("###,###0"); anything else → "0".
QString GetFloatFormat(const QString& mask);

// value written with a number pattern such as "0", "0.00" or "###,###0": "0" (or "9") is a
// required digit, "#" an optional one, "," anywhere in the integer part groups by thousands.
// Rounds half away from zero on the value's shortest decimal form (2.675 → 2.68).
QString FormatFloat(double value, const QString& pattern);

// date written with a date pattern: yyyy, yy, MM/mm, M/m, dd/DD, d/D (letters in any case),
// text in quotes and every other character as is. An empty pattern writes "yyyy-MM-dd".
QString FormatDateText(const QDate& date, const QString& pattern);

// One piece of a field's date pattern: a run of year, month or day letters, or literal text
// (quoted text and every other character).
struct DatePart {
    QChar field;  // 'y', 'm', 'd' (lower case), or null for literal text
    int run = 0;  // letters in the run
    QString text; // the literal text
};
// The pieces of a date pattern in order; an empty pattern is "yyyy-MM-dd".
QList<DatePart> SplitDatePattern(const QString& pattern);
// The exact reverse of FormatDateText: the date that the pattern writes as this very text, or
// nullopt when it writes no date that way. A two-digit year is placed within 80 years before
// and 19 after the current year.
std::optional<QDate> ReadDateText(const QString& text, const QString& pattern);

// A date the clerk typed for a field: the field's own pattern (as ReadDateText reads it) or
// one of the usual forms 2024-5-6, 2024/5/6, 2024.5.6, 20240506 and 2024年5月6日 (month and day
// padded or not, spaces around the separators allowed); nullopt when the text holds no valid
// date in any of them.
std::optional<QDate> ReadTypedDate(const QString& text, const QString& pattern);

// Reads a date in one of the layouts "yyyy-MM-dd", "yyyy年M月d日", "yyyy.M.d", "MM/dd/yyyy" or
// "MM-dd-yyyy" (month and day padded or not); nullopt when the text holds no valid date.
std::optional<QDate> ReadLooseDate(const QString& text);

// Day of month held by a date text as a number text ("15" for 2024年3月15日). A text that is no
// date falls back to reading the day by position: characters 9-10 after a year (年 or a "-"
// that is not third), characters 4-5 after a month ("-" third, or "/"), one character only when
// the two are not a number; empty without any date mark.
QString DayOfDateText(const QString& text);

// A number read from a formula value: throws ConvertError when the text is not a number.
double ReadNumber(const QString& text);
// An integer read from a formula argument: throws ConvertError when it is not an integer.
int ReadInteger(const QString& text);

// The piece of text between a start word and an end word ("[CUTTXT]"). Alternatives are
// separated by "<OR>"; the first "<ENTER>" of an alternative stands for a line break. The
// first start alternative that occurs cuts the text after it (none: the text is kept from its
// start); the first end alternative that occurs ends the piece (none, or at the very start:
// the result is empty). The words are kept when their flags are set; the result is trimmed and,
// with removeSpaces, freed of all spaces.
QString GetCutedValue(const QString& text, const QString& startWords, bool includeStart,
                      const QString& endWords, bool includeEnd, bool removeSpaces);

// Keyword with a gap: "head<?>tail" is present when head occurs in value and tail occurs within
// the 100 characters that start at head's first occurrence.
bool ExistsMHKey(const QString& keyword, const QString& value);

// The run of number characters (Arabic and Chinese digits and units) nearest before the last
// occurrence of a one-character unit, or before the end: 人民币伍仟元整 with 元 gives 伍仟.
QString GetNum(const QString& value, const QString& unit);

// Contents of the successive "{…}" groups of a text (each from a "{" to the next "}").
QStringList BraceGroups(const QString& text);

} // namespace tess::records
