/*
 * Turns a JSON object into the values the fill command uses. ReadJsonObject parses with
 * QJsonDocument and then walks the same bytes with NumberScanner to keep each number's text as
 * written, since the parsed double may not reproduce it (1.50 reads back as 1.5). JsonText and
 * PairsFrom turn top-level members into placeholder pairs. DetailsFrom turns array members into
 * detail tables whose columns follow the order in which they first appear in the text. The scanner
 * runs only on bytes the parser has already accepted, so it checks little itself.
 */
#include "cli/JsonValues.h"
#include "common/Namespaces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

namespace tess::cli {

namespace {

// Reads the texts of the numbers of a JSON document the parser has accepted: the members of the
// top-level object, and those of the objects in its arrays (the lines of detail tables). A later
// member of the same name replaces an earlier one.
class NumberScanner {
public:
    explicit NumberScanner(const QByteArray& json)
        : p(json.constData()), end(json.constData() + json.size()) {
        // A leading UTF-8 byte order mark is stepped over so the scan starts at the opening brace.
        if (json.startsWith("\xEF\xBB\xBF"))
            p += 3;
    }

    void top(QHash<QString, QString>& texts, QHash<QString, QList<QHash<QString, QString>>>& lines,
             QHash<QString, QStringList>& columns) {
        skipSpace();
        // A top level that is not an object leaves all three maps empty.
        if (p >= end || *p != '{')
            return;
        members([&](const QString& key) {
            // A repeated key first drops what the earlier occurrence stored, so the last
            // occurrence decides what the maps hold.
            lines.remove(key);
            columns.remove(key);
            if (p < end && *p == '[') {
                QList<QHash<QString, QString>>& list = lines[key];
                QStringList& order = columns[key];
                elements([&] {
                    // Every element gets a line, even one that is not an object, so line n here
                    // stays aligned with array element n in DetailsFrom.
                    list.append(QHash<QString, QString>());
                    if (p < end && *p == '{')
                        members([&](const QString& column) {
                            // Column order is the order of first appearance across all lines:
                            // lines {"a":1} and {"b":2,"a":3} give the columns a, b.
                            if (!order.contains(column))
                                order.append(column);
                            numberOrSkip(list.last(), column);
                        });
                    else
                        skipValue();
                });
                // A member that is an array has no number text of its own, so any earlier text for
                // that key is dropped.
                texts.remove(key);
            } else {
                numberOrSkip(texts, key);
            }
        });
    }

private:
    const char* p;
    const char* const end;

    void skipSpace() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    void skipString() { // from the opening quote to after the closing one
        for (++p; p < end && *p != '"'; ++p) {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            if (*p == '\\')
                ++p;
        }
        ++p;
    }
    static bool isNumberChar(char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }
    // Any value, up to the comma, brace or bracket that ends it.
    void skipValue() {
        for (int depth = 0; p < end;) {
            if (*p == '"') {
                skipString();
                continue;
            }
            if (depth == 0 && (*p == ',' || *p == '}' || *p == ']'))
                break;
            if (*p == '{' || *p == '[')
                ++depth;
            else if (*p == '}' || *p == ']')
                --depth;
            ++p;
        }
    }
    void numberOrSkip(QHash<QString, QString>& texts, const QString& key) {
        // A value starting with '-' or a digit is a number, and its exact text is kept, for
        // example "12.50". Any other value removes the key's text and is skipped.
        if (p < end && (*p == '-' || (*p >= '0' && *p <= '9'))) {
            const char* start = p;
            while (p < end && isNumberChar(*p))
                ++p;
            // Number characters are all ASCII, so reading them as Latin-1 is exact.
            texts.insert(key, QString::fromLatin1(start, p - start));
        } else {
            texts.remove(key);
            skipValue();
        }
    }
    // The members of the object at p, each value handed to value(key) at its first character;
    // p ends after the closing brace.
    template <typename Value> void members(Value&& value) {
        ++p; // '{'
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
            // The colon is stepped over without checking, since the parser has already accepted
            // the text.
            ++p; // ':'
            skipSpace();
            value(key);
            skipSpace();
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            break;
        }
        if (p < end && *p == '}')
            ++p;
    }
    // The elements of the array at p, each handed to element() at its first character.
    template <typename Element> void elements(Element&& element) {
        ++p; // '['
        skipSpace();
        // An empty array hands out no elements.
        if (p < end && *p == ']') {
            ++p;
            return;
        }
        while (p < end) {
            skipSpace();
            element();
            skipSpace();
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            break;
        }
        if (p < end && *p == ']')
            ++p;
    }
};

QString numberText(const QJsonValue& v, const QString& text) {
    // The written text is kept only when it reads back as the same double. Text "1.50" for the
    // value 1.5 gives "1.50"; with no text, the shortest form "1.5" is used.
    if (!text.isEmpty() && text.toDouble() == v.toDouble())
        return text;
    return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString JsonText(const JsonValues& values, const QString& key) {
    const QJsonValue v = values.object.value(key);
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return numberText(v, values.numberTexts.value(key));
    case QJsonValue::Bool:
        // Booleans are written as JSON spells them.
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        // Arrays and objects are written as compact JSON text.
        return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    default:
        // Null, and a key that is missing altogether, give an empty text.
        return QString();
    }
}

ReplacementList PairsFrom(const JsonValues& values) {
    QStringList names, texts;
    for (auto it = values.object.begin(); it != values.object.end(); ++it) {
        // Only arrays are skipped here. A member that is an object still becomes a pair, with its
        // compact JSON text as the value.
        if (it.value().isArray())
            continue; // a detail table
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
    // The parsed object comes first, followed by the number texts, the line number texts and the
    // line columns that the scanner fills in.
    JsonValues values{doc.object(), {}, {}, {}};
    NumberScanner(bytes).top(values.numberTexts, values.lineNumberTexts, values.lineColumns);
    return values;
}

std::optional<DetailFills> DetailsFrom(const JsonValues& values, QString* why) {
    DetailFills details;
    for (auto it = values.object.begin(); it != values.object.end(); ++it) {
        if (!it.value().isArray())
            continue;
        DetailFill fill;
        fill.table = it.key();
        // The columns start in the scanner's order of first appearance.
        fill.columns = values.lineColumns.value(it.key());
        const QJsonArray array = it.value().toArray();
        const QList<QHash<QString, QString>> numbers = values.lineNumberTexts.value(it.key());
        QList<QHash<QString, QString>> lines;
        for (qsizetype n = 0; n < array.size(); ++n) {
            const QJsonValue element = array.at(n);
            if (!element.isObject()) {
                *why = QStringLiteral(u"明细表“%1”第 %2 行不是 JSON 对象").arg(fill.table).arg(n + 1);
                return std::nullopt;
            }
            const QJsonObject object = element.toObject();
            QHash<QString, QString> line;
            for (auto member = object.begin(); member != object.end(); ++member) {
                const QString& column = member.key();
                if (member.value().isString()) {
                    line.insert(column, member.value().toString());
                } else if (member.value().isDouble()) {
                    // When the scanner has no text for this line or column, the empty text makes
                    // numberText fall back to the shortest form.
                    line.insert(column, numberText(member.value(), numbers.value(n).value(column)));
                } else {
                    *why = QStringLiteral(u"明细表“%1”第 %2 行“%3”的值须为文本或数字")
                               .arg(fill.table)
                               .arg(n + 1)
                               .arg(column);
                    return std::nullopt;
                }
                if (!fill.columns.contains(column))
                    fill.columns.append(column); // not seen by the scanner: kept all the same
            }
            lines.append(line);
        }
        // Each line becomes a row ordered by the table's columns, and a missing member gives an
        // empty text. With columns 品名 and 数量, the line {"品名":"钢材"} gives ["钢材", ""].
        for (const QHash<QString, QString>& line : lines) {
            QStringList values;
            for (const QString& column : fill.columns)
                values.append(line.value(column));
            fill.lines.append(values);
        }
        details.push_back(std::move(fill));
    }
    return details;
}

} // namespace tess::cli
