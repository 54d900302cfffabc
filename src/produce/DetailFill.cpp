#include "produce/DetailFill.h"
#include "common/Namespaces.h"

namespace tess::produce {

QString LineNumberColumn() {
    return QStringLiteral(u"序号");
}

DetailShape ShapeOf(const DetailFills& details, const QSet<QString>& fieldNames) {
    DetailShape shape;
    shape.fieldNames = fieldNames;
    for (const DetailFill& d : details)
        shape.tables.push_back({d.table, d.columns, int(d.lines.size())});
    return shape;
}

QString LinePlaceholder(const QString& table, const QString& column, int line) {
    return QStringLiteral("[<") + table + QLatin1Char('.') + column + QChar(0xE000) + QString::number(line) +
           QStringLiteral(">]");
}

int DetailPlaceholderTable(const DetailShape& shape, const QString& name, QString* column) {
    if (shape.fieldNames.contains(name))
        return -1;
    for (size_t t = 0; t < shape.tables.size(); ++t) {
        const DetailShape::Table& table = shape.tables[t];
        const QString prefix = table.name + QLatin1Char('.');
        if (!name.startsWith(prefix))
            continue;
        const QString rest = name.mid(prefix.size());
        if (rest == LineNumberColumn() || table.columns.contains(rest)) {
            if (column)
                *column = rest;
            return int(t);
        }
    }
    return -1;
}

void AppendLinePairs(const DetailFills& details, ReplacementList& pairs, PlaceholderKinds& kinds) {
    for (const DetailFill& d : details) {
        for (qsizetype n = 0; n < d.lines.size(); ++n) {
            const QStringList& line = d.lines.at(n);
            const QString number = LinePlaceholder(d.table, LineNumberColumn(), int(n + 1));
            pairs.emplace_back(number, QString::number(n + 1));
            kinds[number] = PlaceholderKind{kTypeNumber, QString()};
            for (qsizetype c = 0; c < d.columns.size(); ++c) {
                QString value = c < line.size() ? line.at(c) : QString();
                if (value.isEmpty())
                    value = QStringLiteral(" ");
                const QString search = LinePlaceholder(d.table, d.columns.at(c), int(n + 1));
                pairs.emplace_back(search, value);
                if (size_t(c) < d.kinds.size() && d.kinds[size_t(c)] != PlaceholderKind())
                    kinds[search] = d.kinds[size_t(c)];
            }
        }
    }
}

} // namespace tess::produce
