#pragma once

#include "records/RecordField.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class TDM;
class TXLSXWorksheet;

// Imports the rows of a worksheet as records of one category: row 1 holds the headers, every
// further row with a value in a mapped column is one record. The whole import is one
// transaction: it is written completely or, on a database error or a cancel, not at all.
// New records get what the record editor gives a new record (default values, calculated
// fields, bill numbers); values are stored as the sheet holds them, trimmed, with dates and
// numbers written the way the editor writes them for the field.
class ExcelImport {
public:
    struct Options {
        QString keyField;       // name of the duplicate-key field; empty: every row is a new record
        bool overwrite = false; // a row whose key exists updates those records instead of being skipped
    };
    struct Summary {
        int added = 0;
        int updated = 0;
        int duplicates = 0;        // skipped: the key exists and overwriting was not chosen
        int locked = 0;            // skipped: every record with the key is locked
        int emptyKeys = 0;         // skipped: the key cell is empty
        int unreadDates = 0;       // date cells stored as written because they could not be read
        int unreadNumbers = 0;     // number cells stored as written because they are no number
        QStringList formulaErrors; // formula failures, each once
        QStringList checkFailures; // values written that fail their field's check: "第 5 行 …：reason"
        int skipped() const { return duplicates + locked + emptyKeys; }
    };
    // Called after each row with the rows done and their number; returning false cancels.
    using Progress = std::function<bool(int done, int total)>;

    // Reads the category's fields; throws DbError.
    ExcelImport(TDM& dm, QString dbPath, QString typeCode);

    // The fields of the category in display order, with their default values.
    const QList<RecordField>& Fields() const { return m_template; }

    // Headers of the sheet's first row, cleaned for matching, with their 1-based columns;
    // columns with an empty header are left out.
    static std::vector<std::pair<int, QString>> Headers(const TXLSXWorksheet& sheet);
    // A header as it is matched against field names: without the characters a file name
    // cannot hold and without spaces ("Client Name" matches the field "ClientName").
    static QString CleanHeader(const QString& header);
    // For each field, the first column whose cleaned header equals the field's name; 0 when none.
    QList<int> AutoMapping(const TXLSXWorksheet& sheet) const;

    // Runs the import with columns[i] the sheet column of field i (0: not imported). Throws
    // ImportError when nothing is mapped, when the key field has no column, or when the import
    // stopped (database error or cancel; the message names the row), leaving the store as before.
    Summary Run(const TXLSXWorksheet& sheet, const QList<int>& columns, const Options& options,
                const Progress& progress = {});

    // "导入完成：新增 N 条，更新 M 条，跳过 K 条（重复 a，锁定 b，空关键字 c），日期未能识别 d 处",
    // then the values that failed their checks, counted and listed (the first twenty).
    static QString SummaryText(const Summary& summary);

    // The text stored for a cell of a field: trimmed; a date (spreadsheet serial or a common
    // written form) in the field's format; a number with the field's format; a code of a field
    // with a check half-width and without spaces or hyphens. Text that cannot be read as the
    // field's kind is kept as it is and counted in summary.
    static QString ConvertValue(const RecordField& field, const QString& cell, Summary& summary);

private:
    TDM& m_dm;
    QString m_dbPath;
    QString m_typeCode;
    QString m_classTitle;
    QList<RecordField> m_template;
};
