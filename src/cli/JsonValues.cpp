#include "cli/JsonValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

namespace {

// The texts of the numbers among the members of the top-level object of json, which the JSON
// parser has accepted; a later member of the same name replaces an earlier one.
QHash<QString, QString> numberTexts(const QByteArray& json) {
    QHash<QString, QString> texts;
    const char* p = json.constData();
    const char* const end = p + json.size();
    const auto skipSpace = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    };
    const auto skipString = [&] { // from the opening quote to after the closing one
        for (++p; p < end && *p != '"'; ++p) {
            if (*p == '\\')
                ++p;
        }
        ++p;
    };
    const auto isNumberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    if (json.startsWith("\xEF\xBB\xBF"))
        p += 3;
    skipSpace();
    if (p >= end || *p != '{')
        return texts;
    ++p;
    while (true) {
        skipSpace();
        if (p >= end || *p != '"')
            break;
        const char* keyStart = p;
        skipString();
        // The name decoded exactly as the parser decodes it.
        const QByteArray keyToken = '[' + QByteArray(keyStart, p - keyStart) + ']';
        const QString key = QJsonDocument::fromJson(keyToken).array().at(0).toString();
        skipSpace();
        ++p; // ':'
        skipSpace();
        if (p < end && (*p == '-' || (*p >= '0' && *p <= '9'))) {
            const char* start = p;
            while (p < end && isNumberChar(*p))
                ++p;
            texts.insert(key, QString::fromLatin1(start, p - start));
        } else {
            texts.remove(key);
            // Any other value, up to the comma or brace that ends it.
            for (int depth = 0; p < end;) {
                if (*p == '"') {
                    skipString();
                    continue;
                }
                if (depth == 0 && (*p == ',' || *p == '}'))
                    break;
                if (*p == '{' || *p == '[')
                    ++depth;
                else if (*p == '}' || *p == ']')
                    --depth;
                ++p;
            }
        }
        skipSpace();
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        break;
    }
    return texts;
}

} // namespace

QString JsonText(const JsonValues& values, const QString& key) {
    const QJsonValue v = values.object.value(key);
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const QString text = values.numberTexts.value(key);
        if (!text.isEmpty() && text.toDouble() == v.toDouble())
            return text;
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

ReplacementList PairsFrom(const JsonValues& values) {
    QStringList names, texts;
    for (auto it = values.object.begin(); it != values.object.end(); ++it) {
        names.append(it.key());
        texts.append(JsonText(values, it.key()));
    }
    return PlaceholderValues(names, texts);
}

std::optional<JsonValues> ReadJsonObject(const QByteArray& bytes, QString* why) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral(u"不是有效的 JSON（第 %1 个字符处有误）").arg(error.offset + 1);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *why = QStringLiteral(u"不是 JSON 对象");
        return std::nullopt;
    }
    return JsonValues{doc.object(), numberTexts(bytes)};
}
