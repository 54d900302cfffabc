#pragma once

// Generators of realistic base documents for the production benchmark: a contract of about
// twelve pages as Word writes it (placeholders split over runs, proofing marks, revision ids),
// the same contract written cleanly, and a workbook.

#include <QByteArray>
#include <QStringList>

// The 60 field names the templates use.
QStringList BenchFieldNames();

// wordLike: about a third of the placeholder occurrences split over 2-4 runs.
// placeholderCount receives the number of placeholder occurrences written.
QByteArray MakeContractDocx(bool wordLike, int* placeholderCount = nullptr);
QByteArray MakeContractXlsx(int* placeholderCount = nullptr);

// Values of one record, in field order (one of them a clause of several lines).
QStringList BenchRecordValues(int record);
