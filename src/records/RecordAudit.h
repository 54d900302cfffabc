#pragma once

#include "common/Namespaces.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records {

// One thing the audit found in a stored record: a computed value that no longer follows from its
// sources, or a value its field's check refuses.
struct AuditFinding {
    enum Kind { Difference, CheckFailure };
    Kind kind = Difference;
    qint64 RecordID = 0;
    QString RecordLabel; // "记录 ID 12（HT-001）": the id and the value of the category's first field
    bool Locked = false; // audited and locked: shown, never recomputed
    QString PropertyName;
    QString DataFieldA;
    QString Stored;
    QString Expected; // Difference: the value its formula gives now
    QString Sources;  // Difference: the fields the formula reads, "金额" or "单价、数量"
    QString Reason;   // CheckFailure: why the check refuses the value

    // The finding in the clerk's words: "金额大写：存储为「壹万元整」，按金额应为「壹万贰仟元整」" or
    // "统一社会信用代码「…」：统一社会信用代码校验位不符".
    QString Text() const;
};

struct AuditResult {
    int records = 0;              // records read
    QList<AuditFinding> findings; // record by record in the order asked for, fields in display order
    QStringList formulaErrors;    // formula failures met while recomputing, each once

    bool clean() const { return findings.isEmpty(); }
    int differences() const;
    int checkFailures() const;
    // Differences in records that are not locked: what RecordAudit::SaveRecomputed writes.
    int recomputable() const;
    // A report of at most maxLines findings, each on a line beginning with its record's label,
    // then "……共 N 处" when more were found.
    QString Report(int maxLines = 30) const;
    // "N 条记录中：计算值不一致 a 处，校验未通过 b 处".
    QString Summary() const;
};

// Recomputes the computed fields of stored records as the record editor does when it opens a
// record (sums of detail tables from the record's stored lines), and checks the values of
// fields that have a check. Computed values that depend on the
// day they are computed (ages, day counts, dates from an empty source) are not compared, nor are
// texts joined with "&" (whose empty sources the editor writes differently by edit). Database
// errors (DbError) pass to the caller.
class RecordAudit {
public:
    // dbPath: the database directory (ending in "/") with the region table of identity numbers.
    RecordAudit(TDM& dm, QString dbPath);

    // Audits the records of the category with these ids (ids of other categories or of no
    // record are left out).
    AuditResult Run(const QString& typeCode, const QList<qint64>& ids);

    // Writes the expected values of the differences of records that are not locked, all in one
    // transaction (a failure writes nothing); returns the number of records changed.
    int SaveRecomputed(const QString& typeCode, const AuditResult& result);

private:
    TDM& m_dm;
    QString m_dbPath;
};

} // namespace tess::records
