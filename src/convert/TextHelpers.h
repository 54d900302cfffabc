#pragma once

#include "common/Namespaces.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tess::convert {

// Small text, number-text, date and list helpers shared by the editors, the formula language,
// the import and the grids. Positions count UTF-16 units.

// Text cleaning.
QString StripSpaces(const QString& text);      // without " " and "　"
QString NormalizeNumText(const QString& text); // typed number: no spaces, "." → "0.0", "" → "0"
QString RemoveCommas(const QString& text);
QString RemoveAmpersands(const QString& text);
// Drops / \ < > : $ | ? * ", half-width spaces, CR, LF and NUL, then trims white space and control
// characters at both ends: turns field values and titles into parts of file names.
QString SafeFileName(const QString& text);
QString KeepNumChars(const QString& text); // digits and the last "." only: a1.2.3b → 12.3
QString PadLeftZero(const QString& text, int width);
QString ReplaceFirstText(const QString& text, const QString& oldText, const QString& newText);
int CountSubText(const QString& sub, const QString& text); // non-overlapping, from the left

// Number tests.
inline bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool IsIntText(const QString& text); // optional sign, then digits only ("-" alone is true)
bool IsNumText(const QString& text); // the same with "." allowed anywhere
QString FormatToZeroMask(const QString& formatStr);
// How a number field shows by its format text: decimals for the longest ".9…" it holds (4 for
// ".9999", 3, 2, 1, else 0), group separators when it holds "#,".
int FormatDecimals(const QString& formatStr);
bool FormatThousands(const QString& formatStr);

// Dates. StrToDateLoose reads 2024年5月6日, 2024.5.6 and 2024-05-06 in the order of the y, M and
// d letters of format ("yyyy-MM-DD" when empty); the year has four digits, month and day one or
// two. On failure it sets failed to true and returns the current date and time; it never sets
// failed to false.
QDateTime StrToDateLoose(const QString& text, const QString& format, bool& failed);
// The day of dayFrom in the month after monthFrom's month; a day the month lacks becomes the
// month's last day.
QDate NextMonthDate(const QDate& dayFrom, const QDate& monthFrom);

// Unique texts.
int RandomSerial();    // 100000 … 99999998, never the previous result
QString UniqueStamp(); // yyMMddhhmmss + 8 digits, 20 characters

// List lookups; -1 when nothing matches. Comparisons are case-sensitive.
int IndexOfStartText(const QStringList& list, const QString& text, bool startsWith);
int IndexOfContainText(const QStringList& list, const QString& text);
int GetColIndexByHeader(const QStringList& headers, const QString& header);

// Sort kinds of SortGrid.
enum SortKind { SortKindText = 0, SortKindInt = 1, SortKindFloat = 2 };

// Sorts the data rows of a grid (no header row) in place by column col: kind 0 compares text
// in Chinese collation order, 1 as integers, 2 as numbers (text that is not a number counts as
// 0); direction 1 is descending. Column numCol (when ≥ 0) is renumbered 1, 2, 3, … afterwards.
// Rows shorter than col + 1 count as holding an empty cell.
void SortGrid(QList<QStringList>& rows, int col, int kind, int direction, int numCol);

// Direction of a header-click sort: 1 (descending) when col is lastCol and lastDir is 0, else 0.
int HeaderSortDirection(int col, int lastCol, int lastDir);

} // namespace tess::convert
