/*
 * Turns a field value into the form that a base-document placeholder asks for. The format picks
 * the branch: date forms read the value as a date, and every other form reads it as a plain number
 * with its grouping commas removed. A value or conversion that does not fit yields nullopt, so the
 * caller writes the stored text.
 */
#include "records/PlaceholderFormats.h"

#include "common/Namespaces.h"
#include "convert/ChnMoney.h"
#include "convert/ConvertError.h"
#include "convert/EngMoney.h"
#include "convert/TextHelpers.h"
#include "records/FormulaText.h"

#include <QDate>
#include <QRegularExpression>

namespace tess::records {

namespace {

const QString kCapital = QStringLiteral(u"大写");
const QString kEnglish = QStringLiteral(u"英文");
const QString kChineseDate = QStringLiteral(u"中文日期");
const QString kChineseNumber = QStringLiteral(u"中文数字");

// A number pattern is "#" or "0" digits with optional commas and a decimal part: "#,##0.00" and
// "0" match, while "0." and "," do not.
bool isNumberPattern(const QString& format) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[#0,]*[#0](\.[#0]+)?$)"));
    return pattern.match(format).hasMatch();
}

// Any other text that holds a year, month or day letter is a date pattern, such as "yyyy年M月d日".
bool isDatePattern(const QString& format) {
    static const QRegularExpression letters(QStringLiteral("[yYMmDd]"));
    return !isNumberPattern(format) && format.contains(letters);
}

// The value as a number text without grouping, or nullopt.
std::optional<QString> numberOf(const QString& value) {
    // " 1,234.50 " becomes "1234.50" before the number test.
    const QString plain = RemoveCommas(value.trimmed());
    if (!IsNumText(plain))
        return std::nullopt;
    return plain;
}

std::optional<QDate> dateOf(const QString& value, const QString& fieldFormat) {
    // The field's own pattern is tried before the usual typed forms.
    if (std::optional<QDate> date = ReadDateText(value.trimmed(), fieldFormat))
        return date;
    return ReadTypedDate(value.trimmed(), fieldFormat);
}

} // namespace

bool IsPlaceholderFormat(const QString& format) {
    return format == kCapital || format == kEnglish || format == kChineseDate || format == kChineseNumber ||
           isNumberPattern(format) || isDatePattern(format);
}

std::optional<QString> FormatForPlaceholder(const QString& value, const QString& format,
                                            const QString& fieldFormat, const QString& moneyUnit) {
    // An empty value gives an empty text, not nullopt.
    if (value.trimmed().isEmpty())
        return QString();
    try {
        if (format == kChineseDate || isDatePattern(format)) {
            const std::optional<QDate> date = dateOf(value, fieldFormat);
            if (!date)
                return std::nullopt;
            if (format != kChineseDate)
                return FormatDateText(*date, format);
            // The year, the two-digit month and the two-digit day are each converted to Chinese
            // numerals on their own.
            return YearToChnNum(date->toString(QStringLiteral("yyyy"))) + u'年' +
                   MonthDayToChnNum(date->toString(QStringLiteral("MM"))) + u'月' +
                   MonthDayToChnNum(date->toString(QStringLiteral("dd"))) + u'日';
        }
        const std::optional<QString> number = numberOf(value);
        if (!number)
            return std::nullopt;
        // The amount is rounded to two decimals first, so 1234.567 reaches MoneyToChnBig as
        // "1234.57".
        if (format == kCapital)
            return MoneyToChnBig(FormatFloat(ReadNumber(*number), QStringLiteral("0.00")), false, moneyUnit);
        if (format == kEnglish)
            return MoneyToEnglish(ReadNumber(*number));
        // A decimal point in the number text picks the decimal conversion; otherwise the integer
        // one is used.
        if (format == kChineseNumber)
            return number->contains(u'.') ? NumToChnSmall(*number) : IntToChnSmall(*number);
        if (isNumberPattern(format))
            return FormatFloat(ReadNumber(*number), format);
    } catch (const ConvertError&) {
        // An amount out of range for the conversion: written as stored.
    }
    // Reached by a format that matched no branch, and after a ConvertError.
    return std::nullopt;
}

} // namespace tess::records
