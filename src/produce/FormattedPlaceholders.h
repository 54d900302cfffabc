#pragma once

#include "common/Namespaces.h"
#include "produce/DetailFill.h"
#include "produce/Placeholders.h"
#include "storage/RowTypes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace tess::produce {

// "[<name:format>]" in a base document writes a field's value in another form (a number or date
// pattern, 大写, 英文, 中文日期, 中文数字: see records/PlaceholderFormats.h). The form is filled
// like any other placeholder, one more search text per record, so the compiled path keeps it.

struct FormattedPlaceholder {
    QString name;   // as written between the markers: "金额:#,##0.00"
    int field = -1; // index in the fields
    QString format; // "#,##0.00"
};

// The placeholder names (as the base-document check lists them) that give a field and a form:
// the part before the first ":" that leaves a field name, the form after it. A name that is a
// field's own name (a field may hold ":") stays that field's; a form no field has is not listed.
std::vector<FormattedPlaceholder> FormattedPlaceholdersIn(const QStringList& names,
                                                          const QStringList& fieldNames);

// Whether name gives a field and a form the program does not know ("金额:##x"), for the check;
// format receives the form.
bool HasUnknownPlaceholderFormat(const QString& name, const QStringList& fieldNames, QString* format);
// The field a name with a known form writes, or empty.
QString FormattedFieldName(const QString& name, const QStringList& fieldNames);

// Appends a pair per formatted placeholder for one record: values and fieldFormats in the order
// of the field names the placeholders were found with; the value in that form, or as stored
// when the form does not fit it (text for 大写). An empty value is " ", as for fields. Returns
// the names whose form did not fit.
QStringList AppendFormattedPairs(const std::vector<FormattedPlaceholder>& placeholders,
                                 const QStringList& values, const QStringList& fieldFormats,
                                 const QString& moneyUnit, ReplacementList& pairs);

// What a run says of a value its form did not fit.
QString FormatMisfitText(const QString& name, const QString& value);

// The notes (FormatMisfitText) of the detail lines' values that the forms on detail columns of a
// template (names: its placeholder names) do not fit, line by line; fieldNames keep names that
// are fields' for them.
QStringList LineFormMisfits(const QStringList& names, const DetailFills& details,
                            const QSet<QString>& fieldNames);

// After a run: the documents' notes of values written as stored ("file：note" each), the first
// ones listed and all counted.
QString FormatMisfitsText(const QStringList& notes);

} // namespace tess::produce
