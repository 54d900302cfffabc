#pragma once

#include "common/Namespaces.h"
#include "produce/DetailFill.h"
#include "produce/Placeholders.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tess::cli {

// One JSON object as read, with the text of every member whose value is a number: numbers
// are written as the JSON text shows them, never through a double and back.
struct JsonValues {
    QJsonObject object;
    QHash<QString, QString> numberTexts;
    // The same for the lines of detail tables: table -> line (from 0) -> column -> text.
    QHash<QString, QList<QHash<QString, QString>>> lineNumberTexts;
    // The columns the lines of each detail table name, in the order they first occur.
    QHash<QString, QStringList> lineColumns;
};

// The value of a member as it fills a placeholder: a string as it is, a number as written,
// true/false, arrays and objects as compact JSON, null and a missing member empty.
QString JsonText(const JsonValues& values, const QString& key);
// The members as placeholder values; arrays are detail tables and not among them.
ReplacementList PairsFrom(const JsonValues& values);
// The detail tables: each member whose value is an array of objects, one object a line; its
// members are the line's values by column (strings, or numbers as written), the columns in the
// order they first occur. nullopt with *why set (in Chinese, naming the table and line) when an
// element is no object or a value is neither string nor number.
std::optional<DetailFills> DetailsFrom(const JsonValues& values, QString* why);
// The object bytes hold; nullopt with *why set (in Chinese) when they are no JSON object.
std::optional<JsonValues> ReadJsonObject(const QByteArray& bytes, QString* why);

} // namespace tess::cli
