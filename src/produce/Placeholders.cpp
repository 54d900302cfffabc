/*
 * Makes "[<name>]" placeholders, scans text for them, and builds one record's replacement pairs.
 * PlaceholderNamesIn deduplicates the ordered scan of PlaceholderNamesInOrder, and KindOf looks up
 * how a search text's value is filled.
 */
#include "produce/Placeholders.h"
#include "common/Namespaces.h"

#include <QSet>

namespace tess::produce {

QString MakePlaceholder(const QString& name) {
    return QStringLiteral("[<") + name + QStringLiteral(">]");
}

QStringList PlaceholderNamesIn(const QString& text) {
    QStringList names;
    QSet<QString> seen;
    for (const QString& name : PlaceholderNamesInOrder(text)) {
        // "[<>]" scans to an empty name, which is dropped here.
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

QStringList PlaceholderNamesInOrder(const QString& text) {
    QStringList names;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QStringLiteral("[<"), from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QStringLiteral(">]"), open + 2);
        if (close < 0)
            break;
        // The opener nearest before the close wins, so "[<a [<b>]" names b.
        const qsizetype last = text.lastIndexOf(QStringLiteral("[<"), close);
        names << text.mid(last + 2, close - last - 2);
        // The scan resumes after ">]", so found placeholders never overlap.
        from = close + 2;
    }
    return names;
}

ReplacementList PlaceholderValues(const QStringList& names, const QStringList& values) {
    ReplacementList pairs;
    pairs.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Values shorter than names leave the rest empty, and they then become " ".
        QString value = i < values.size() ? values.at(i) : QString();
        if (value.isEmpty())
            value = QStringLiteral(" ");
        pairs.emplace_back(MakePlaceholder(names.at(i)), value);
    }
    return pairs;
}

PlaceholderKind KindOf(const PlaceholderKinds& kinds, const QString& search) {
    const auto it = kinds.find(search);
    // A default kind is text with an empty format.
    return it == kinds.end() ? PlaceholderKind() : it->second;
}

} // namespace tess::produce
