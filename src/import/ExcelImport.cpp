/*
 * Imports records of one contract category from a worksheet into TContractMain, and optionally
 * their lines from other sheets named after the category's detail tables. The constructor reads
 * the category's field template once; AutoMapping matches cleaned headers to field names, and run
 * builds a Plan from the chosen columns, then reads each data row, converts its cells (convertRow,
 * ConvertValue) and inserts or updates records (importRow) through the RecordForm and formula
 * engine held in RunState. Line sheets are read only after every record row, so keys of records
 * added in the same run are known, and writeLines then replaces the lines of each target record.
 * All of it runs inside one Transaction whose commit is the last step; counts and capped notes
 * gather in a Summary that SummaryText turns into the user's message.
 */
#include "import/ExcelImport.h"

#include "common/Namespaces.h"
#include "convert/RegistryChecks.h"
#include "convert/TextHelpers.h"
#include "import/ImportError.h"
#include "import/TXLSXReader.h"
#include "import/TXLSXWorksheet.h"
#include "records/BillNumbers.h"
#include "records/DetailLines.h"
#include "records/FormulaEngine.h"
#include "records/FormulaHost.h"
#include "records/FormulaText.h"
#include "records/RecordForm.h"
#include "records/RecordStore.h"
#include "storage/Database.h"
#include "storage/RowTypes.h"
#include "storage/TDM.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <optional>

namespace tess::importing {

namespace {

// A date written in a text cell, read as the record editor reads a typed date; a time of day
// after it is left aside. A bare number is a spreadsheet serial stored as text.
std::optional<QDate> dateOfText(const QString& text, const QString& pattern) {
    // Three tries in turn: the whole text, then the part before its first space ("2024-05-06
    // 08:30" → "2024-05-06"), then a serial counted in days from 30 December 1899 with any
    // fraction floored, so 45418.75 gives 6 May 2024. Serials below 1 or past the upper bound are
    // not dates.
    if (const auto d = ReadTypedDate(text, pattern))
        return d;
    const QString day = text.section(u' ', 0, 0);
    if (day != text)
        if (const auto d = ReadTypedDate(day, pattern))
            return d;
    bool isNumber = false;
    const double serial = IsNumText(text) ? text.toDouble(&isNumber) : 0;
    if (isNumber && std::isfinite(serial) && serial >= 1 && serial < 2958466)
        return QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
    return std::nullopt;
}

// Example: row 5 with names 姓名 and 电话 gives "第 5 行（姓名、电话）".
QString rowNote(int row, const QStringList& names) {
    return QStringLiteral(u"第 %1 行（%2）").arg(row).arg(names.join(QStringLiteral(u"、")));
}

// Caps each note list in Summary; the matching counters keep counting past it, and SummaryText
// adds "等" when a count exceeds its list.
constexpr int kNotesKept = 20;

// Why an import stopped, and where: the records sheet by row, a line sheet by name and row.
QString stoppedText(const QString& sheetName, int row, const QString& reason) {
    // A row of 0 or less means no row applies: before the first row is read, and while writeLines
    // saves, which resets sheetRow. An empty sheetName stands for the records sheet.
    const QString where = row <= 0 ? QStringLiteral(u"导入停止")
                          : sheetName.isEmpty()
                              ? QStringLiteral(u"导入在工作表第 %1 行停止").arg(row)
                              : QStringLiteral(u"导入在工作表“%1”第 %2 行停止").arg(sheetName).arg(row);
    return where + QStringLiteral(u"，没有写入任何数据。\n原因：") + reason;
}

// "A", "Z", "AA": a sheet column as the spreadsheet names it.
QString columnLetters(int col) {
    // Bijective base 26: for col 28, (28 − 1) % 26 = 1 gives B, then col becomes 1 and gives A, so
    // "AB"; col 0 or less gives an empty text.
    QString letters;
    for (; col > 0; col = (col - 1) / 26)
        letters.prepend(QChar(u'A' + (col - 1) % 26));
    return letters;
}

// A cell of a line sheet as the record editor stores a typed line value: a spreadsheet date in
// a date column, the number behind a number cell, else the text the cell shows. Sets *error
// ("第 n 行“列”：…") for a value the column cannot take.
QString lineValue(const DetailColumn& column, const CellValue& cell, int row, QString* error) {
    if (cell.isEmpty())
        return QString();
    if (column.type == DetailColumnType::Date)
        if (const std::optional<QDate> date = cell.date())
            return FormatDateText(*date, column.format);
    // A number cell in a number column passes its plain value, unaffected by the cell's display
    // format; every other cell passes the text it shows.
    const QString text = column.type == DetailColumnType::Number && cell.kind == CellValue::Kind::Number
                             ? cell.plain
                             : cell.shown;
    return NormalizeLineValue(column, text, row, error);
}

} // namespace

// The field rows and detail tables are read once here through a RecordForm; new records later
// start from a copy of m_template.
ExcelImport::ExcelImport(TDM& dm, QString dbPath, QString typeCode)
    : m_dm(dm), m_dbPath(std::move(dbPath)), m_typeCode(std::move(typeCode)) {
    RecordForm form;
    form.SelTypeCode = m_typeCode;
    form.ReadyDataFD(m_dm);
    m_template = form.rows;
    m_tables = form.detailTables;
    m_classTitle = m_dm.db().scalar(QStringLiteral("Select TypeName from TContractClass where TypeCode=?"),
                                    {m_typeCode});
}

// Headers and field names go through the same cleaning, so " 客户:名称 " and "客户名称" compare equal once
// spaces and ":" are dropped.
QString ExcelImport::CleanHeader(const QString& header) {
    return SafeFileName(header);
}

// Columns are numbered from 1 as in the sheet; a header empty after cleaning yields no entry, so
// its column can never be mapped.
ExcelImport::HeaderList ExcelImport::Headers(const TXLSXWorksheet& sheet) {
    HeaderList out;
    const std::vector<QString> texts = sheet.FirstRowTexts();
    for (size_t c = 0; c < texts.size(); ++c) {
        const QString h = CleanHeader(texts[c]);
        if (!h.isEmpty())
            out.emplace_back(int(c) + 1, h);
    }
    return out;
}

QList<int> ExcelImport::AutoMapping(const TXLSXWorksheet& sheet) const {
    return AutoMapping(Headers(sheet));
}

// One entry per template field in template order, holding the first column whose cleaned header
// equals the cleaned field name, or 0 for none; two fields with the same cleaned name get the same
// column.
QList<int> ExcelImport::AutoMapping(const HeaderList& headers) const {
    QList<int> columns;
    for (const RecordField& f : m_template) {
        // Field names are cleaned the same way, so "Client Name" matches its own header.
        const QString name = CleanHeader(f.PropertyName);
        int column = 0;
        for (const auto& [c, h] : headers) {
            if (h == name) {
                column = c;
                break;
            }
        }
        columns.append(column);
    }
    return columns;
}

// Wraps plain text as a Text cell, or an Empty one when blank, so typed text takes the same
// conversion path as a sheet cell.
QString ExcelImport::ConvertValue(const RecordField& field, const QString& cell, Summary& summary) {
    CellValue v;
    v.kind = cell.isEmpty() ? CellValue::Kind::Empty : CellValue::Kind::Text;
    v.shown = v.plain = cell;
    return ConvertValue(field, v, summary);
}

QString ExcelImport::ConvertValue(const RecordField& field, const CellValue& cell, Summary& summary) {
    if (cell.isEmpty())
        return QString();
    // The cell's own date is tried first, then its plain text as a typed date; an unreadable date
    // is counted and kept as the cell shows it.
    if (field.PropertyType == kTypeDate) {
        std::optional<QDate> date = cell.date();
        // A number that is no date serial may still be a date typed as digits (20240506).
        if (!date)
            date = dateOfText(cell.plain.trimmed(), field.FormatStr);
        if (!date || !date->isValid()) {
            ++summary.unreadDates;
            return cell.shown.trimmed();
        }
        return FormatDateText(*date, field.FormatStr);
    }
    // Number and boolean cells use their stored number; text cells drop commas and go through
    // NormalizeNumText, so "1,234.5" reads 1234.5, and unreadable text is counted and kept as it
    // is.
    if (field.PropertyType == kTypeNumber) {
        const bool numeric = cell.kind == CellValue::Kind::Number || cell.kind == CellValue::Kind::Boolean;
        const QString text = numeric ? cell.plain : cell.plain.trimmed();
        if (text.isEmpty())
            return text;
        bool ok = false;
        // ok is only read for text cells; for number and boolean cells cell.number is taken as it
        // stands.
        const double number = numeric ? cell.number : NormalizeNumText(RemoveCommas(text)).toDouble(&ok);
        if (!numeric && (!ok || !std::isfinite(number))) {
            ++summary.unreadNumbers;
            return text;
        }
        // As the record editor writes it: with the field's format, or as typed without one.
        return field.FormatStr.isEmpty() ? text : FormatFloat(number, FormatToZeroMask(field.FormatStr));
    }
    // Every other field type keeps the shown text, normalised for its registry check.
    return NormalizeRegistryValue(field.CheckKind, cell.shown.trimmed());
}

// Built once per run by plan(); fieldsOfColumn is indexed by the sheet's 1-based column number and
// sized lastColumn + 1, so slot 0 stays empty.
struct ExcelImport::Plan {
    QList<int> mapped; // field indexes with a column
    int lastColumn = 0;
    int keyIndex = -1;                      // the duplicate-key field; -1 without one
    std::vector<QList<int>> fieldsOfColumn; // the fields each sheet column feeds
    QStringList insertColumns;              // the columns a new record writes, each once
    QList<int> insertRows;                  // the field of each of them
    QList<int> sourceRows;                  // fields some formula refers to
    bool anyFormula = false;
};

// What the rows of one run share: the form each record goes through, with its formula engine
// and bill numbers, the insert statement and, with a key, the records by key (those there
// before and those written now).
struct ExcelImport::RunState {
    // Members are built in declaration order: host and form exist before engine is built from
    // them, and bills, built after engine, is handed over only in the body.
    RunState(ExcelImport& import, const Plan& plan, const Options& options, Summary& summary)
        : plan(plan), options(options), summary(summary), host(summary.formulaErrors),
          engine(form, import.m_dm, host, import.m_dbPath) {
        engine.setBillNumberRun(&bills);
    }
    const Plan& plan;
    const Options& options;
    Summary& summary;
    CollectingFormulaHost host;
    RecordForm form;
    FormulaEngine engine;
    BillNumberRun bills; // numbers continue within the run without reading the category again
    // Left empty until run() prepares the statement from the plan.
    std::optional<Statement> insert;
    // Key text → the records storing it, each with its id and whether it is locked; records added
    // during the run are appended.
    QHash<QString, QList<KeyedRecord>> byKey;
    // Where the run is, for the message when it stops: a line sheet's name (empty for the
    // records sheet) and the row.
    QString sheetName;
    int sheetRow = 0;
    // Lines: the records this run added, the keys whose row was skipped, and the lines read by
    // key (in the order keys first came) and table.
    QSet<qint64> newIds;
    QSet<QString> skippedKeys;
    QStringList lineKeys;
    QHash<QString, QHash<qint64, QList<DetailLine>>> linesByKey;
    QHash<QString, int> lineRows; // sheet rows read per key
};

// keyColumn 0 means none, since sheet columns count from 1.
struct ExcelImport::LinePlan {
    const TXLSXWorksheet* sheet = nullptr;
    DetailTable table;
    int keyColumn = 0;
    std::vector<int> columnOf; // by sheet column: the table column it fills, -1 for none
};

// Only the first min(template, columns) fields are considered, and a column of 0 or less leaves a
// field unmapped. If several mapped fields bear the key name, the last one becomes the key.
ExcelImport::Plan ExcelImport::plan(const QList<int>& columns, const Options& options) const {
    Plan p;
    for (int i = 0; i < m_template.size() && i < columns.size(); ++i)
        if (columns[i] > 0) {
            p.mapped.append(i);
            p.lastColumn = std::max(p.lastColumn, columns[i]);
        }
    if (p.mapped.isEmpty())
        throw ImportError(QStringLiteral(u"没有任何指标对应到Excel列，未导入任何数据。"));
    if (!options.keyField.isEmpty()) {
        for (int i : p.mapped)
            if (m_template[i].PropertyName == options.keyField)
                p.keyIndex = i;
        if (p.keyIndex < 0)
            throw ImportError(QStringLiteral(u"你指定了重复性判断指标，但该指标没有指定对应的数据列！"));
    }
    p.fieldsOfColumn.resize(size_t(p.lastColumn) + 1);
    for (int i : p.mapped)
        p.fieldsOfColumn[size_t(columns[i])].append(i);

    // Insert columns come from every field with a storage column, mapped or not, so unmapped
    // fields are written with their template or computed values; a column named twice in any case
    // is written once, by its first field. Names pass IsValueColumnName before they are joined
    // into the SQL.
    for (int r = 0; r < m_template.size(); ++r) {
        const QString& column = m_template[r].DataFieldA;
        if (column.isEmpty())
            continue;
        if (!IsValueColumnName(column))
            throw ImportError(
                QStringLiteral(u"指标“%1”的存储字段无效：%2").arg(m_template[r].PropertyName, column));
        if (p.insertColumns.contains(column, Qt::CaseInsensitive))
            continue;
        p.insertColumns << column;
        p.insertRows << r;
    }
    // Formulas are recalculated from the fields they refer to only.
    for (int r = 0; r < m_template.size(); ++r) {
        const QString& name = m_template[r].PropertyName;
        for (const RecordField& f : m_template)
            if (f.CalcStr.contains(u'[' + name + u']') || f.CalcStr.contains(u'{' + name + u'}')) {
                p.sourceRows << r;
                break;
            }
    }
    for (const RecordField& f : m_template)
        p.anyFormula = p.anyFormula || !f.CalcStr.trimmed().isEmpty();
    return p;
}

void ExcelImport::convertRow(const TXLSXWorksheet& sheet, const SheetRow& row, const Plan& plan,
                             QStringList& values, Summary& summary) const {
    // values is reused for every row and cells missing from the sheet row are never visited, so
    // mapped slots are cleared first lest the previous row's value remain.
    for (int i : plan.mapped)
        values[i].clear();
    for (const SheetCell& cell : row.cells) {
        // Cells right of the last mapped column or in unmapped columns are skipped before their
        // value is read.
        if (cell.col > plan.lastColumn || plan.fieldsOfColumn[size_t(cell.col)].isEmpty())
            continue;
        const CellValue value = sheet.Value(row, cell);
        for (int i : plan.fieldsOfColumn[size_t(cell.col)]) {
            values[i] = ConvertValue(m_template[i], value, summary);
            // Beyond 15 digits a spreadsheet keeps zeros: an identity number typed as a number
            // has lost its last digits before it reaches us.
            if (value.kind == CellValue::Kind::Number && std::fabs(value.number) >= 1e15 &&
                std::floor(value.number) == value.number) {
                // Counted once for each field the cell feeds.
                ++summary.longNumbers;
                if (summary.longNumberCells.size() < kNotesKept)
                    summary.longNumberCells << rowNote(row.row, {m_template[i].PropertyName});
            }
        }
    }
}

// The shared run.form is reset for each record. An id above 0 loads that stored record; otherwise
// the template is copied and, when any formula exists, ReadyBillID gets the engine's today.
// Required means NoNull 1 with a storage column and is tested after the formulas ran, so a
// computed value satisfies it. The returned names are empty when the record may be written.
QStringList ExcelImport::prepareRecord(RunState& run, qint64 id, const QStringList& values) {
    // Each record goes through the same steps as in the record editor: the stored (or default)
    // values, the values of the row, then the formulas.
    RecordForm& form = run.form;
    form = RecordForm();
    form.SelTypeCode = m_typeCode;
    form.ActClassTitle = m_classTitle;
    if (id > 0) {
        form.SelID = id;
        form.ReadyDataFD(m_dm);
    } else {
        form.rows = m_template;
        if (run.plan.anyFormula)
            run.engine.ReadyBillID(run.engine.today());
    }
    for (int i : run.plan.mapped)
        form.rows[i].Value = values[i];
    if (run.plan.anyFormula)
        for (int r : run.plan.sourceRows)
            run.engine.CheckAutoCalc(form.rows[r].PropertyName, form.rows[r].Value);
    QStringList missing;
    for (const RecordField& f : form.rows)
        if (f.NoNull == 1 && !f.DataFieldA.isEmpty() && f.Value.trimmed().isEmpty())
            missing << f.PropertyName;
    return missing;
}

namespace {

// Counts the row once and notes it while fewer than kNotesKept notes exist.
void noteRequired(ExcelImport::Summary& summary, int sheetRow, const QStringList& missing) {
    ++summary.requiredEmpty;
    if (summary.requiredRows.size() < kNotesKept)
        summary.requiredRows << rowNote(sheetRow, missing);
}

} // namespace

void ExcelImport::insertRecord(RunState& run, int sheetRow, const QString& key, const QStringList& values) {
    // A record that would leave a required field empty is not written.
    if (const QStringList missing = prepareRecord(run, -1, values); !missing.isEmpty()) {
        noteRequired(run.summary, sheetRow, missing);
        if (!key.isEmpty())
            run.skippedKeys.insert(key);
        return;
    }
    // Parameter 1 is MainTypeCode, then c + 2 follows insertColumns order, matching the statement
    // run() prepared.
    Statement& insert = *run.insert;
    insert.reset();
    insert.bind(1, m_typeCode);
    for (int c = 0; c < run.plan.insertRows.size(); ++c)
        insert.bind(c + 2, run.form.rows[run.plan.insertRows[c]].Value);
    insert.exec();
    // Fields whose formula holds [GETBILLID] report the value they stored to the run's bill
    // numbers.
    for (const RecordField& f : run.form.rows)
        if (f.CalcStr.contains(QStringLiteral("[GETBILLID]")))
            run.bills.Stored(f.DataFieldA, f.Value);
    // With a key, the new id joins byKey, so a later row with the same key finds an existing
    // record; newIds lets its lines be written even without overwrite, and removing the key from
    // skippedKeys undoes an earlier refused row of that key.
    if (run.plan.keyIndex >= 0) {
        const qint64 id = m_dm.db().lastInsertId();
        run.byKey[key].append(KeyedRecord{id, false});
        run.newIds.insert(id);
        run.skippedKeys.remove(key);
    }
    ++run.summary.added;
    noteFailedChecks(run, sheetRow, values);
}

// Checks the converted row values, not the values after formulas, and runs only once a record was
// written or updated.
void ExcelImport::noteFailedChecks(RunState& run, int sheetRow, const QStringList& values) const {
    // Values failing their field's check are imported as they are, and named once the row is
    // written.
    for (int i : run.plan.mapped) {
        const QString reason = CheckRegistryValue(m_template[i].CheckKind, values[i]);
        if (reason.isEmpty())
            continue;
        ++run.summary.checkFailed;
        if (run.summary.checkFailures.size() < kNotesKept)
            run.summary.checkFailures << QStringLiteral(u"第 %1 行 %2「%3」：%4")
                                             .arg(sheetRow)
                                             .arg(m_template[i].PropertyName, values[i], reason);
    }
}

void ExcelImport::updateRecords(RunState& run, int sheetRow, const QList<qint64>& ids,
                                const QStringList& values) {
    // Each unlocked record with the key is prepared and saved on its own; a refused one is skipped
    // while the others are still saved, but the row is noted once and its key goes to skippedKeys,
    // so its lines count as not imported. A failed save throws and stops the whole import.
    bool refused = false;
    for (qint64 id : ids) {
        if (const QStringList missing = prepareRecord(run, id, values); !missing.isEmpty()) {
            if (!refused)
                noteRequired(run.summary, sheetRow, missing);
            refused = true;
            continue;
        }
        const SaveResult saved = SaveData(m_dm, run.form);
        if (saved.status != SaveStatus::Saved)
            throw ImportError(saved.message.trimmed());
    }
    const QString& key = values[run.plan.keyIndex];
    if (!refused) {
        // The row counts as one update however many records it touched.
        ++run.summary.updated;
        noteFailedChecks(run, sheetRow, values);
        run.skippedKeys.remove(key);
    } else {
        run.skippedKeys.insert(key);
    }
}

void ExcelImport::importRow(RunState& run, int sheetRow, const QStringList& values) {
    // A row whose mapped values are all empty is skipped without being counted.
    bool any = false;
    for (int i : run.plan.mapped)
        any = any || !values[i].isEmpty();
    if (!any)
        return;
    if (run.plan.keyIndex < 0) {
        insertRecord(run, sheetRow, QString(), values);
        return;
    }
    const QString& key = values[run.plan.keyIndex];
    // A blank key is counted and the row skipped; nothing is inserted for it.
    if (key.isEmpty()) {
        ++run.summary.emptyKeys;
        return;
    }
    QList<qint64> existing; // unlocked records with the key
    int lockedWithKey = 0;
    for (const KeyedRecord& k : run.byKey.value(key)) {
        if (k.locked)
            ++lockedWithKey; // an audited contract is never changed
        else
            existing.append(k.id);
    }
    // No record with the key → insert; records but no overwrite → duplicate; only locked ones →
    // locked. For key A with one locked and one unlocked record and overwrite on, the unlocked one
    // is updated and the locked one left.
    if (existing.isEmpty() && lockedWithKey == 0)
        insertRecord(run, sheetRow, key, values);
    else if (!run.options.overwrite)
        ++run.summary.duplicates;
    else if (existing.isEmpty())
        ++run.summary.locked;
    else
        updateRecords(run, sheetRow, existing, values);
}

ExcelImport::Summary ExcelImport::Run(const TXLSXWorksheet& sheet, const QList<int>& columns,
                                      const Options& options, const Progress& progress) {
    return run(sheet, columns, options, progress, {});
}

ExcelImport::Summary ExcelImport::Run(const TXLSXReader& workbook, const TXLSXWorksheet& sheet,
                                      const QList<int>& columns, const Options& options,
                                      const Progress& progress) {
    const QList<LineSheet> sheets = LineSheets(workbook, sheet);
    std::vector<LinePlan> plans;
    // Line sheets are planned only when a key field is chosen, and a sheet without a header row is
    // left out. linePlan runs before run() opens its transaction, so its errors reach the caller
    // without a row location.
    if (!options.keyField.isEmpty() && !sheets.isEmpty()) {
        // The line sheets may name the key as the field does or as the records sheet's column.
        QString recordsKeyHeader;
        for (int i = 0; i < m_template.size() && i < columns.size(); ++i)
            if (m_template[i].PropertyName == options.keyField && columns[i] > 0)
                for (const auto& [c, h] : Headers(sheet))
                    if (c == columns[i])
                        recordsKeyHeader = h;
        for (const LineSheet& lines : sheets)
            if (LinePlan plan = linePlan(lines, options.keyField, recordsKeyHeader); plan.sheet)
                plans.push_back(std::move(plan));
    }
    Summary summary = run(sheet, columns, options, progress, plans);
    // Every matching sheet's table is listed under lineTables when a key is chosen, else under
    // lineTablesLeft, whether or not it was planned.
    for (const LineSheet& lines : sheets)
        (options.keyField.isEmpty() ? summary.lineTablesLeft : summary.lineTables) << lines.table.name;
    return summary;
}

// For each detail table in order, the first sheet other than the records sheet whose trimmed name
// equals the table name; a table without one is left out.
QList<ExcelImport::LineSheet> ExcelImport::LineSheets(const TXLSXReader& workbook,
                                                      const TXLSXWorksheet& records) const {
    QList<LineSheet> out;
    for (const DetailTable& table : m_tables) {
        for (int i = 0; i < workbook.GetSheetCount(); ++i) {
            const TXLSXWorksheet* sheet = workbook.GetSheet(i);
            if (sheet != &records && sheet->FName.trimmed() == table.name) {
                out.append({sheet, table});
                break;
            }
        }
    }
    return out;
}

QString ExcelImport::LinesLeftText(const QString& table) {
    return QStringLiteral(u"未选择关键字段，明细表“%1”未导入").arg(table);
}

QStringList ExcelImport::LineSheetNotes(const QList<LineSheet>& sheets, const Options& options) {
    // One note per line sheet: either its lines are left out for want of a key, or the key that
    // matches them, with a remark when existing records keep their lines.
    QStringList notes;
    for (const LineSheet& lines : sheets) {
        if (options.keyField.isEmpty())
            notes << LinesLeftText(lines.table.name);
        else
            notes << QStringLiteral(u"明细表“%1”按关键字段“%2”导入%3")
                         .arg(lines.table.name, options.keyField,
                              options.overwrite ? QString() : QStringLiteral(u"（已有记录的明细不覆盖）"));
    }
    return notes;
}

ExcelImport::LinePlan ExcelImport::linePlan(const LineSheet& lines, const QString& keyField,
                                            const QString& recordsKeyHeader) const {
    // The first header equal to the cleaned key field name or to the records key header becomes
    // the key column; any later such header is read as a table column. Each other header must
    // match a cleaned table column name once, except an unmatched 序号, which is ignored; anything
    // else stops the import, an unknown header in column 3 being reported as column C.
    LinePlan plan;
    const HeaderList headers = Headers(*lines.sheet);
    if (headers.empty())
        return plan; // no header row: nothing in the sheet can be read as lines
    plan.sheet = lines.sheet;
    plan.table = lines.table;
    const QString sheetName = lines.sheet->FName;
    const QString keyHeader = CleanHeader(keyField);
    QSet<int> taken;
    for (const auto& [col, header] : headers) {
        if (plan.keyColumn == 0 && (header == keyHeader || header == recordsKeyHeader)) {
            plan.keyColumn = col;
            continue;
        }
        int index = -1;
        for (int c = 0; c < plan.table.columns.size() && index < 0; ++c)
            if (CleanHeader(plan.table.columns[c].name) == header)
                index = c;
        if (index < 0 && header == QStringLiteral(u"序号"))
            continue; // the line number is the row's place in the sheet
        const QString where =
            QStringLiteral(u"工作表“%1”第 1 行 %2 列“%3”").arg(sheetName, columnLetters(col), header);
        if (index < 0)
            throw ImportError(where +
                              QStringLiteral(u"不是明细表“%1”的列，也不是关键字段“%2”，未导入任何数据。")
                                  .arg(plan.table.name, keyField));
        if (taken.contains(index))
            throw ImportError(where + QStringLiteral(u"与前面的列重复，未导入任何数据。"));
        taken.insert(index);
        // columnOf grows as headers are met, filling gaps with -1.
        if (plan.columnOf.size() <= size_t(col))
            plan.columnOf.resize(size_t(col) + 1, -1);
        plan.columnOf[size_t(col)] = index;
    }
    if (plan.keyColumn == 0)
        throw ImportError(
            QStringLiteral(u"工作表“%1”第 1 行没有关键字段“%2”的列，明细行无法对应到记录，未导入任何数据。")
                .arg(sheetName, keyField));
    return plan;
}

void ExcelImport::readLines(RunState& run, const LinePlan& plan, const Progress& progress, int rowsRead) {
    run.sheetName = plan.sheet->FName;
    const RecordField& keyField = m_template[run.plan.keyIndex];
    // Row 1 holds headers and is skipped. The key goes through the key field's ConvertValue so it
    // matches the stored key text, with an unused Summary so nothing is counted twice. A blank row
    // is skipped; a row with values but no key, or with a key neither in byKey nor among the
    // skipped keys, stops the import.
    Summary unused; // the key is converted as the key field's value is, without being counted
    plan.sheet->ReadRows([&](const SheetRow& row) {
        run.sheetRow = row.row;
        if (row.row < 2)
            return true;
        DetailLine line(plan.table.columns.size());
        QString key;
        bool any = false;
        for (const SheetCell& cell : row.cells) {
            const bool isKey = cell.col == plan.keyColumn;
            const int column = size_t(cell.col) < plan.columnOf.size() ? plan.columnOf[size_t(cell.col)] : -1;
            if (!isKey && column < 0)
                continue;
            const CellValue value = plan.sheet->Value(row, cell);
            if (isKey) {
                key = ConvertValue(keyField, value, unused);
                any = any || !key.isEmpty();
                continue;
            }
            QString error;
            line[column] = lineValue(plan.table.columns[column], value, row.row, &error);
            if (!error.isEmpty())
                throw ImportError(error);
            any = any || !line[column].isEmpty();
        }
        if (!any)
            return true;
        if (key.isEmpty())
            throw ImportError(
                QStringLiteral(u"关键字段“%1”为空，明细行无法对应到记录").arg(keyField.PropertyName));
        if (!run.byKey.contains(key) && !run.skippedKeys.contains(key))
            throw ImportError(QStringLiteral(u"“%1”为“%2”的记录既不在本次导入的记录中，也不在已有记录中")
                                  .arg(keyField.PropertyName, key));
        // Formula failures are kept once per distinct text, prefixed with the sheet name.
        if (const QString failed = ComputeLineFormulas(plan.table, line, row.row); !failed.isEmpty()) {
            const QString note = QStringLiteral(u"工作表“%1”").arg(plan.sheet->FName) + failed;
            if (!run.summary.formulaErrors.contains(note))
                run.summary.formulaErrors << note;
        }
        // lineKeys keeps first-seen order across all line sheets; lineRows counts rows per key
        // over every sheet.
        if (!run.linesByKey.contains(key))
            run.lineKeys << key;
        run.linesByKey[key][plan.table.id].append(line);
        ++run.lineRows[key];
        // Progress gets the record rows read and 1000 per mille, the records sheet being finished.
        if (progress && !progress(rowsRead, 1000))
            throw ImportError(QStringLiteral(u"导入已取消"));
        return true;
    });
}

void ExcelImport::writeLines(RunState& run) {
    // sheetRow is reset so a failure here reports no row. Targets are unlocked records new in this
    // run, or any unlocked ones when overwriting; with none, the lines count as kept when an
    // unlocked record was passed over, else as locked.
    run.sheetName.clear();
    run.sheetRow = 0;
    for (const QString& key : run.lineKeys) {
        const int count = run.lineRows.value(key);
        if (run.skippedKeys.contains(key)) {
            run.summary.linesOfSkipped += count;
            continue;
        }
        // New records take their lines; existing ones only when overwriting; locked ones never.
        QList<qint64> targets;
        bool kept = false;
        for (const KeyedRecord& k : run.byKey.value(key)) {
            if (k.locked)
                continue;
            if (run.options.overwrite || run.newIds.contains(k.id))
                targets << k.id;
            else
                kept = true;
        }
        if (targets.isEmpty()) {
            (kept ? run.summary.linesKept : run.summary.linesLocked) += count;
            continue;
        }
        const QHash<qint64, QList<DetailLine>>& byTable = run.linesByKey[key];
        for (qint64 id : targets) {
            // As the record editor saves lines: the tables given are replaced as a whole, then
            // the sums of the lines and what depends on them are recalculated.
            RecordForm& form = run.form;
            // The run's form is reset in place, as prepareRecord does, before the stored record is
            // loaded into it.
            form = RecordForm();
            form.SelTypeCode = m_typeCode;
            form.ActClassTitle = m_classTitle;
            form.SelID = id;
            form.ReadyDataFD(m_dm);
            for (auto it = byTable.cbegin(); it != byTable.cend(); ++it)
                form.setLines(it.key(), it.value());
            run.engine.RecalculateDetailSums();
            const SaveResult saved = SaveData(m_dm, form);
            if (saved.status != SaveStatus::Saved)
                throw ImportError(saved.message.trimmed());
        }
        // count is added once per key, however many records took the lines.
        run.summary.lines += count;
    }
}

ExcelImport::Summary ExcelImport::run(const TXLSXWorksheet& sheet, const QList<int>& columns,
                                      const Options& options, const Progress& progress,
                                      const std::vector<LinePlan>& linePlans) {
    Summary summary;
    // plan() may throw before the transaction opens. For insert columns F1 and F2 the statement
    // reads "Insert into TContractMain (MainTypeCode,F1,F2) Values(?,?,?)". With a key, byKey
    // starts from the records already stored under the key field's column.
    const Plan p = plan(columns, options);
    Database& db = m_dm.db();
    Transaction tx(db);
    RunState run(*this, p, options, summary);
    run.insert.emplace(db.prepare(
        QStringLiteral("Insert into TContractMain (MainTypeCode") +
        (p.insertColumns.isEmpty() ? QString() : u',' + p.insertColumns.join(u',')) +
        QStringLiteral(") Values(?") + QStringLiteral(",?").repeated(p.insertColumns.size()) + u')'));
    if (p.keyIndex >= 0)
        run.byKey = RecordsByColumnValue(m_dm, m_typeCode, m_template[p.keyIndex].DataFieldA);

    QStringList values(m_template.size()); // the row's value of each mapped field
    int rowsRead = 0;
    // Record rows come first so line rows can be matched to keys added in this run. commit is the
    // last step: an error thrown before it skips it and is rethrown with the sheet and row where
    // the run stood.
    try {
        sheet.ReadRows([&](const SheetRow& row) {
            run.sheetRow = row.row;
            if (row.row < 2)
                return true;
            // rowsRead counts data rows only, row 1 being the header.
            ++rowsRead;
            convertRow(sheet, row, p, values, summary);
            importRow(run, row.row, values);
            if (progress && !progress(rowsRead, sheet.ReadPermille()))
                throw ImportError(QStringLiteral(u"导入已取消"));
            return true;
        });
        if (p.keyIndex >= 0 && !linePlans.empty()) {
            for (const LinePlan& lines : linePlans)
                readLines(run, lines, progress, rowsRead);
            writeLines(run);
        }
        tx.commit();
    } catch (const AppError& e) {
        throw ImportError(stoppedText(run.sheetName, run.sheetRow, e.message()));
    } catch (const std::bad_alloc&) {
        throw ImportError(stoppedText(run.sheetName, run.sheetRow, QStringLiteral(u"内存不足")));
    }
    return summary;
}

QString ExcelImport::SummaryText(const Summary& s) {
    // The required-field count appears inside the parentheses only when nonzero, and the line
    // count only when a key was chosen and a line sheet was found.
    const QString required =
        s.requiredEmpty > 0 ? QStringLiteral(u"，必填为空 %1").arg(s.requiredEmpty) : QString();
    QString text = QStringLiteral(u"导入完成：新增 %1 条，更新 %2 条，跳过 %3 条（重复 %4，锁定 %5，空关键字 "
                                  u"%6%7），日期未能识别 %8 处")
                       .arg(s.added)
                       .arg(s.updated)
                       .arg(s.skipped())
                       .arg(s.duplicates)
                       .arg(s.locked)
                       .arg(s.emptyKeys)
                       .arg(required)
                       .arg(s.unreadDates);
    if (!s.lineTables.isEmpty())
        text += QStringLiteral(u"，导入明细 %1 行").arg(s.lines);
    if (s.unreadNumbers > 0)
        text += QStringLiteral(u"，数值未能识别 %1 处").arg(s.unreadNumbers);
    if (s.longNumbers > 0)
        text += QStringLiteral(u"，超过15位的数字 %1 处").arg(s.longNumbers);
    // Joins at most kNotesKept notes, adding " 等" when more were counted.
    auto list = [](const QStringList& notes, int count) {
        QString out = notes.join(QStringLiteral(u"、"));
        if (count > notes.size())
            out += QStringLiteral(u" 等");
        return out;
    };
    if (s.linesLeft() > 0)
        text +=
            QStringLiteral(u"\n明细未导入 %1 行（记录已存在且未选择覆盖 %2，记录已锁定 %3，记录未导入 %4）")
                .arg(s.linesLeft())
                .arg(s.linesKept)
                .arg(s.linesLocked)
                .arg(s.linesOfSkipped);
    for (const QString& table : s.lineTablesLeft)
        text += u'\n' + LinesLeftText(table);
    if (s.requiredEmpty > 0)
        text += QStringLiteral(u"\n必填指标为空，未导入：") + list(s.requiredRows, s.requiredEmpty);
    if (s.longNumbers > 0)
        text +=
            QStringLiteral(u"\n超过15位的数字已被Excel改动（末尾变为0），请核对；身份证号等长号码应在Excel中"
                           u"以文本格式输入：") +
            list(s.longNumberCells, s.longNumbers);
    if (s.checkFailed > 0) {
        // Imported as they are; the first ones by row, so that the message fits on the screen.
        text += QStringLiteral(u"\n校验未通过 %1 处（已照原样导入）：\n").arg(s.checkFailed) +
                s.checkFailures.join(u'\n');
        // The total follows only when the list was cut at kNotesKept.
        if (s.checkFailed > s.checkFailures.size())
            text += QStringLiteral(u"\n……共 %1 处").arg(s.checkFailed);
    }
    return text;
}

} // namespace tess::importing
