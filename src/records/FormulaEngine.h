#pragma once

#include "common/Namespaces.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records {

class BillNumberRun;
class FormulaHost;
class RecordForm;

// Evaluates the formulas of one record's field rows: creation-time values of a new record and
// the cascade of recalculations after a value changed. Works on a RecordForm owned by the
// caller and reports to a FormulaHost; the database is used for bill numbers only.
class FormulaEngine {
public:
    // dbPath is the database directory (ending in "/") that holds the region table AreaSF.txt.
    FormulaEngine(RecordForm& form, TDM& dm, FormulaHost& host, QString dbPath);

    // Hands out bill numbers from run (an import writing many records) instead of reading the
    // category for each; nullptr goes back to reading. The run must outlive its use here.
    void setBillNumberRun(BillNumberRun* run) { m_billRun = run; }

    // Fixes the date used as "today" (tests, and the import of records dated otherwise).
    void setToday(const QDate& date) { m_today = date; }
    QDate today() const;

    // Recomputes every field whose formula refers to the field S, given S's new value V, and
    // cascades to the fields that refer to those. False when an evaluation failed or was
    // stopped (the host was told why). Formulas that refer to each other in a cycle are
    // stopped where the cycle closes, before a field whose change is still being passed on is
    // overwritten, with an error naming the fields of the cycle (once per invocation); the
    // invocations that led there go on with their other rows, as after any failed cascade.
    bool CheckAutoCalc(const QString& S, const QString& V);

    // Bill numbers for date and the other creation-time values ("[NOWADD]", "[LOGUSERNAME]")
    // of a new or copied record; does nothing for an existing record. A failing row is
    // reported and the others are still filled; false when any failed.
    bool ReadyBillID(const QDate& date);

    // What follows loading a record: ReadyBillID for today, CheckAutoCalcFrom(0), then
    // RecalculateDetailSums.
    void ReadyCalculatedValues();

    // CheckAutoCalc for every row from firstRow on, top to bottom, with that row's value (after
    // loading a record, after a record link filled values). A cycle is reported once per pass,
    // not once for each of its fields. False when any row failed.
    bool CheckAutoCalcFrom(int firstRow);
    // The same for these rows only, in the order given (the fields a record link filled).
    bool CheckAutoCalcRows(const QList<int>& rows);

    // Recomputes every field whose formula is "[SUMDETAIL]{number:column}" from the form's
    // detail lines and cascades to the fields that refer to it (after lines changed, after
    // loading). A missing table or column is reported as a formula error. False when any failed.
    bool RecalculateDetailSums();

    // Value of a field: its text without ","; "0" when no row has that name, and also when it
    // is empty and emptyIsZero. Remembers the field's FormatStr in ActFormat.
    QString GetValue(const QString& name, bool emptyIsZero);
    // Removes every "," from text, then replaces each "[name]" by GetValue(name).
    QString GetCalcStr(const QString& text, bool emptyIsZero);
    // Result of a "[CUTTXT]{[field]}{start/Y/end/N/N}" formula.
    QString ReGetCutTxt(const QString& formula);
    // Result of one or more "[INCLUDE]{keyword/[field]}{absent/present}" groups.
    QString GetIncludeCalcResult(const QString& formula);

    // FormatStr of the field read last by GetValue; the date tags read that field's dates with it.
    QString ActFormat;

private:
    friend bool IsComputedFormula(const QString& calcStr);

    struct RowResult {
        enum Kind { Store, Unchanged, IdentityRejected } kind = Unchanged;
        QString value;
    };
    static RowResult store(QString value) { return {RowResult::Store, std::move(value)}; }
    static RowResult unchanged() { return {RowResult::Unchanged, QString()}; }
    static RowResult rejected() { return {RowResult::IdentityRejected, QString()}; }

    // What a tag's handler reads: the formula, the changed source value and the target's format.
    struct Eval {
        const QString& formula;
        const QString& V;
        const QString& FS;
        // V as a number text: without "," and "0" when empty.
        QString numberText() const;
    };
    enum TagFlag : unsigned {
        kComputed = 1,        // the field's value is never typed (the editor offers no input)
        kNotRecalculated = 2, // a marker or creation-time value: changes of other fields leave it
    };
    struct TagRule {
        QStringView tag; // "[NAME]"
        unsigned flags;
        RowResult (*handler)(FormulaEngine&, const Eval&); // null for tags never recalculated
    };
    // Every formula tag, in the order they are tried.
    static const QList<TagRule>& tagRules();
    // The first rule whose tag begins formula; null for an expression.
    static const TagRule* ruleFor(const QString& formula);
    static RowResult capitalAmount(const Eval& x, bool withZheng);
    QDate dateOrToday(const QString& ref);
    // The exact sum of "[SUMDETAIL]{number:column}" over the form's lines, written with FS
    // ("0.00" when empty). Throws FormulaError for a missing table or column.
    QString detailSum(const QString& formula, const QString& FS) const;

    RowResult evaluate(int row, const QString& formula, const QString& S, const QString& V, int refPos,
                       QString& original);
    RowResult expressionFormula(int row, const QString& formula, const QString& S, const QString& V,
                                int refPos, QString& original);
    bool checkIdentity(const QString& idNo);
    QDate readDate(const QString& text, const QString& format) const;
    void regenerateBillNumbers(const QDate& date);
    const QStringList& regionLines();
    void setRowValue(int row, const QString& value);
    QString nextBillNumber(const QString& column, const QString& pattern, const QDate& date);
    void reportError(const QString& reason, const QString& original);

    RecordForm& m_form;
    TDM& m_dm;
    FormulaHost& m_host;
    QString m_dbPath;
    QDate m_today;
    BillNumberRun* m_billRun = nullptr;
    std::optional<QStringList> m_regionLines;
    QStringList m_sources;        // fields whose changes are being propagated, outermost first
    bool m_cycleSeen = false;     // a cycle was stopped during the current outermost invocation
    bool m_inPass = false;        // inside CheckAutoCalcFrom
    QStringList m_reportedCycles; // cycles already reported, as sorted field lists
};

} // namespace tess::records
