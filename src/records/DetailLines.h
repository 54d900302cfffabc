#pragma once

#include "common/Namespaces.h"
#include "storage/DetailTables.h"

#include <QString>

namespace tess::records {

// What a detail line holds and computes: values checked and written in their column's form,
// formula columns computed from the same line, and column totals.

// The value a clerk typed (or an import brought) for a column, as it is stored: a number
// without grouping and in the column's format when it has one, a date in the column's format;
// text trimmed. Sets *error to "第 n 行“列”：…" and returns the text unchanged when a number or a
// date cannot be read. line is counted from 1.
QString NormalizeLineValue(const DetailColumn& column, const QString& typed, int line, QString* error);

// Computes the formula columns of a line in column order ([数量]*[单价]: each [name] is the
// value of that column of the same line, an empty value counting as 0), each result written
// with its column's number format (without one, with the decimals it has). A formula that names another
// formula column sees its value once that one is computed, wherever it stands. Returns "第 n 行“列”：reason"
// for the first formula that fails (its value is then left empty), or an empty text.
QString ComputeLineFormulas(const DetailTable& table, DetailLine& line, int lineNumber);

// The exact sum of a column over the lines ("[SUMDETAIL]"); throws ConvertError when a value is
// no number.
QString SumDetailColumn(const QList<DetailLine>& lines, int column);

} // namespace tess::records
