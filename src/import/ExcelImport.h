#pragma once

#include "common/Namespaces.h"
#include "records/RecordField.h"
#include "storage/DetailTables.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::importing {

class TXLSXReader;
class TXLSXWorksheet;
struct CellValue;
struct SheetRow;

// Imports the rows of a worksheet as records of one category: row 1 holds the headers, every
// further row with a value in a mapped column is one record. The sheet is read as a stream, row
// by row, and the records are written as they come through statements prepared once; the whole
// import is one transaction: it is written completely or, on an error or a cancel, not at all.
// New records get what the record editor gives a new record (default values, calculated
// fields, bill numbers). A text field receives the cell's text as the sheet shows it (dates,
// percentages, thousands as formatted); number and date fields are written the way the editor
// writes them for the field. With a key field, further sheets named as the category's detail
// tables bring the lines of the records by key (see LineSheets).
class ExcelImport {
public:
    struct Options {
        QString keyField;       // name of the duplicate-key field; empty: every row is a new record
        bool overwrite = false; // a row whose key exists updates those records instead of being skipped
    };
    struct Summary {
        int added = 0;
        int updated = 0;
        int duplicates = 0;          // skipped: the key exists and overwriting was not chosen
        int locked = 0;              // skipped: every record with the key is locked
        int emptyKeys = 0;           // skipped: the key cell is empty
        int requiredEmpty = 0;       // skipped: a required field would be empty
        int unreadDates = 0;         // date cells stored as written because they could not be read
        int unreadNumbers = 0;       // number cells stored as written because they are no number
        int longNumbers = 0;         // numbers of more than 15 digits, which the spreadsheet has cut
        QStringList requiredRows;    // "第 3 行（客户、金额）", the first few
        QStringList longNumberCells; // "第 2 行（身份证号）", the first few
        QStringList formulaErrors;   // formula failures, each once
        int checkFailed = 0;         // values written that fail their field's check
        QStringList checkFailures;   // the first few of them: "第 5 行 身份证号「…」：reason"
        QStringList lineTables;      // detail tables whose sheets were imported
        QStringList lineTablesLeft;  // detail tables whose sheets were left aside: no key field chosen
        int lines = 0;               // sheet rows written as lines
        int linesKept = 0;           // not written: the record existed and overwriting was not chosen
        int linesLocked = 0;         // not written: every record with the key is locked
        int linesOfSkipped = 0;      // not written: the record's own row was skipped
        int skipped() const { return duplicates + locked + emptyKeys + requiredEmpty; }
        int linesLeft() const { return linesKept + linesLocked + linesOfSkipped; }
    };
    // Called after each row with the data rows read so far and the thousandths of the sheet
    // read; returning false cancels.
    using Progress = std::function<bool(int rowsRead, int permille)>;

    // Reads the category's fields; throws DbError.
    ExcelImport(TDM& dm, QString dbPath, QString typeCode);

    // The fields of the category in display order, with their default values.
    const QList<RecordField>& Fields() const { return m_template; }

    using HeaderList = std::vector<std::pair<int, QString>>;
    // Headers of the sheet's first row, cleaned for matching, with their 1-based columns;
    // columns with an empty header are left out. Reads only the sheet's first row.
    static HeaderList Headers(const TXLSXWorksheet& sheet);
    // A header as it is matched against field names: without the characters a file name
    // cannot hold and without spaces ("Client Name" matches the field "ClientName").
    static QString CleanHeader(const QString& header);
    // For each field, the first column whose cleaned header equals the field's name; 0 when none.
    QList<int> AutoMapping(const TXLSXWorksheet& sheet) const;
    QList<int> AutoMapping(const HeaderList& headers) const;

    // Runs the import with columns[i] the sheet column of field i (0: not imported). Throws
    // ImportError when nothing is mapped, when the key field has no column, or when the import
    // stopped (database error, damaged sheet or cancel; the message names the row), leaving
    // the store as before.
    Summary Run(const TXLSXWorksheet& sheet, const QList<int>& columns, const Options& options,
                const Progress& progress = {});

    // A sheet of the workbook named as a detail table of the category ("货物"): its header row
    // holds the key field and columns of the table, and each further row is a line of the record
    // with that key, in sheet order. The record's lines of that table are replaced as a whole,
    // in a new record or one the import updates; "不覆盖" leaves an existing record's lines alone.
    struct LineSheet {
        const TXLSXWorksheet* sheet = nullptr;
        DetailTable table;
    };
    // The sheets other than the records sheet named as the category's detail tables, in table order.
    QList<LineSheet> LineSheets(const TXLSXReader& workbook, const TXLSXWorksheet& records) const;
    // "未选择关键字段，明细表“货物”未导入": why a table's sheet is left aside under the options.
    static QString LinesLeftText(const QString& table);
    // What the import does with the line sheets under the options, one line per sheet, for the
    // window before the import; empty without line sheets.
    static QStringList LineSheetNotes(const QList<LineSheet>& sheets, const Options& options);

    // Runs the import with the lines of the workbook's line sheets too, everything in the same
    // transaction. Without a key field the line sheets are left aside and the summary says so.
    // Besides Run's refusals, throws ImportError naming the sheet, row and column for a line
    // sheet's header that is no column of its table, a lines row whose key names no record of
    // the import or the store, and a value its column cannot take.
    Summary Run(const TXLSXReader& workbook, const TXLSXWorksheet& sheet, const QList<int>& columns,
                const Options& options, const Progress& progress = {});

    // "导入完成：新增 N 条，更新 M 条，跳过 K 条（重复 a，锁定 b，空关键字 c），日期未能识别 d 处",
    // with the rows skipped for an empty required field, the numbers cut to 15 digits and the
    // values that failed their fields' checks named on further lines; with line sheets,
    // "，导入明细 N 行" and the lines and sheets left aside.
    static QString SummaryText(const Summary& summary);

    // The text stored for a cell of a field: a date (a spreadsheet date or a date written as the
    // record editor reads typed dates) in the field's format; a number with the field's format;
    // for any other field the cell's text as the sheet shows it, trimmed (the code of a field with a
    // check half-width and without spaces or hyphens). A cell that cannot be
    // read as the field's kind is kept as it is and counted in summary.
    static QString ConvertValue(const RecordField& field, const CellValue& cell, Summary& summary);
    // The same for a text cell.
    static QString ConvertValue(const RecordField& field, const QString& cell, Summary& summary);

private:
    struct Plan;
    struct RunState;
    struct LinePlan;
    // The import of the records sheet and then, in the same transaction, of the line plans.
    Summary run(const TXLSXWorksheet& sheet, const QList<int>& columns, const Options& options,
                const Progress& progress, const std::vector<LinePlan>& linePlans);
    // Where each header of a line sheet goes; throws ImportError for a header no column takes.
    LinePlan linePlan(const LineSheet& lines, const QString& keyField, const QString& recordsKeyHeader) const;
    // Reads a line sheet into the run's lines by key; throws ImportError for a bad row.
    void readLines(RunState& run, const LinePlan& plan, const Progress& progress, int rowsRead);
    // Writes the lines read to the records with their keys and recalculates their sums.
    void writeLines(RunState& run);
    // What the mapping decides before any row is read: the fields imported and the columns
    // feeding them, the key, the columns a new record writes and the formula sources. Throws
    // ImportError for a mapping that cannot be imported.
    Plan plan(const QList<int>& columns, const Options& options) const;
    // The row's value of each mapped field, converted for its field; counts what could not be read.
    void convertRow(const TXLSXWorksheet& sheet, const SheetRow& row, const Plan& plan, QStringList& values,
                    Summary& summary) const;
    // Imports one data row whose values are converted: skipped, written as a new record, or
    // written over the records with its key.
    void importRow(RunState& run, int sheetRow, const QStringList& values);
    // Fills the run's form for a record (id below 1: a new one) with the row's values and
    // recalculates the formulas; returns the required fields left empty.
    QStringList prepareRecord(RunState& run, qint64 id, const QStringList& values);
    void insertRecord(RunState& run, int sheetRow, const QString& key, const QStringList& values);
    void updateRecords(RunState& run, int sheetRow, const QList<qint64>& ids, const QStringList& values);
    // Counts and names the values of a written row that fail their field's check.
    void noteFailedChecks(RunState& run, int sheetRow, const QStringList& values) const;

    TDM& m_dm;
    QString m_dbPath;
    QString m_typeCode;
    QString m_classTitle;
    QList<RecordField> m_template;
    QList<DetailTable> m_tables;
};

} // namespace tess::importing
