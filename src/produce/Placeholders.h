#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Search text and its replacement, in the order they are to be applied.
using ReplacementList = std::vector<std::pair<QString, QString>>;

// "[<" + name + ">]": how a base document refers to a field.
QString MakePlaceholder(const QString& name);

// The distinct field names of the placeholders in a text, in order of first occurrence.
// A name runs from "[<" to the nearest ">]" and holds neither marker.
QStringList PlaceholderNamesIn(const QString& text);

// Placeholder list of one record: ("[<" + name + ">]", value) per field, an empty value as " ".
ReplacementList PlaceholderValues(const QStringList& names, const QStringList& values);
