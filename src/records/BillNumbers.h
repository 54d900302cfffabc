#pragma once

#include <QDate>
#include <QString>

class Database;

// A bill-number pattern with its date parts filled in, split around its one counter.
struct BillPattern {
    QString prefix; // text before the counter
    QString suffix; // text after the counter
    int width = 0;  // digits of a numeric counter; 1 for a letter counter
    bool letter = false;
};

// Fills the date parts of a pattern such as "{C[YYYY][MM][DD][IIII]}" (braces optional) with the
// given date and locates its counter. Throws FormulaError naming the pattern when it has no
// complete counter ("[I" without "I]", or neither "[I" nor "[CI]").
BillPattern ParseBillPattern(const QString& pattern, const QDate& date);

// The next bill number of the pattern for the category: the counter continues the highest
// number stored in column that follows exactly this prefix, counter and suffix; numbers of
// other categories or of other patterns that merely share the prefix do not count. Numeric
// counters are compared as numbers, so the number after the widest value of the width
// ("9999" for "[IIII]") is its true successor ("10000"); a letter counter goes on from "Z" to
// "AA", so a number never repeats within a category. Category and prefix are bound values;
// column must be a value column name ("Data…"/"Memo…"), else FormulaError.
// Throws FormulaError for a bad pattern or column, DbError for a database failure.
QString GetBillIDExd(Database& db, const QString& typeCode, const QString& column, const QString& pattern,
                     const QDate& date);

// Next value of a letter counter: "A" → "B" … "Z" → "AA", "AZ" → "BA", "ZZ" → "AAA"; a text
// that is not all capital letters → "A".
QString GetNextCharIdx(const QString& letter);

// True for the names of the value columns of TContractMain that may be written into a statement.
bool IsValueColumnName(const QString& column);
