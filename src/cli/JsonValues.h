#pragma once

#include "produce/Placeholders.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

// One JSON object as read, with the text of every member whose value is a number: numbers
// are written as the JSON text shows them, never through a double and back.
struct JsonValues {
    QJsonObject object;
    QHash<QString, QString> numberTexts;
};

// The value of a member as it fills a placeholder: a string as it is, a number as written,
// true/false, arrays and objects as compact JSON, null and a missing member empty.
QString JsonText(const JsonValues& values, const QString& key);
// The members as placeholder values.
ReplacementList PairsFrom(const JsonValues& values);
// The object bytes hold; nullopt with *why set (in Chinese) when they are no JSON object.
std::optional<JsonValues> ReadJsonObject(const QByteArray& bytes, QString* why);
