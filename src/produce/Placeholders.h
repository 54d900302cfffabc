#pragma once

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

namespace tess::produce {

// Search text and its replacement, in the order they are to be applied.
using ReplacementList = std::vector<std::pair<QString, QString>>;

// What a placeholder stands for: the type of its field and the field's format string. A number
// or date fills a workbook cell of its own as a number; a picture's value is the picture file.
struct PlaceholderKind {
    FieldType type = kTypeText;
    QString FormatStr;
    bool operator==(const PlaceholderKind&) const = default;
};
// By search text; a search text not listed is plain text. Empty: every value is text.
using PlaceholderKinds = std::map<QString, PlaceholderKind>;
// The kind of a search text (plain text when not listed).
PlaceholderKind KindOf(const PlaceholderKinds& kinds, const QString& search);

// "[<" + name + ">]": how a base document refers to a field.
QString MakePlaceholder(const QString& name);

// The distinct field names of the placeholders in a text, in order of first occurrence.
// A name runs from "[<" to the nearest ">]" and holds neither marker.
QStringList PlaceholderNamesIn(const QString& text);

// The placeholder names of a text in order, repeats included ("[<a [<b>]" names b).
QStringList PlaceholderNamesInOrder(const QString& text);

// Placeholder list of one record: ("[<" + name + ">]", value) per field, an empty value as " ".
ReplacementList PlaceholderValues(const QStringList& names, const QStringList& values);

} // namespace tess::produce
