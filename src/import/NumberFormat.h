#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QStringView>

#include <memory>

namespace tess::importing {

// A spreadsheet number format ("#,##0.00", "yyyy\"年\"m\"月\"d\"日\"", "[h]:mm", "0.0%", "@") that
// writes a cell's value as a Chinese spreadsheet program shows it. Parsed once per format and then
// applied to any number of cells; copies share the parsed form.
class NumberFormat {
public:
    // General.
    NumberFormat();
    explicit NumberFormat(const QString& code);

    // The code of a built-in format id as a Chinese spreadsheet program uses it (14 is
    // "yyyy/m/d", 31 "yyyy\"年\"m\"月\"d\"日\"", …); empty for an id without one.
    static QString BuiltinCode(int id);

    // The code as given.
    const QString& code() const;
    // General: numbers as they are, text as it is.
    bool isGeneral() const;
    // Shows a calendar date or a time of day (not only a duration such as "[h]:mm").
    bool isDate() const;
    // Holds an elapsed-time part ("[h]", "[mm]", "[ss]").
    bool isDuration() const;
    // The text format "@".
    bool isText() const;

    // The number as the format shows it. Dates and times are read from the serial in the
    // workbook's date system (date1904: day 0 is 1 January 1904, else 31 December 1899 with the
    // spreadsheet's 29 February 1900). A date format given a value it cannot show as a date
    // (negative, or beyond the year 9999) shows the number as General does.
    QString format(double value, bool date1904 = false) const;
    // A text cell as the format's text section shows it (the text itself when there is none).
    QString formatText(const QString& text) const;

    struct Parsed;

private:
    std::shared_ptr<const Parsed> m_parsed;
};

// A number as a spreadsheet shows it in General at full precision: at most 15 significant
// digits, in the shortest form ("250.4724", "0.1", "123456789012346000", "1E+25", "-3").
QString GeneralNumberText(double value);
// The same into a buffer of at least 32 bytes; returns the length written.
int GeneralNumberChars(double value, char* out);

} // namespace tess::importing
