// tessarin-cli produce: a production run from a data directory, as the production window does it.
#include "cli/Commands.h"
#include "cli/DataDirCommand.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "produce/FormattedPlaceholders.h"
#include "produce/ProductionEngine.h"
#include "storage/TDM.h"

#include <QDir>

#include <algorithm>

namespace tess::cli {

namespace {

const char kProduceHelp[] =
    R"(Usage: tessarin-cli produce --data-dir DIR --category CODE [--records all|ID,ID...]
                           [--prefix FIELD[,FIELD2]] [--documents default|all|ID,ID...]
                           [--jobs N] [--pdf] --out DIR

Runs a production exactly as the production window does: for every record and chosen base
document of the category it writes prefix + "_" + title + ".docx"/".xlsx" into the output
directory (created when missing). DIR is the database directory holding ZYDB.db and ModelFiles/
(or a data directory with such a DB/ inside). "tessarin-cli list" shows the codes and ids.
  --records    the record ids, or "all" records of the category (the default)
  --prefix     one or two field names whose values, in field order, prefix the output names
  --documents  "default": the base documents chosen by default (the default); "all"; or ids
  --jobs       documents filled at once (default: one per processor core); the outputs and
               the progress still come in record order
  --pdf        also convert every written document to PDF beside it, with one LibreOffice
               process for the run (exit status 1 when LibreOffice is missing)
Outputs whose names come out equal within the run are numbered: _t.docx, _t (2).docx, ...
Prints each written file; failures are printed on stderr and give exit status 1. A category,
record, base document or prefix field that does not exist ends the command with status 1
before anything is written.
)";

class ProduceCommand : public DataDirCommand {
public:
    ProduceCommand()
        : DataDirCommand("produce", kProduceHelp,
                         {{"data-dir"},
                          {"category"},
                          {"records"},
                          {"prefix"},
                          {"documents"},
                          {"out"},
                          {"jobs"},
                          Flag("pdf")},
                         Access::Read) {}

protected:
    // Checks the options that need no database and keeps what they yield in members for runOn. The
    // first problem found returns its usage status, and later options are then not looked at.
    std::optional<int> checkUsage() override {
        if (const auto status = refuseExtraArguments())
            return status;
        if (const auto status = requireOptions({"data-dir", "category", "out"}))
            return status;
        if (const auto status = jobsOption(&m_jobs))
            return status;
        QString bad;
        const QString records = value("records", QStringLiteral("all"));
        // Only the exact word "all" selects every record; any other text must parse as a list of
        // ids.
        m_allRecords = records == QStringLiteral("all");
        if (!m_allRecords) {
            const auto ids = IdList(records, &bad);
            if (!ids)
                return usageError(QStringLiteral(u"不是记录编号：") + bad);
            m_recordIds = *ids;
        }
        const QString documents = value("documents", QStringLiteral("default"));
        if (documents != QStringLiteral("default") && documents != QStringLiteral("all")) {
            const auto ids = IdList(documents, &bad);
            if (!ids)
                return usageError(QStringLiteral(u"不是底版编号：") + bad);
            m_documentIds = *ids;
        }
        // Without --prefix, the empty value splits into one empty name, which runOn treats as no
        // prefix. The count is checked before trimming, so "a,b,c" is refused. "姓名, 编号" becomes
        // ["姓名", "编号"].
        m_prefix = value("prefix").split(u',');
        if (m_prefix.size() > 2)
            return usageError(QStringLiteral(u"--prefix 最多取两个指标"));
        for (QString& name : m_prefix)
            name = name.trimmed();
        return std::nullopt;
    }

    int runOn() override {
        const QString category = value("category");
        if (!categoryName(category))
            return kFailed;
        // Pictures stored by older versions lie in the temporary directory.
        ProductionEngine engine(dm(), dbPath(), DataFiles::DirWithSlash(QDir::tempPath()));
        ProductionRequest request;
        request.Jobs = m_jobs;
        request.TypeCode = category;
        request.OutputDir = value("out");

        // A null id list asks chosenRecords for every record of the category. Given ids are
        // checked against the category, and a failure ends the command with kFailed.
        const auto records = chosenRecords(category, m_allRecords ? nullptr : &m_recordIds);
        if (!records)
            return kFailed;
        request.RecordIds = *records;

        QStringList fieldNames;
        for (const FieldDefinition& f : engine.Fields(category))
            fieldNames << f.PropertyName;
        // Empty names are skipped, so a run without --prefix passes. Each other name must equal a
        // field's PropertyName exactly, after the trimming done in checkUsage.
        for (const QString& name : m_prefix) {
            if (!name.isEmpty() && !fieldNames.contains(name)) {
                Err(QStringLiteral(u"分类 %1 没有指标“%2”").arg(category, name));
                return kFailed;
            }
        }
        // QStringList::value returns an empty string past the end, so a single prefix field leaves
        // TitleField2 empty.
        request.TitleField = m_prefix.value(0);
        request.TitleField2 = m_prefix.value(1);

        const QString documents = value("documents", QStringLiteral("default"));
        const QList<BaseDocument> docs = engine.BaseDocuments(category);
        // "all" takes every base document of the category in the order BaseDocuments returns them.
        // "default" keeps those whose DefaultSelect is 0.
        if (documents == QStringLiteral("default") || documents == QStringLiteral("all")) {
            for (const BaseDocument& d : docs)
                if (documents == QStringLiteral("all") || d.DefaultSelect == 0)
                    request.Documents.append(d);
        } else {
            // Chosen documents follow the order of the ids on the command line. Unknown ids are
            // gathered first, so one message names all of them, for example "3,9".
            QList<qint64> unknown;
            for (qint64 id : m_documentIds) {
                const auto it =
                    std::find_if(docs.begin(), docs.end(), [&](const BaseDocument& d) { return d.ID == id; });
                if (it == docs.end())
                    unknown << id;
                else
                    request.Documents.append(*it);
            }
            if (!unknown.isEmpty()) {
                Err(QStringLiteral(u"分类 %1 中没有这些底版：%2").arg(category, JoinedIds(unknown)));
                return kFailed;
            }
        }
        // An empty choice is refused before the output directory is made. Under "default", the
        // message suggests --documents all.
        if (request.Documents.isEmpty()) {
            Err(documents == QStringLiteral("default")
                    ? QStringLiteral(
                          u"没有选中要生成的底版：分类 %1 中没有默认生成的底版（可用 --documents all）。")
                          .arg(category)
                    : QStringLiteral(u"没有选中要生成的底版：分类 %1 中没有底版。").arg(category));
            return kFailed;
        }
        // As "fill --out-dir": a missing output directory is made.
        if (!QDir().mkpath(request.OutputDir)) {
            Err(QStringLiteral(u"无法创建目录：") + request.OutputDir);
            return kFailed;
        }

        // Each document is reported as it is finished, so that a run that stops half-way has
        // already named what it wrote.
        int status = kOk;
        QStringList written, notes;
        // Runs once per finished document. A success prints the path at once and keeps the path
        // for PDF conversion and its notes for the summary. A failure is printed on stderr and
        // sets the final status to kFailed, but the run goes on.
        request.Finished = [&](const ProducedDocument& d) {
            if (d.Ok) {
                Out(d.FilePath);
                written << d.FilePath;
                for (const QString& note : d.Notes)
                    notes << d.FileName + QStringLiteral(u"：") + note;
            } else {
                Err(QStringLiteral(u"%1：%2").arg(d.FileName, d.Error));
                status = kFailed;
            }
        };
        // Progress lines such as "处理进度：3/10" go to stderr, so stdout holds only the paths of
        // written files.
        engine.Run(request,
                   [](int done, int total) { Err(QStringLiteral(u"处理进度：%1/%2").arg(done).arg(total)); });
        // Written all the same: said, not failed.
        if (!notes.isEmpty())
            Err(FormatMisfitsText(notes));
        // PDF conversion runs after the whole production and covers only the documents that were
        // written. A conversion failure turns the status into kFailed but leaves the documents in
        // place.
        if (has("pdf") && ConvertWritten(written) != kOk)
            status = kFailed;
        return status;
    }

private:
    // Set by jobsOption in checkUsage and passed on unchanged as request.Jobs.
    int m_jobs = 0;
    // True when --records is missing or is "all". Only when it is false are m_recordIds read.
    bool m_allRecords = true;
    QList<qint64> m_recordIds;
    // Filled only when --documents is an id list; empty for "default" and "all".
    QList<qint64> m_documentIds;
    // At most two trimmed field names, possibly a single empty one when --prefix is absent.
    QStringList m_prefix;
};

} // namespace

std::unique_ptr<Command> MakeProduceCommand() {
    return std::make_unique<ProduceCommand>();
}

} // namespace tess::cli
