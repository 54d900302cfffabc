/*
 * Recomputes the formula fields of stored records of one category, compares them with the stored
 * values, and runs the registry checks of fields. Run loads the field definitions through
 * RecordForm and reads the stored values in chunks. For each record it then loads those values
 * into the form, replays the recalculations through a FormulaEngine, and collects an AuditFinding
 * for each audited value that now differs and for each failed check. SaveRecomputed takes such a
 * result and writes the expected values of unlocked records back in one transaction. AuditResult
 * counts and formats the findings.
 */
#include "records/RecordAudit.h"

#include "common/Namespaces.h"
#include "convert/RegistryChecks.h"
#include "records/BillNumbers.h"
#include "records/FormulaEngine.h"
#include "records/FormulaHost.h"
#include "records/RecordForm.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tess::records {

namespace {

// Tags whose result follows from the record's own values: amounts in words, Chinese dates,
// what an identity number holds, pieces cut out of other fields.
constexpr QStringView kAuditedTags[] = {
    u"[MONEY_STOB_Z]", u"[MONEY_STOB]", u"[MONEY_STOBEN]", u"[NUMTOCHNNUM]",    u"[INT_STOBEXD]",
    u"[INT_STOB]",     u"[MONEY_BTOS]", u"[DATE_STOB]",    u"[BIRTHDAYFROMID]", u"[SEXFROMID]",
    u"[AREAFROMID]",   u"[CUTTXT]",     u"[LEFT]",         u"[RIGHT]",          u"[MID]",
    u"[TEIMNUMERIAL]", u"[GETNUM]",     u"[INCLUDE]",      u"[COMBIN]",         u"[DAYOFDATE]",
    u"[GETPYWHENNULL]"};
// Tags whose value is not recomputed from the record: creation-time values, picked values,
// values that follow the calendar, a fixed text.
constexpr QStringView kOtherTags[] = {u"[GETBILLID]",   u"[NOWADD]",      u"[LOGUSERNAME]", u"[KEYLINK]",
                                      u"[LONGTXTLINK]", u"[MULTISELECT]", u"[AGEFROMID]",   u"[DAYBETWEEN]",
                                      u"[DATEADDM]",    u"[DOCQRCODE]"};
// A sum of a detail table's column, recomputed from the record's stored lines.
const QString kSumDetailTag = QStringLiteral("[SUMDETAIL]");

// "明细表“货物清单”" for "[SUMDETAIL]{1:金额}": what a sum is computed from, in a finding.
QString detailSourceOf(const QString& formula, const QList<DetailTable>& tables) {
    // Reads the table number between "{" and ":": "[SUMDETAIL]{1:金额}" gives 1. Without both marks
    // the number is 0, and a number that no table carries gives the bare label.
    const int open = formula.indexOf(u'{');
    const int colon = formula.indexOf(u':', open + 1);
    const int number = open < 0 || colon < 0 ? 0 : formula.mid(open + 1, colon - open - 1).trimmed().toInt();
    for (const DetailTable& t : tables)
        if (t.number == number)
            return QStringLiteral(u"明细表“%1”").arg(t.name);
    return QStringLiteral(u"明细表");
}

bool startsWithAny(const QString& formula, const auto& tags) {
    return std::any_of(std::begin(tags), std::end(tags),
                       [&](QStringView t) { return formula.startsWith(t); });
}

// A formula whose value is compared: an audited tag, or arithmetic over fields.
bool isAudited(const QString& formula) {
    if (formula.isEmpty())
        return false;
    // Audited tags are tested before the other tags.
    if (startsWithAny(formula, kAuditedTags))
        return true;
    if (startsWithAny(formula, kOtherTags))
        return false;
    // A formula with no known tag counts as arithmetic unless it holds "&".
    return !formula.contains(u'&');
}

// The fields a formula names, as "[name]" or "{name}", each once in order of appearance.
QStringList sourcesOf(const QString& formula, const QSet<QString>& names) {
    QStringList out;
    // "[单价]*{数量}" yields 单价 and then 数量. A bracketed name that is no field is passed over, and an
    // opener without its closer ends the scan.
    for (int i = 0; i < formula.size(); ++i) {
        const QChar open = formula[i];
        if (open != u'[' && open != u'{')
            continue;
        const int close = int(formula.indexOf(open == u'[' ? u']' : u'}', i + 1));
        if (close < 0)
            break;
        const QString name = formula.mid(i + 1, close - i - 1);
        if (names.contains(name) && !out.contains(name))
            out << name;
    }
    return out;
}

// The lock flag and the stored values of one record, as read.
struct StoredRecord {
    bool locked = false;
    QStringList values; // by field row; empty for rows without a column
};

QString quoted(const QString& value) {
    return QStringLiteral(u"「%1」").arg(value);
}

} // namespace

// A check failure reads as name「stored」：reason. A difference reads as
// name：存储为「stored」，按sources应为「expected」, without the "按…" part when no source is known.
QString AuditFinding::Text() const {
    if (kind == CheckFailure)
        return PropertyName + quoted(Stored) + QStringLiteral(u"：") + Reason;
    const QString basis =
        Sources.isEmpty() ? QStringLiteral(u"应为") : QStringLiteral(u"按%1应为").arg(Sources);
    return PropertyName + QStringLiteral(u"：存储为") + quoted(Stored) + QStringLiteral(u"，") + basis +
           quoted(Expected);
}

int AuditResult::differences() const {
    return int(std::count_if(findings.begin(), findings.end(),
                             [](const AuditFinding& f) { return f.kind == AuditFinding::Difference; }));
}

// Every finding that is not a Difference counts as a check failure.
int AuditResult::checkFailures() const {
    return int(findings.size()) - differences();
}

// Locked records are left out, because SaveRecomputed does not write them.
int AuditResult::recomputable() const {
    return int(std::count_if(findings.begin(), findings.end(), [](const AuditFinding& f) {
        return f.kind == AuditFinding::Difference && !f.Locked;
    }));
}

// At most maxLines findings are listed, followed by a total line when there are more.
QString AuditResult::Report(int maxLines) const {
    QStringList lines;
    for (const AuditFinding& f : findings) {
        if (lines.size() >= maxLines)
            break;
        QString line = f.RecordLabel + u' ' + f.Text();
        if (f.Locked && f.kind == AuditFinding::Difference)
            line += QStringLiteral(u"（已审核锁定，不作修改）");
        lines << line;
    }
    if (findings.size() > maxLines)
        lines << QStringLiteral(u"……共 %1 处").arg(findings.size());
    return lines.join(u'\n');
}

QString AuditResult::Summary() const {
    return QStringLiteral(u"已检查 %1 条记录：计算值不一致 %2 处，校验未通过 %3 处")
        .arg(records)
        .arg(differences())
        .arg(checkFailures());
}

RecordAudit::RecordAudit(TDM& dm, QString dbPath) : m_dm(dm), m_dbPath(std::move(dbPath)) {}

AuditResult RecordAudit::Run(const QString& typeCode, const QList<qint64>& ids) {
    AuditResult result;
    RecordForm form;
    form.SelTypeCode = typeCode;
    form.ReadyDataFD(m_dm); // the fields with their defaults: no record has id -1
    // The field rows with their default values are kept, so that each record starts from them.
    const QList<RecordField> fields = form.rows;
    if (fields.isEmpty() || ids.isEmpty())
        return result;

    // The columns read, one per field row that has a valid one of its own.
    QStringList columns;
    // Each field row maps to one column of the select list. Names are compared in lower case, so
    // "Data3" and "data3" share one column; a row without a valid column keeps -1.
    QList<int> columnOfRow(fields.size(), -1);
    QHash<QString, int> byLowerName;
    QSet<QString> names;
    for (int r = 0; r < fields.size(); ++r) {
        names.insert(fields[r].PropertyName);
        const QString column = fields[r].DataFieldA;
        if (!IsValueColumnName(column))
            continue;
        const QString key = column.toLower();
        if (!byLowerName.contains(key)) {
            byLowerName.insert(key, int(columns.size()));
            columns << column;
        }
        columnOfRow[r] = byLowerName.value(key);
    }

    QHash<qint64, StoredRecord> stored;
    // Ids are read at most 500 at a time, each bound as its own parameter after the type code.
    constexpr qsizetype kChunk = 500;
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        const QList<qint64> chunk = ids.mid(from, kChunk);
        QString sql = QStringLiteral("Select ID, LockStu") +
                      (columns.isEmpty() ? QString() : u',' + columns.join(u',')) +
                      QStringLiteral(" from TContractMain where MainTypeCode=? and ID in (") +
                      QStringLiteral("?,").repeated(chunk.size());
        // Drops the trailing comma: three ids give "?,?,?".
        sql.chop(1);
        sql += u')';
        Statement st = m_dm.db().prepare(sql);
        st.bind(1, typeCode);
        for (int i = 0; i < chunk.size(); ++i)
            st.bind(i + 2, chunk[i]);
        while (st.step()) {
            StoredRecord rec;
            // Only a LockStu of exactly 1 counts as locked.
            rec.locked = st.integer(1) == 1;
            for (int r = 0; r < fields.size(); ++r)
                rec.values << (columnOfRow[r] < 0 ? fields[r].Value : st.text(2 + columnOfRow[r]));
            // An id outside this category returns no row, so the loop below skips it.
            stored.insert(st.integer(0), rec);
        }
    }

    // Which rows are compared, what they read, and which rows start recalculations: calling the
    // engine only for those is what recalculating every row does, without the idle rounds.
    QList<bool> audited(fields.size(), false);
    QList<bool> isChineseDate(fields.size(), false);
    QList<QStringList> sources(fields.size());
    bool sumsDetails = false;
    for (int r = 0; r < fields.size(); ++r) {
        const QString formula = fields[r].CalcStr.trimmed();
        sources[r] = sourcesOf(formula, names);
        // A detail sum is audited whenever its row has a column, and its source is the detail
        // table's label.
        if (formula.startsWith(kSumDetailTag)) {
            audited[r] = columnOfRow[r] >= 0;
            sources[r] = QStringList{detailSourceOf(formula, form.detailTables)};
            sumsDetails = true;
            continue;
        }
        // Other formulas are compared only when they name at least one field and isAudited accepts
        // them.
        audited[r] = columnOfRow[r] >= 0 && !sources[r].isEmpty() && isAudited(formula);
        isChineseDate[r] = formula.startsWith(QStringLiteral("[DATE_STOB]"));
    }
    QList<int> triggers;
    // A trigger row is one that some formula names as "[name]" or "{name}".
    for (int r = 0; r < fields.size(); ++r) {
        const QString asField = u'[' + fields[r].PropertyName + u']';
        const QString asBrace = u'{' + fields[r].PropertyName + u'}';
        for (const RecordField& f : fields) {
            if (f.CalcStr.contains(asField) || f.CalcStr.contains(asBrace)) {
                triggers << r;
                break;
            }
        }
    }

    // Formula errors raised by the engine are gathered in result.formulaErrors instead of stopping
    // the run.
    CollectingFormulaHost host(result.formulaErrors);
    FormulaEngine engine(form, m_dm, host, m_dbPath);
    DetailStore details(m_dm.db());
    QSet<qint64> seen;
    // Records are visited in the order of ids. A repeated id, or one that was not read, is skipped
    // and not counted.
    for (qint64 id : ids) {
        const auto it = stored.constFind(id);
        if (it == stored.constEnd() || seen.contains(id))
            continue;
        seen.insert(id);
        ++result.records;
        const StoredRecord& rec = *it;
        form.SelID = id;
        form.LockStu = 0; // the record is recomputed in memory only
        // The rows are reset to the definitions before the stored values go in, so nothing
        // computed for the previous record remains.
        form.rows = fields;
        for (int r = 0; r < fields.size(); ++r)
            form.rows[r].Value = rec.values[r];
        // Each trigger row is announced with its stored value, which lets the engine recompute the
        // formulas that depend on it.
        for (int r : triggers)
            engine.CheckAutoCalc(form.rows[r].PropertyName, form.rows[r].Value);
        if (sumsDetails) {
            // Detail sums need the record's stored lines, which are read only when some row sums a
            // detail table.
            form.details = details.ReadLines(id, form.detailTables);
            engine.RecalculateDetailSums();
        }

        const auto findingAt = [&](int r, AuditFinding::Kind kind) {
            AuditFinding finding;
            finding.kind = kind;
            finding.RecordID = id;
            // The label shows the first field's stored value next to the id when that value is not
            // empty.
            const QString& first = rec.values[0];
            finding.RecordLabel = first.isEmpty() ? QStringLiteral(u"记录 ID %1").arg(id)
                                                  : QStringLiteral(u"记录 ID %1（%2）").arg(id).arg(first);
            finding.Locked = rec.locked;
            finding.PropertyName = fields[r].PropertyName;
            finding.DataFieldA = fields[r].DataFieldA;
            finding.Stored = rec.values[r];
            return finding;
        };
        for (int r = 0; r < fields.size(); ++r) {
            // The recomputed row value is compared with the stored one.
            if (audited[r] && form.rows[r].Value != rec.values[r]) {
                // A Chinese date of an empty source is the day it was computed.
                const bool dated = isChineseDate[r] &&
                                   std::all_of(sources[r].begin(), sources[r].end(),
                                               [&](const QString& s) { return form.value(s).isEmpty(); });
                // A Chinese date whose sources are all empty is computed from the current day, so
                // its difference is not reported.
                if (!dated) {
                    AuditFinding finding = findingAt(r, AuditFinding::Difference);
                    finding.Expected = form.rows[r].Value;
                    finding.Sources = sources[r].join(QStringLiteral(u"、"));
                    result.findings << finding;
                }
            }
            // The registry check looks at the stored value, whatever the recomputation gave.
            if (fields[r].CheckKind != kCheckNone) {
                if (const QString reason = CheckRegistryValue(fields[r].CheckKind, rec.values[r]);
                    !reason.isEmpty()) {
                    AuditFinding finding = findingAt(r, AuditFinding::CheckFailure);
                    finding.Reason = reason;
                    result.findings << finding;
                }
            }
        }
    }
    return result;
}

int RecordAudit::SaveRecomputed(const QString& typeCode, const AuditResult& result) {
    // Differences grouped by record, in the order found.
    QList<qint64> order;
    QHash<qint64, QList<const AuditFinding*>> byRecord;
    for (const AuditFinding& f : result.findings) {
        // Only unlocked differences on a valid column are written.
        if (f.kind != AuditFinding::Difference || f.Locked || !IsValueColumnName(f.DataFieldA))
            continue;
        if (!byRecord.contains(f.RecordID))
            order << f.RecordID;
        // The pointers point into result.findings and are used only while result is in scope.
        byRecord[f.RecordID] << &f;
    }
    Database& db = m_dm.db();
    Transaction tx(db);
    int changed = 0;
    for (qint64 id : order) {
        QStringList sets;
        QVariantList params;
        for (const AuditFinding* f : byRecord.value(id)) {
            sets << f->DataFieldA + QStringLiteral("=?"); // a column name from the field definitions
            params << f->Expected;
        }
        // The parameters follow the SQL: the column values in order, then the ID and the type
        // code.
        params << id << typeCode;
        // The lock is tested again in the statement, so a record locked after the audit is not
        // changed.
        db.exec(QStringLiteral("Update TContractMain Set ") + sets.join(u',') +
                    QStringLiteral(" where ID=? and MainTypeCode=? and coalesce(LockStu,0)<>1"),
                params);
        // Counts changed records, not changed columns.
        changed += db.changes() > 0 ? 1 : 0;
    }
    // All updates commit together. An exception from exec ends the function before the commit.
    tx.commit();
    return changed;
}

} // namespace tess::records
