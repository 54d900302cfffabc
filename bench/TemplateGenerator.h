#pragma once

// Generators of realistic base documents for the production benchmark: a contract of about
// twelve pages as Word writes it (placeholders split over runs, proofing marks, revision ids),
// the same contract written cleanly, and a workbook.

#include "common/Namespaces.h"
#include <QByteArray>
#include <QStringList>

using namespace tess::all;

// The 60 field names the templates use.
QStringList BenchFieldNames();

// wordLike: about a third of the placeholder occurrences split over 2-4 runs.
// placeholderCount receives the number of placeholder occurrences written.
QByteArray MakeContractDocx(bool wordLike, int* placeholderCount = nullptr);
QByteArray MakeContractXlsx(int* placeholderCount = nullptr);

// The word-like contract with a goods table after two thirds of its text: a header row, the row
// of a line of the detail table "货物" (its placeholders split like the others) and a total row
// whose label cell spans five columns.
QByteArray MakeGoodsContractDocx(int* placeholderCount = nullptr);
// The workbook with a goods table on its first sheet after the fields: a header row, the row of
// a line (序号, 品名, 数量 and 单价 as placeholders of "货物", the amount a formula over them) and
// a total row summing the amounts, its label cell merged over four columns. Unlike the plain
// workbook it has a style sheet with cell styles, so number cells get their formats.
QByteArray MakeGoodsContractXlsx(int* placeholderCount = nullptr);
// The columns of "货物" (品名, 规格, 数量, 单价, 金额) and line `line` (from 0) of a record.
QStringList BenchGoodsColumns();
QStringList BenchGoodsLine(int record, int line);

// Values of one record, in field order (one of them a clause of several lines).
QStringList BenchRecordValues(int record);
