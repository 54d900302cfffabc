#pragma once

#include <QDate>
#include <QString>
#include <optional>

// Values of number and date fields as workbook cell numbers.

// The number a value text holds, as a cell writes it ("1,234.50" -> "1234.5"): optional sign,
// digits (grouped by commas of three or not), optional decimals, spaces around allowed.
// nullopt for anything else, so that such a value stays text.
std::optional<QString> NumberCellText(const QString& value);

// The serial number of a date in the 1900 date system, counting the 29 February 1900 that the
// system pretends existed (1900-01-01 is 1, 1900-03-01 is 61); nullopt before 1900.
std::optional<qint64> DateSerial(const QDate& date);

// The serial of the date a value text holds when read with the field's date format; nullopt
// when it holds none.
std::optional<QString> DateCellText(const QString& value, const QString& format);
