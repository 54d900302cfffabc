#include "produce/FormattedPlaceholders.h"

#include "records/PlaceholderFormats.h"

namespace {

// The field and form of a name "field:form", or -1.
int splitFormatted(const QString& name, const QList<FieldDefinition>& fields, QString* format) {
    for (const FieldDefinition& f : fields) {
        if (f.PropertyName == name)
            return -1;
    }
    for (qsizetype colon = name.indexOf(u':'); colon > 0; colon = name.indexOf(u':', colon + 1)) {
        const QString fieldName = name.left(colon);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields.at(i).PropertyName == fieldName) {
                *format = name.mid(colon + 1);
                return int(i);
            }
        }
    }
    return -1;
}

} // namespace

std::vector<FormattedPlaceholder> FormattedPlaceholdersIn(const QStringList& names,
                                                          const QList<FieldDefinition>& fields) {
    std::vector<FormattedPlaceholder> found;
    for (const QString& name : names) {
        QString format;
        const int field = splitFormatted(name, fields, &format);
        if (field >= 0 && IsPlaceholderFormat(format))
            found.push_back({name, field, format});
    }
    return found;
}

bool HasUnknownPlaceholderFormat(const QString& name, const QList<FieldDefinition>& fields, QString* format) {
    return splitFormatted(name, fields, format) >= 0 && !IsPlaceholderFormat(*format);
}

int AppendFormattedPairs(const std::vector<FormattedPlaceholder>& placeholders,
                         const QList<FieldDefinition>& fields, const QStringList& values,
                         const QString& moneyUnit, ReplacementList& pairs) {
    int misfits = 0;
    for (const FormattedPlaceholder& p : placeholders) {
        const QString value = p.field < values.size() ? values.at(p.field) : QString();
        std::optional<QString> shown =
            FormatForPlaceholder(value, p.format, fields.at(p.field).FormatStr, moneyUnit);
        if (!shown) {
            ++misfits;
            shown = value;
        }
        pairs.emplace_back(MakePlaceholder(p.name), shown->isEmpty() ? QStringLiteral(" ") : *shown);
    }
    return misfits;
}
