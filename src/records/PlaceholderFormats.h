#pragma once

#include "common/Namespaces.h"

#include <QString>

#include <optional>

namespace tess::records {

// A field's value written in another form where a base document asks for it with
// "[<name:format>]": a number pattern ("#,##0.00"), a date pattern ("yyyy年M月d日"), or one of
// the named conversions "大写" (capital amount with the money unit), "英文" (English amount),
// "中文日期" (二○二四年五月六日) and "中文数字" (一万二千三百四十五).

// Whether format is one of the forms above (the base-document check names any other).
bool IsPlaceholderFormat(const QString& format);

// The value in that form. A date value is read with the field's own format (fieldFormat) or as
// a typed date. nullopt when the form does not fit the value (text into "大写", a date pattern
// for a value that is no date) or the format is unknown: the value is then written as stored.
// An empty value stays empty.
std::optional<QString> FormatForPlaceholder(const QString& value, const QString& format,
                                            const QString& fieldFormat, const QString& moneyUnit);

} // namespace tess::records
