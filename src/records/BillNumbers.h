#pragma once

#include "common/Namespaces.h"

#include <QDate>
#include <QList>
#include <QString>

#include <map>

namespace tess::storage {
class Database;
} // namespace tess::storage

namespace tess::records {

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

// The highest counters of one pattern seen so far, and the number that follows them.
class BillCounter {
public:
    explicit BillCounter(BillPattern pattern) : m_pattern(std::move(pattern)) {}
    // Counts a stored number; numbers of other patterns are ignored.
    void observe(const QString& value);
    // The number after the highest counter seen ("…0001" when none).
    QString next() const;
    // A counter that has seen every number of the pattern stored in the category's column.
    static BillCounter FromStore(Database& db, const QString& typeCode, const QString& column,
                                 const BillPattern& pattern);

private:
    BillPattern m_pattern;
    QString m_exactMax;         // highest counter of exactly the pattern's width
    QString m_widerMax;         // highest counter that grew past the width
    QList<QString> m_letterMax; // highest letter counter of each length (index 0: one letter)
};

// Bill numbers for many new records of one category in one run (an import): the stored numbers
// are read once per pattern, and each record written is told with Stored, so the numbers of one
// run follow each other without reading the category again. Only valid while nothing else
// writes numbers into the category.
class BillNumberRun {
public:
    // The same number GetBillIDExd would give now; asking twice gives the same number.
    QString Next(Database& db, const QString& typeCode, const QString& column, const QString& pattern,
                 const QDate& date);
    // A record was written with value in column.
    void Stored(const QString& column, const QString& value);

private:
    struct Entry {
        QString column;
        BillCounter counter;
    };
    std::map<QString, Entry> m_counters;
};

// Next value of a letter counter: "A" → "B" … "Z" → "AA", "AZ" → "BA", "ZZ" → "AAA"; a text
// that is not all capital letters → "A".
QString GetNextCharIdx(const QString& letter);

// True for the names of the value columns of TContractMain that may be written into a statement.
bool IsValueColumnName(const QString& column);

} // namespace tess::records
