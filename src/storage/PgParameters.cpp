/*
 * Rewrites a statement's SQLite-style placeholders into PostgreSQL's $n form in one left-to-right
 * scan, copying everything else into a buffer that becomes the UTF-8 result. Quoted runs and
 * comments are copied whole, so a "?" or ":x" inside them is left alone. Every placeholder goes
 * through addParameter, which keeps parameterCount at the highest number used, and named ones are
 * recorded in names so a repeat reuses its number.
 */
#include "storage/PgParameters.h"
#include "common/Namespaces.h"

#include <algorithm>

namespace tess::storage {

namespace {

// Letters, digits, underscore and every non-ASCII character count as part of a name, so a name
// written in Chinese is one parameter.
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c.unicode() > 0x7f;
}

} // namespace

ServerStatementText ToServerParameters(const QString& sql) {
    ServerStatementText out;
    QString text;
    // Extra room because a one-character "?" can grow to "$" plus several digits.
    text.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies a quoted run (' or ") up to its closing quote; a doubled quote stays inside. An
    // E'...' literal also takes a backslash as escaping the next character.
    const auto copyQuoted = [&](QChar quote, bool backslashEscapes) {
        text += sql[i++];
        while (i < n) {
            const QChar c = sql[i];
            text += c;
            ++i;
            if (backslashEscapes && c == u'\\' && i < n) {
                text += sql[i++];
            } else if (c == quote) {
                if (i < n && sql[i] == quote) {
                    text += sql[i++];
                    continue;
                }
                return;
            }
        }
    };
    const auto addParameter = [&](int index) {
        out.parameterCount = std::max(out.parameterCount, index);
        text += u'$';
        text += QString::number(index);
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            // The literal is E'...' only when the E stands alone: in "typeE'x'" the E ends a name,
            // so backslashes are not escapes there.
            const bool escapes =
                i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e') && (i < 2 || !isNameChar(sql[i - 2]));
            copyQuoted(c, escapes);
        } else if (c == u'"') {
            copyQuoted(c, false);
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // The newline itself is not taken here; the default branch copies it on the next pass.
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            text += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment runs to the end of the text.
            const qsizetype stop = end < 0 ? n : end + 2;
            text += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'?') {
            qsizetype j = i + 1;
            while (j < n && sql[j].isDigit() && sql[j].unicode() < 0x80)
                ++j;
            // An explicit ?N uses N; a bare ? takes one more than the highest so far, so "?5, ?"
            // gives $5, $6.
            if (j > i + 1)
                addParameter(QStringView(sql).mid(i + 1, j - i - 1).toInt());
            else
                addParameter(out.parameterCount + 1);
            i = j;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            text += QStringLiteral("::");
            i += 2;
        } else if ((c == u':' || c == u'@' || c == u'$') && i + 1 < n && isNameChar(sql[i + 1]) &&
                   (i == 0 || !isNameChar(sql[i - 1]))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i, j - i);
            int index = out.names.value(name);
            // Zero means the name is new and takes the next number, so in "?, :x, :x" both :x
            // become $2.
            if (index == 0) {
                index = out.parameterCount + 1;
                out.names.insert(name, index);
            }
            addParameter(index);
            i = j;
        } else {
            text += c;
            ++i;
        }
    }
    out.sql = text.toUtf8();
    return out;
}

} // namespace tess::storage
