/*
 * Recognises placeholder names written as field:form against a list of field names and turns them
 * into search and replacement pairs for one record at a time. Every public function parses names
 * through splitFormatted. FormattedPlaceholdersIn keeps only the names whose form
 * IsPlaceholderFormat accepts, and AppendFormattedPairs later uses the stored field index to pick
 * and format each record's value. Names whose form did not fit a value become notes, and
 * FormatMisfitsText joins those notes into one summary.
 */
#include "produce/FormattedPlaceholders.h"

#include "common/Namespaces.h"
#include "records/PlaceholderFormats.h"

namespace tess::produce {

namespace {

// The field and form of a name "field:form", or -1.
int splitFormatted(const QString& name, const QStringList& fieldNames, QString* format) {
    // A name equal to a whole field name stays that field, even when it holds a colon, so it is
    // never split.
    if (fieldNames.contains(name))
        return -1;
    // Tries each colon from left to right and skips one at position 0, which would leave an empty
    // field part; the first prefix that is a field name wins. With fields {"x:y"}, the name
    // "x:y:z" fails at colon 1 ("x") and matches at colon 3, giving form "z".
    for (qsizetype colon = name.indexOf(u':'); colon > 0; colon = name.indexOf(u':', colon + 1)) {
        const qsizetype field = fieldNames.indexOf(name.left(colon));
        if (field >= 0) {
            *format = name.mid(colon + 1);
            return int(field);
        }
    }
    return -1;
}

} // namespace

std::vector<FormattedPlaceholder> FormattedPlaceholdersIn(const QStringList& names,
                                                          const QStringList& fieldNames) {
    std::vector<FormattedPlaceholder> found;
    for (const QString& name : names) {
        QString format;
        const int field = splitFormatted(name, fieldNames, &format);
        // Pairs with a form that is not known are dropped here; HasUnknownPlaceholderFormat is
        // what reports them.
        if (field >= 0 && IsPlaceholderFormat(format))
            found.push_back({name, field, format});
    }
    return found;
}

bool HasUnknownPlaceholderFormat(const QString& name, const QStringList& fieldNames, QString* format) {
    // format is written only when the split succeeds, and the && means *format is read only after
    // it has been set.
    return splitFormatted(name, fieldNames, format) >= 0 && !IsPlaceholderFormat(*format);
}

QString FormattedFieldName(const QString& name, const QStringList& fieldNames) {
    QString format;
    const int field = splitFormatted(name, fieldNames, &format);
    return field >= 0 && IsPlaceholderFormat(format) ? fieldNames.at(field) : QString();
}

QStringList AppendFormattedPairs(const std::vector<FormattedPlaceholder>& placeholders,
                                 const QStringList& values, const QStringList& fieldFormats,
                                 const QString& moneyUnit, ReplacementList& pairs) {
    QStringList misfits;
    for (const FormattedPlaceholder& p : placeholders) {
        // A field index beyond the supplied lists reads as an empty value or format rather than
        // going out of range.
        const QString value = p.field < values.size() ? values.at(p.field) : QString();
        std::optional<QString> shown = FormatForPlaceholder(
            value, p.format, p.field < fieldFormats.size() ? fieldFormats.at(p.field) : QString(), moneyUnit);
        // No result means the form cannot render this value: the name is recorded and the stored
        // value is written instead.
        if (!shown) {
            misfits << p.name;
            shown = value;
        }
        // The space stands in for empty text in both the formatted case and the fallback case.
        pairs.emplace_back(MakePlaceholder(p.name), shown->isEmpty() ? QStringLiteral(" ") : *shown);
    }
    return misfits;
}

QString FormatMisfitText(const QString& name, const QString& value) {
    // The form is taken after the last colon: "金额:#,##0.00" gives "#,##0.00". With no colon,
    // lastIndexOf gives -1 and mid(0) returns the whole name.
    const qsizetype colon = name.lastIndexOf(u':');
    return QStringLiteral(u"[<%1>]：值“%2”不能写成“%3”，已按原值填写").arg(name, value, name.mid(colon + 1));
}

QStringList LineFormMisfits(const QStringList& names, const DetailFills& details,
                            const QSet<QString>& fieldNames) {
    QStringList notes;
    // Each line form is checked only against the detail fills of its own table, and every line of
    // those fills is checked, so one form can give several notes.
    for (const LineForm& form : LineFormsIn(names, ShapeOf(details, fieldNames))) {
        for (const DetailFill& d : details) {
            if (d.table != form.table)
                continue;
            for (qsizetype line = 0; line < d.lines.size(); ++line) {
                bool fits = true;
                const QString value = LineFormValue(d, line, form.column, form.format, &fits);
                if (!fits)
                    notes << FormatMisfitText(form.name, value);
            }
        }
    }
    return notes;
}

QString FormatMisfitsText(const QStringList& notes) {
    // With 25 notes the header says 25, the first 20 notes follow, and a line with an ellipsis
    // marks the rest.
    constexpr qsizetype kListed = 20;
    QString text = QStringLiteral(u"共 %1 处值不能写成底版要求的格式，已按原值填写：\n").arg(notes.size()) +
                   notes.mid(0, kListed).join(u'\n');
    if (notes.size() > kListed)
        text += QStringLiteral(u"\n……");
    return text;
}

} // namespace tess::produce
