#include "produce/CellValues.h"

#include "records/FormulaText.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

std::optional<QString> NumberCellText(const QString& value) {
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(?:\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.\\d+)?$"));
    const QString text = value.trimmed();
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = QString(text).remove(QLatin1Char(',')).toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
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

std::optional<QString> DateCellText(const QString& value, const QString& format) {
    const std::optional<QDate> date = ReadDateText(value.trimmed(), format);
    if (!date)
        return std::nullopt;
    const std::optional<qint64> serial = DateSerial(*date);
    if (!serial)
        return std::nullopt;
    return QString::number(*serial);
}
