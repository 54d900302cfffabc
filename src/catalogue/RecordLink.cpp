/*
 * Converts a field's link setting between text and a LinkSetting, and looks up records of the
 * linked category. ParseLinkSetting and BuildLinkSetting read and write the form
 * tag{code:key}{local=linked;...}. IsLinkableName rejects names that hold that form's separators.
 * QueryLinkedRecords selects the value columns of a category's records, newest ID first, with an
 * optional contains-search. LinkedValues maps a row of headers and values onto the pairs as
 * local=value lines.
 */
#include "catalogue/RecordLink.h"

#include "catalogue/FieldStore.h"
#include "common/Namespaces.h"
#include "storage/TDM.h"

#include <QRegularExpression>

namespace tess::catalogue {

namespace {
// A LIKE pattern that finds text anywhere, with the wildcards of the text taken literally.
QString containsPattern(const QString& text) {
    QString escaped = text;
    // Backslashes are escaped first; otherwise the backslashes added for % and _ would be doubled.
    // "50%_a" becomes "%50\%\_a%".
    escaped.replace(u'\\', QStringLiteral(u"\\\\"));
    escaped.replace(u'%', QStringLiteral(u"\\%"));
    escaped.replace(u'_', QStringLiteral(u"\\_"));
    return u'%' + escaped + u'%';
}
} // namespace

// Example: the tag followed by "{C01:Name}{Buyer=Name;Tel=Phone;}" gives code C01, key Name, and
// the pairs Buyer/Name and Tel/Phone. Text after the last ';' is ignored, so a final pair without
// ';' is lost.
std::optional<LinkSetting> ParseLinkSetting(const QString& text) {
    const QString tag = QString::fromUtf16(kKeyLinkTag);
    if (!text.startsWith(tag))
        return std::nullopt;
    LinkSetting setting;
    QString rest = text.mid(tag.size());
    if (rest.startsWith(u'{'))
        rest.remove(0, 1);
    const qsizetype colon = rest.indexOf(u':');
    const qsizetype close = rest.indexOf(u'}');
    // A colon that appears only after the first '}' belongs to the pairs, not to the code.
    if (colon >= 0 && (close < 0 || colon < close)) {
        setting.OutLinkTypeCode = rest.left(colon);
        rest.remove(0, colon + 1);
        const qsizetype keyEnd = rest.indexOf(u'}');
        setting.KeyField = keyEnd < 0 ? rest : rest.left(keyEnd);
        rest = keyEnd < 0 ? QString() : rest.mid(keyEnd + 1);
    } else {
        // No key field: the code runs up to the brace.
        setting.OutLinkTypeCode = close < 0 ? rest : rest.left(close);
        rest = close < 0 ? QString() : rest.mid(close + 1);
    }
    if (rest.startsWith(u'{'))
        rest.remove(0, 1);
    for (qsizetype end = rest.indexOf(u';'); end >= 0; end = rest.indexOf(u';')) {
        const QString entry = rest.left(end);
        rest.remove(0, end + 1);
        const qsizetype eq = entry.indexOf(u'=');
        // An entry without '=' keeps its whole text as the local name, with an empty linked name.
        setting.pairs.append(eq < 0 ? LinkPair{entry, QString()}
                                    : LinkPair{entry.left(eq), entry.mid(eq + 1)});
    }
    return setting;
}

QString BuildLinkSetting(const LinkSetting& setting) {
    // Braces and the colon are always written, even for an empty key. Each pair ends in ';'
    // because the parser ends an entry only there. Names that pass IsLinkableName read back
    // unchanged.
    QString text = QString::fromUtf16(kKeyLinkTag) + u'{' + setting.OutLinkTypeCode + u':' +
                   setting.KeyField + QStringLiteral(u"}{");
    for (const LinkPair& pair : setting.pairs)
        text += pair.local + u'=' + pair.linked + u';';
    return text + u'}';
}

bool IsLinkableName(const QString& name) {
    for (QChar c : name)
        if (c == u':' || c == u'}' || c == u'=' || c == u';')
            return false;
    return true;
}

// Lines follow the header order, not the pair order. The first pair naming a header wins. A
// missing value gives "local=", and a pair matching no header gives no line.
QStringList LinkedValues(const QList<LinkPair>& pairs, const QStringList& headers,
                         const QStringList& values) {
    QStringList lines;
    for (qsizetype col = 0; col < headers.size(); ++col) {
        for (const LinkPair& pair : pairs) {
            if (pair.linked == headers[col]) {
                lines.append(pair.local + u'=' + values.value(col));
                break;
            }
        }
    }
    return lines;
}

LinkedRecords QueryLinkedRecords(TDM& dm, const QString& typeCode, const QString& column, const QString& text,
                                 int limit) {
    LinkedRecords result;
    // Only fields with a value column are kept; the selected columns and every row's texts follow
    // the order of result.fields.
    for (const FieldDefinition& f : FieldStore(dm).Load(typeCode))
        if (IsValueColumn(f.DataFieldA))
            result.fields.append(f);

    QStringList columns;
    QStringList dataColumns;
    for (const FieldDefinition& f : result.fields) {
        columns.append(f.DataFieldA);
        if (f.DataFieldA.startsWith(QLatin1String("Data")))
            dataColumns.append(f.DataFieldA);
    }
    QString sql = QStringLiteral(u"Select ID");
    for (const QString& c : columns)
        sql += u',' + c;
    sql += QStringLiteral(u" from TContractMain where MainTypeCode=?");
    QVariantList params{typeCode};
    if (!text.trimmed().isEmpty()) {
        QStringList searched;
        QString pattern;
        // Without a column, the trimmed text is searched in the Data columns only. A given value
        // column is searched for the untrimmed text.
        if (column.isEmpty()) {
            searched = dataColumns;
            pattern = containsPattern(text.trimmed());
        } else if (IsValueColumn(column)) {
            searched = {column};
            pattern = containsPattern(text);
        }
        if (searched.isEmpty())
            return result; // nothing can contain the text
        QStringList conditions;
        for (const QString& c : searched) {
            // One condition and one pattern per column, appended in the same order so that the
            // parameters follow the placeholders.
            conditions.append(dm.db().likeAsciiCaseCondition(c));
            params.append(pattern);
        }
        sql += QStringLiteral(u" and (") + conditions.join(QStringLiteral(u" or ")) + u')';
    }
    // Newest records come first, and at most limit rows are read.
    sql += QStringLiteral(u" order by ID desc limit ") + QString::number(limit);
    Statement st = dm.db().prepare(sql);
    st.bindAll(params);
    while (st.step()) {
        result.ids.append(st.integer(0));
        QStringList row;
        for (int i = 0; i < int(columns.size()); ++i)
            row.append(st.text(i + 1));
        result.rows.append(row);
    }
    return result;
}

} // namespace tess::catalogue
