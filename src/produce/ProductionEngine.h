#pragma once

#include "common/Namespaces.h"
#include "produce/DocumentFiller.h"
#include "produce/Placeholders.h"
#include "storage/RowTypes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::produce {

class FillPool;
template <typename Result> class OrderedRun;

// One record to produce: its id and its stored values in field order.
struct ProductionRecord {
    qint64 ID = 0;
    QStringList Values;
};

struct ProducedDocument;

// What to produce.
struct ProductionRequest {
    QString TypeCode;
    QList<qint64> RecordIds;       // the records, produced in the database's order
    QList<BaseDocument> Documents; // the chosen base documents, in this order
    QString TitleField;            // first prefix field name (may be empty)
    QString TitleField2;           // second prefix field name (may be empty)
    QString OutputDir;             // "/" is appended when missing
    int Jobs = 0;                  // documents filled at once; 0: one per processor core
    // Asked before each record; true ends the run there, keeping the documents already written.
    std::function<bool()> Cancelled;
    // Told of each document when it is finished (written or failed), in output order, before
    // the progress of its record.
    std::function<void(const ProducedDocument&)> Finished;
};

// Outcome of one output document.
struct ProducedDocument {
    qint64 RecordId = 0;
    BaseDocument Document;
    QString FilePath; // full target path
    QString FileName; // file name part, as listed to the user
    bool Ok = false;
    QString Error; // the message that stopped this document; empty when Ok
    // Written, but with values its base document asked in a form they do not fit (text for
    // "[<金额:大写>]"), which were written as stored (FormatMisfitText).
    QStringList Notes;
};

// Progress after each record: records done so far (1-based) and their number.
using ProductionProgress = std::function<void(int done, int total)>;

// The production run without its window: reads the category's fields, records and base
// documents through the data module and fills one output per record and chosen base document.
// Used by the production window and by "tessarin-cli produce". Each template file is read once
// per engine; a document that cannot be opened, filled or saved is reported and skipped.
class ProductionEngine {
public:
    // dbPath: the database directory (ending in "/"); templates are read from its ModelFiles/.
    // tempPath: the temporary directory, where pictures stored by older versions may lie.
    ProductionEngine(TDM& dm, QString dbPath, QString tempPath = QString());
    ~ProductionEngine();

    // Fields of the category in display order; throws DbError.
    QList<FieldDefinition> Fields(const QString& typeCode);
    // Base documents of the category ordered by title; throws DbError.
    QList<BaseDocument> BaseDocuments(const QString& typeCode);
    // The records of the category among ids, in the database's order, values in field order.
    QList<ProductionRecord> Records(const QString& typeCode, const QList<qint64>& ids,
                                    const QList<FieldDefinition>& fields);

    // One "[<name>]==value" line per field.
    static QStringList BuildDataList(const QList<FieldDefinition>& fields, const QStringList& values);
    // Value of the first prefix field, then of the second, in field order.
    static QString BuildPrefix(const QList<FieldDefinition>& fields, const QStringList& values,
                               const QString& titleField, const QString& titleField2);
    // prefix + "_" + title + "." + ext, prefix and title passed through SafeFileName, so that
    // every output stays in the output directory.
    static QString OutputFileName(const QString& prefix, const QString& title, const QString& ext);
    // name, or when taken holds it, name with " (2)", " (3)" … before its extension: the first
    // such name not in taken.
    static QString UniqueOutputName(const QString& name, const QSet<QString>& taken);
    // How each field's placeholder is filled: its type and format string.
    static PlaceholderKinds KindsOf(const QList<FieldDefinition>& fields);
    // The values a run fills in: a picture field's stored name becomes the picture's file
    // (empty when there is no such file); other values as stored.
    QStringList FillValues(const QList<FieldDefinition>& fields, const QStringList& values) const;
    // Template path of a base document: dbPath + "ModelFiles/" + ID + "." + ext.
    QString TemplatePath(const BaseDocument& doc) const;

    // Fill one base document into one output file; empty on success, else the error text.
    QString DealADocx(const QString& ModFile, const QString& TgtFile, const QStringList& DataList);
    QString DealAXlsx(const QString& ModFile, const QString& TgtFile, const QStringList& DataList);
    // The same for any template by its extension, with the values given as pairs.
    QString FillTemplate(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs);

    // The whole run, each value filled by its field's kind (KindsOf, FillValues), and each
    // record's detail lines filling the rows that repeat them (number and date columns by
    // their kind, a table without lines removing its rows). A missing
    // output directory makes every document fail. Outputs whose names
    // come out equal within the run are told apart by UniqueOutputName, so none replaces
    // another; files left by earlier runs are replaced. Compiled templates are filled on
    // request.Jobs worker threads; results and progress still come in record order, on the
    // calling thread, and a failed document never stops the others.
    QList<ProducedDocument> Run(const ProductionRequest& request, const ProductionProgress& progress = {});

    // One base document filled for one record of the category into target, by the run itself
    // (on this thread), so that it comes out as a run would write it; target is written under
    // the rules of every output. The outcome names target; a record that is not in the
    // category fails with a message. Throws what Run throws (the store).
    ProducedDocument FillOne(const QString& typeCode, qint64 recordId, const BaseDocument& doc,
                             const QString& target);

    // Forget the templates read so far (they are kept until the engine ends).
    void ClearTemplateCache();
    // Off: every document goes through the processors, as before templates were compiled
    // (benchmarks compare the two).
    void SetCompiling(bool on) { m_filler.SetCompiling(on); }

    // Splits "[<name>]==value" lines into pairs, an empty value becoming " ".
    static ReplacementList PairsFromDataList(const QStringList& DataList);

private:
    struct RunPlan;
    // Records are read this many at a time, the first chunk smaller so the workers start early.
    static constexpr qsizetype kRecordChunk = 64, kFirstRecordChunk = 4;

    // The pool for a run of jobs (null for one job: it fills on the calling thread alone).
    FillPool* poolFor(int jobs);
    // Prepares each chosen base document for the next records.
    void prepareDocuments(RunPlan& plan);
    // Names the record's documents and hands them to the run as one group.
    void queueRecord(OrderedRun<ProducedDocument>& run, const RunPlan& plan, const ProductionRecord& record,
                     QSet<QString>& written);
    int countRecords(const QString& typeCode, const QList<qint64>& ids);

    TDM& m_dm;
    QString m_dbPath;
    QString m_tempPath;
    DocumentFiller m_filler;
    // The pool's threads, made by the first run on several jobs and kept while runs use as
    // many; each fills with a filler of its own (slot 0 is the calling thread's). The pool is
    // declared last: it ends, waiting for its workers, before the fillers they use.
    std::vector<std::unique_ptr<DocumentFiller>> m_slotFillers;
    std::unique_ptr<FillPool> m_pool;
};

} // namespace tess::produce
