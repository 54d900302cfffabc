/*
 * Classifies placeholder names against the detail tables of a record and makes the pairs their
 * repeated lines are filled with. ShapeOf reduces a record's tables to a DetailShape.
 * DetailPlaceholderTable, with splitLineForm for names that carry a form, maps a name to a table
 * index, a column and a form, and LineFormsIn and HasUnknownLineFormat build on it.
 * AppendLinePairs turns every line into pairs keyed by LineSearchText, writing forms through
 * LineFormValue. A name listed in the shape's fieldNames is never taken as a detail placeholder.
 */
#include "produce/DetailFill.h"
#include "common/Namespaces.h"
#include "convert/ChnMoney.h"
#include "records/PlaceholderFormats.h"

#include <algorithm>

namespace tess::produce {

QString LineNumberColumn() {
    return QStringLiteral(u"序号");
}

// Only names, columns and line counts are kept, so two records whose tables differ only in their
// values give equal shapes.
DetailShape ShapeOf(const DetailFills& details, const QSet<QString>& fieldNames) {
    DetailShape shape;
    shape.fieldNames = fieldNames;
    for (const DetailFill& d : details)
        shape.tables.push_back({d.table, d.columns, int(d.lines.size())});
    return shape;
}

// The mark and number go inside the name, before the closing marker: ("货物.金额", 2) gives
// MakePlaceholder of "货物.金额" U+E000 "2".
QString LineSearchText(const QString& name, int line) {
    return MakePlaceholder(name + QChar(0xE000) + QString::number(line));
}

QString LinePlaceholder(const QString& table, const QString& column, int line) {
    return LineSearchText(table + QLatin1Char('.') + column, line);
}

namespace {

// The line number column belongs to every table without being listed in its columns.
bool isColumn(const DetailShape::Table& table, const QString& column) {
    return column == LineNumberColumn() || table.columns.contains(column);
}

// The table, column and form of "表.列:形式" (any form, known or not); the first ":" that leaves a
// column of the table splits it. -1 when the name is no such name, or "表.列" is a field's.
int splitLineForm(const DetailShape& shape, const QString& name, QString* column, QString* format) {
    if (shape.fieldNames.contains(name))
        return -1;
    for (size_t t = 0; t < shape.tables.size(); ++t) {
        const DetailShape::Table& table = shape.tables[t];
        const QString prefix = table.name + QLatin1Char('.');
        if (!name.startsWith(prefix))
            continue;
        const QString rest = name.mid(prefix.size());
        // Each ":" is tried from the left, and colon > 0 means a leading ":" never splits off an
        // empty column. For "金额:#,##0.00" in a table with column "金额" the split gives column "金额"
        // and form "#,##0.00". A column named "a:b" is still found once the first ":" leaves no
        // column.
        for (qsizetype colon = rest.indexOf(u':'); colon > 0; colon = rest.indexOf(u':', colon + 1)) {
            const QString left = rest.left(colon);
            if (!isColumn(table, left))
                continue;
            // A field named "表.列" ends the search at once: no later colon and no other table is
            // tried.
            if (shape.fieldNames.contains(prefix + left))
                return -1; // the field's form
            *column = left;
            *format = rest.mid(colon + 1);
            return int(t);
        }
    }
    return -1;
}

} // namespace

// Plain names are matched first over all tables. Only when none matches is a form looked for, and
// a form the program does not know gives -1.
int DetailPlaceholderTable(const DetailShape& shape, const QString& name, QString* column, QString* format) {
    if (shape.fieldNames.contains(name))
        return -1;
    for (size_t t = 0; t < shape.tables.size(); ++t) {
        const DetailShape::Table& table = shape.tables[t];
        const QString prefix = table.name + QLatin1Char('.');
        if (!name.startsWith(prefix))
            continue;
        const QString rest = name.mid(prefix.size());
        if (isColumn(table, rest)) {
            if (column)
                *column = rest;
            if (format)
                format->clear();
            return int(t);
        }
    }
    QString col, form;
    const int t = splitLineForm(shape, name, &col, &form);
    if (t < 0 || !IsPlaceholderFormat(form))
        return -1;
    if (column)
        *column = col;
    if (format)
        *format = form;
    return t;
}

// A name DetailPlaceholderTable accepts is never unknown. Otherwise this is true only when the
// name splits into a table's column and a form that IsPlaceholderFormat rejects.
bool HasUnknownLineFormat(const DetailShape& shape, const QString& name, QString* format) {
    if (DetailPlaceholderTable(shape, name) >= 0)
        return false;
    QString column;
    return splitLineForm(shape, name, &column, format) >= 0 && !IsPlaceholderFormat(*format);
}

std::vector<LineForm> LineFormsIn(const QStringList& names, const DetailShape& shape) {
    std::vector<LineForm> forms;
    for (const QString& name : names) {
        QString column, format;
        const int t = DetailPlaceholderTable(shape, name, &column, &format);
        // Plain detail placeholders have an empty format and are skipped, so only forms are
        // collected.
        if (t < 0 || format.isEmpty())
            continue;
        LineForm form{name, shape.tables[size_t(t)].name, column, format};
        if (std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(std::move(form));
    }
    return forms;
}

QString LineFormValue(const DetailFill& detail, qsizetype line, const QString& column, const QString& format,
                      bool* fits) {
    QString value, columnFormat;
    if (column == LineNumberColumn()) {
        value = QString::number(line + 1);
    } else {
        const qsizetype c = detail.columns.indexOf(column);
        // An unknown column or a line out of range leaves the value empty, while the column's
        // FormatStr still feeds the form when kinds has one.
        if (c >= 0 && line >= 0 && line < detail.lines.size())
            value = detail.lines.at(line).value(c);
        if (c >= 0 && size_t(c) < detail.kinds.size())
            columnFormat = detail.kinds[size_t(c)].FormatStr;
    }
    // When the form does not fit, shown is empty and the stored value is returned with fits false.
    const std::optional<QString> shown = FormatForPlaceholder(
        value, format, columnFormat, detail.moneyUnit.isEmpty() ? CurrentMoneyUnit() : detail.moneyUnit);
    if (fits)
        *fits = shown.has_value();
    return shown ? *shown : value;
}

// For each table, each line appends its number pair first, then one pair per column in column
// order, then the pairs of its own table's forms; forms of other tables are skipped.
void AppendLinePairs(const DetailFills& details, ReplacementList& pairs, PlaceholderKinds& kinds,
                     const std::vector<LineForm>& forms) {
    for (const DetailFill& d : details) {
        for (qsizetype n = 0; n < d.lines.size(); ++n) {
            const QStringList& line = d.lines.at(n);
            const QString number = LinePlaceholder(d.table, LineNumberColumn(), int(n + 1));
            pairs.emplace_back(number, QString::number(n + 1));
            // The number kind lets the line number fill a workbook cell as a number.
            kinds[number] = PlaceholderKind{kTypeNumber, QString()};
            for (qsizetype c = 0; c < d.columns.size(); ++c) {
                // A line shorter than the columns fills the missing ones as empty, and any empty
                // value is written as " ".
                QString value = c < line.size() ? line.at(c) : QString();
                if (value.isEmpty())
                    value = QStringLiteral(" ");
                const QString search = LinePlaceholder(d.table, d.columns.at(c), int(n + 1));
                pairs.emplace_back(search, value);
                // A column whose kind is the default gets no kinds entry. Form pairs get none
                // either, so they are written as text.
                if (size_t(c) < d.kinds.size() && d.kinds[size_t(c)] != PlaceholderKind())
                    kinds[search] = d.kinds[size_t(c)];
            }
            for (const LineForm& form : forms) {
                if (form.table != d.table)
                    continue;
                const QString value = LineFormValue(d, n, form.column, form.format);
                pairs.emplace_back(LineSearchText(form.name, int(n + 1)),
                                   value.isEmpty() ? QStringLiteral(" ") : value);
            }
        }
    }
}

} // namespace tess::produce
