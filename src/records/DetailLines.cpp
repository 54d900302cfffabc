/*
 * Checks and rewrites the values of detail lines, computes each line's formula columns and totals
 * a column. NormalizeLineValue reads a typed number or date and rewrites it in its column's
 * format. ComputeLineFormulas replaces every [name] in a formula with that column's value from the
 * same line, hands the text to TCalculator and stores the formatted result. It repeats whole
 * rounds, so a formula reading a column to its right still gets a settled value. SumDetailColumn
 * gathers one column's texts and leaves the exact addition to DecimalSum.
 */
#include "records/DetailLines.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "convert/DecimalText.h"
#include "convert/TCalculator.h"
#include "convert/TextHelpers.h"
#include "records/FormulaText.h"

#include <cmath>

namespace tess::records {

namespace {

// Shared message form for unreadable values and failed formulas: line number first, then the
// column name in quotes, then the reason.
QString lineNote(int line, const DetailColumn& column, const QString& reason) {
    return QStringLiteral(u"第 %1 行“%2”：%3").arg(line).arg(column.name, reason);
}

// The formula with each [name] of a column replaced by that column's value of the line.
QString substituted(const DetailTable& table, const DetailLine& line, const QString& formula) {
    QString out;
    int from = 0;
    while (from < formula.size()) {
        const int open = formula.indexOf(u'[', from);
        const int close = open < 0 ? -1 : formula.indexOf(u']', open + 1);
        // No '[' left, or a '[' without a later ']', ends substitution; the rest of the formula is
        // copied as it stands.
        if (close < 0) {
            out += formula.mid(from);
            break;
        }
        out += formula.mid(from, open - from);
        const QString name = formula.mid(open + 1, close - open - 1);
        const int c = table.columnIndex(name);
        // An unknown column raises ConvertError, which ComputeLineFormulas turns into a note for
        // that line and an empty value.
        if (c < 0)
            throw ConvertError(QStringLiteral(u"公式中的列“%1”不存在").arg(name));
        const QString value = RemoveCommas(line.value(c).trimmed());
        // Parentheses keep a negative value a single operand: [数量]*[单价] with 2 and -1.5 becomes
        // "(2)*(-1.5)". An empty value becomes a bare 0.
        out += value.isEmpty() ? QStringLiteral("0") : u'(' + value + u')';
        from = close + 1;
    }
    return out;
}

// A column without a format keeps the decimals its value has (up to ten).
QString numberPattern(const DetailColumn& column) {
    // Ten optional decimals: 2.5 stays "2.5" and 3 stays "3", with no padding zeros.
    return column.format.isEmpty() ? QStringLiteral("0.##########") : GetFloatFormat(column.format);
}

} // namespace

QString NormalizeLineValue(const DetailColumn& column, const QString& typed, int line, QString* error) {
    const QString text = typed.trimmed();
    // An empty entry is returned empty and never reported as an error.
    if (text.isEmpty())
        return text;
    switch (column.type) {
    case DetailColumnType::Number: {
        const QString plain = NormalizeNumText(RemoveCommas(text));
        bool ok = false;
        const double value = plain.toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            if (error)
                *error = lineNote(line, column, QStringLiteral(u"“%1”不是数值").arg(text));
            return text;
        }
        // Without a format the normalized text is kept as is, so its digits never pass through a
        // double and get rounded.
        return column.format.isEmpty() ? plain : FormatFloat(value, numberPattern(column));
    }
    case DetailColumnType::Date: {
        const std::optional<QDate> date = ReadTypedDate(text, column.format);
        if (!date) {
            if (error)
                *error = lineNote(line, column, QStringLiteral(u"“%1”不是日期").arg(text));
            return text;
        }
        return FormatDateText(*date, column.format);
    }
    case DetailColumnType::Text:
        break;
    }
    return text;
}

QString ComputeLineFormulas(const DetailTable& table, DetailLine& line, int lineNumber) {
    // Short lines are padded first, so every column index exists before line[c] is written.
    while (line.size() < table.columns.size())
        line.append(QString());
    QString failure;
    // A formula may name a formula column to its right: as many rounds as there are formulas
    // let every value settle (a circle of formulas just keeps its last round).
    qsizetype formulas = 0;
    for (const DetailColumn& c : table.columns)
        formulas += c.formula.trimmed().isEmpty() ? 0 : 1;
    // With three formula columns this runs three rounds; with none it runs no round and returns an
    // empty text.
    for (qsizetype round = 0; round < formulas; ++round) {
        // Only the last round's failure is reported, so a failure that resolved once another
        // column settled is not shown.
        failure.clear();
        for (int c = 0; c < table.columns.size(); ++c) {
            const DetailColumn& column = table.columns[c];
            if (column.formula.trimmed().isEmpty())
                continue;
            try {
                const double value = TCalculator().Calculate(substituted(table, line, column.formula));
                line[c] = FormatFloat(value, numberPattern(column));
            } catch (const ConvertError& e) {
                // A failed column is emptied so a result from an earlier round does not stay
                // behind as if it were valid.
                line[c].clear();
                if (failure.isEmpty())
                    failure = lineNote(lineNumber, column, e.message());
            }
        }
    }
    return failure;
}

QString SumDetailColumn(const QList<DetailLine>& lines, int column) {
    QStringList values;
    values.reserve(lines.size());
    for (const DetailLine& line : lines)
        values << line.value(column);
    // The values go to DecimalSum as text, so the total is exact decimal arithmetic and not a sum
    // of doubles.
    return DecimalSum(values);
}

} // namespace tess::records
