#include "produce/FormattedPlaceholders.h"

#include "records/PlaceholderFormats.h"

namespace {

// The field and form of a name "field:form", or -1.
int splitFormatted(const QString& name, const QStringList& fieldNames, QString* format) {
    if (fieldNames.contains(name))
        return -1;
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
        if (field >= 0 && IsPlaceholderFormat(format))
            found.push_back({name, field, format});
    }
    return found;
}

bool HasUnknownPlaceholderFormat(const QString& name, const QStringList& fieldNames, QString* format) {
    return splitFormatted(name, fieldNames, format) >= 0 && !IsPlaceholderFormat(*format);
}

QString FormattedFieldName(const QString& name, const QStringList& fieldNames) {
    QString format;
    const int field = splitFormatted(name, fieldNames, &format);
    return field >= 0 && IsPlaceholderFormat(format) ? fieldNames.at(field) : QString();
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
