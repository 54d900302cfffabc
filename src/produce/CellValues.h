#pragma once

#include "common/Namespaces.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tess::produce {

// Values of number and date fields as workbook cell numbers, each with the number format that
// shows the number as exactly the text the record holds.

struct CellNumber {
    QString value;      // the cell's value: "1234.5", or a date's serial number
    QString formatCode; // a number format writing value as the stored text: "#,##0.00",
                        // "yyyy\"年\"m\"月\"d\"日\""
};

// The number a value text holds and the format that writes it back ("12,000.50" -> 12000.5
// with "#,##0.00"; "007" -> 7 with "000"): optional sign, digits (grouped by commas of three or
// not), optional decimals, spaces around allowed. nullopt for anything else and for what no
// format writes back exactly (more than 15 significant digits, "-0"), so that it stays text.
std::optional<CellNumber> NumberCell(const QString& value);

// The serial number of a date in the 1900 date system, counting the 29 February 1900 that the
// system pretends existed (1900-01-01 is 1, 1900-03-01 is 61); nullopt before 1900.
std::optional<qint64> DateSerial(const QDate& date);

// The number format that writes dates as the field's date pattern does (FormatDateText's
// letters; literal text quoted): "yyyy年M月d日" -> yyyy"年"m"月"d"日". An empty pattern is
// "yyyy-MM-dd".
QString DateFormatCode(const QString& pattern);

// The serial of the date a value text holds when read with the field's date format, with the
// format code that writes it the same way; nullopt when it holds none (or one before 1900).
std::optional<CellNumber> DateCell(const QString& value, const QString& format);

} // namespace tess::produce
