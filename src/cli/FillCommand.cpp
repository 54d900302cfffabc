// tessarin-cli fill: one DOCX or XLSX template filled from JSON values, once or per line.
#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/JsonValues.h"
#include "common/Namespaces.h"
#include "convert/ChnMoney.h"
#include "convert/TextHelpers.h"
#include "ooxml/DocumentError.h"
#include "produce/DocumentFiller.h"
#include "produce/FormattedPlaceholders.h"
#include "produce/ProductionEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tess::cli {

namespace {

// This usage text is what the command prints. Its rules on output names, --jobs ordering and exit
// statuses describe fillOne() and fillMany() and must change with them.
const char kFillHelp[] = R"(Usage:
  tessarin-cli fill TEMPLATE --values VALUES.json --out OUTPUT [--pdf] [--reference]
  tessarin-cli fill TEMPLATE --records RECORDS.jsonl --out-dir DIR [--name-field NAME]
                             [--jobs N] [--pdf] [--reference]

Fills a DOCX or XLSX template. VALUES.json is one JSON object {"field name": "value", ...};
each key fills the placeholder "[<key>]", an empty value becomes one space, and placeholders
without a key stay as they are. A key whose value is an array of objects is a detail table:
{"货物": [{"品名": "钢材", "数量": 2}, ...], "合计": "..."}. Each object is one line, its members
(strings or numbers) the line's values by column; a table row of a DOCX holding placeholders
"[<货物.品名>]" of that table is repeated once per line, "[<货物.序号>]" numbering the lines from
1, and a table without lines ("[]") removes the row. A key "货物.品名" of its own is a field and
keeps its placeholder. "[<金额:大写>]" writes the value of key 金额 in another form: a number or
date pattern ("[<金额:#,##0.00>]", "[<日期:yyyy年M月d日>]"), 大写, 英文, 中文日期 or 中文数字, and a
detail column the same way on each line ("[<货物.金额:大写>]"); a value the form does not fit is
written as it is and named on stderr. With --records, every non-empty line of RECORDS.jsonl is
such an object and gives one output in DIR (created when missing), named by the value of the field
NAME (or the line number when there is none) plus "_" and the template's file name; equal
names are numbered: A_t.docx, A_t (2).docx, A_t (3).docx. Numbers and booleans are written
exactly as the JSON text shows them; null is empty. --jobs N fills N documents at once (default:
one per processor core); outputs and errors are still printed in line order. With --pdf every
written document is also converted to PDF beside it, with one LibreOffice process for all of
them (exit status 1 when LibreOffice is missing or a conversion fails).
A template is prepared once and then filled from its prepared pieces; --reference fills it
through the document processors alone, as a check on one's own templates: the outputs are the
same, only slower.

Exit status: 0 when every output was written, 1 when one failed (the error is printed on
stderr), 2 for wrong usage.
)";

// The file a path names (links followed), to tell whether an output would replace the template.
struct FileIdentity {
    // The device and inode pair identifies one file whatever path spelling or link leads to it,
    // because stat follows links.
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;
    // Two missing files never compare equal, so an output that does not exist yet is never
    // mistaken for the template.
    bool operator==(const FileIdentity& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

FileIdentity identityOf(const QString& path) {
    struct stat st {};
    // When stat fails, for example because the file is missing, the identity comes back with
    // exists false.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

QString sameAsTemplateText(const QString& target) {
    return QStringLiteral(u"输出文件就是模板本身，未写入：") + target;
}

// The bytes of a JSON file, or nullopt after the reason was printed. A pipe is read too
// ("--values <(jq …)").
std::optional<QByteArray> readInput(const QString& path) {
    QFile file(path);
    // Existence is checked before opening so that a missing file and an unreadable one give
    // different messages.
    if (!QFileInfo::exists(path)) {
        Err(QStringLiteral(u"文件不存在：") + path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Err(QStringLiteral(u"无法读取文件：") + path);
        return std::nullopt;
    }
    // readAll reads until the end of input, which is how a pipe given as the path is taken in
    // whole.
    return file.readAll();
}

class FillCommand : public Command {
public:
    // --values with --out select the single mode, and --records with --out-dir select the per-line
    // mode. execute() checks which pair was given.
    FillCommand()
        : Command("fill", kFillHelp,
                  {{"values"},
                   {"out"},
                   {"records"},
                   {"out-dir"},
                   {"name-field"},
                   {"jobs"},
                   Flag("pdf"),
                   Flag("reference")}) {}

protected:
    int execute() override {
        if (positional().size() != 1)
            return usageError(QStringLiteral(u"fill 需要且只需要一个模板文件"));
        const bool single = has("values");
        // One comparison rejects both wrong cases: both options given makes true == true, and
        // neither given makes false == false.
        if (single == has("records"))
            return usageError(QStringLiteral(u"请给出 --values 或 --records 之一"));
        if (single && !has("out"))
            return usageError(QStringLiteral(u"--values 需要 --out"));
        if (!single && !has("out-dir"))
            return usageError(QStringLiteral(u"--records 需要 --out-dir"));
        // When --jobs is absent the value stays 0. fillMany() turns any value of 0 or below into
        // one thread per processor core.
        int jobs = 0;
        if (const auto status = jobsOption(&jobs))
            return *status;
        m_template = positional().first();
        if (!CheckInputFile(m_template))
            return kFailed;
        // The template's identity is taken once, after the template has been checked, so that each
        // output path can be compared against it before writing.
        m_templateIdentity = identityOf(m_template);
        return single ? fillOne() : fillMany(jobs);
    }

private:
    int fillOne() {
        const QString target = value("out");
        // The target is compared before the values are even read, so the template can never be
        // overwritten by a fill.
        if (identityOf(target) == m_templateIdentity) {
            Err(sameAsTemplateText(target));
            return kFailed;
        }
        const QString input = value("values");
        const auto bytes = readInput(input);
        if (!bytes)
            return kFailed;
        QString why;
        const auto object = ReadJsonObject(*bytes, &why);
        if (!object) {
            Err(QStringLiteral(u"%1：%2").arg(input, why));
            return kFailed;
        }
        DocumentFiller filler;
        // Compiling is the default. --reference turns it off so the fill runs through the document
        // processors alone.
        filler.SetCompiling(!has("reference"));
        auto details = DetailsFrom(*object, &why);
        if (!details) {
            Err(QStringLiteral(u"%1：%2").arg(input, why));
            return kFailed;
        }
        // Tables given as [] must get the template's columns before the form notes are gathered
        // and before Fill, or their rows would keep showing placeholders.
        completeColumns(*details, filler);
        ReplacementList pairs = PairsFrom(*object);
        QStringList misfits = appendFormatted(pairs, filler);
        misfits << lineFormNotes(pairs, *details, filler);
        // Fill returns an error text; an empty text means the document was written.
        const QString error = filler.Fill(m_template, target, pairs, {}, *details);
        if (!error.isEmpty()) {
            Err(error);
            return kFailed;
        }
        // Format misfits are printed only after a successful write, and they do not change the
        // exit status.
        if (!misfits.isEmpty())
            Err(FormatMisfitsText(misfits));
        // With --pdf the exit status is the conversion's result for this one target.
        return has("pdf") ? ConvertWritten({target}) : kOk;
    }

    // Lines are read and named a chunk at a time on this thread, filled on several threads (each
    // with its own filler, so each reads the template once), and reported in line order.
    int fillMany(int jobs) {
        const QString outDir = value("out-dir");
        const QString nameField = value("name-field");
        const QString input = value("records");
        if (!QFileInfo::exists(input)) {
            Err(QStringLiteral(u"文件不存在：") + input);
            return kFailed;
        }
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly)) {
            Err(QStringLiteral(u"无法读取文件：") + input);
            return kFailed;
        }
        if (!QDir().mkpath(outDir)) {
            Err(QStringLiteral(u"无法创建目录：") + outDir);
            return kFailed;
        }
        // An explicit --jobs wins; otherwise the count is one per core and never less than 1. For
        // example, jobs 0 on 8 cores gives 8 threads.
        const int threads = jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount());
        const QString base = QFileInfo(m_template).fileName();
        QSet<QString> written; // equal names within one run are told apart, as in a production run
        QStringList targets;   // in the order written, for the PDF conversion
        int status = kOk;
        int lineNumber = 0;
        QStringList notes;

        struct Job {
            int line = 0;
            QString fileName, target, error;
            ReplacementList pairs;
            DetailFills details;
            QStringList notes; // values written as stored, not in the form asked
        };
        // There is one filler per thread, indexed by worker number, so no filler is ever used by
        // two threads at once.
        std::vector<DocumentFiller> fillers(static_cast<size_t>(threads));
        for (DocumentFiller& f : fillers)
            f.SetCompiling(!has("reference"));
        // Lines are buffered until threads × 16 jobs are pending. With 8 threads, 128 lines are
        // read and named before a fill round starts, which bounds what pending holds.
        const size_t chunk = size_t(threads) * 16;
        std::vector<Job> pending;
        const auto fillPending = [&] {
            const auto work = [&](size_t worker) {
                // Worker w takes jobs w, w + n, w + 2n and so on, where n is the number of
                // fillers. With 3 fillers and 7 jobs, worker 0 fills jobs 0, 3 and 6, worker 1
                // fills 1 and 4, and worker 2 fills 2 and 5. Each job is therefore touched by
                // exactly one thread.
                for (size_t i = worker; i < pending.size(); i += fillers.size()) {
                    // A job that already carries an error, such as a target that is the template,
                    // is not filled and keeps that error for the report.
                    if (pending[i].error.isEmpty())
                        pending[i].error = fillers[worker].Fill(m_template, pending[i].target,
                                                                pending[i].pairs, {}, pending[i].details);
                }
            };
            std::vector<std::thread> pool;
            // Extra threads are started only while there are jobs for them: 2 pending jobs with 8
            // fillers start one extra thread. Worker 0 always runs on this thread.
            for (size_t w = 1; w < fillers.size() && w < pending.size(); ++w)
                pool.emplace_back(work, w);
            work(0);
            for (std::thread& t : pool)
                t.join();
            // Reporting starts only after every thread has joined and walks pending in its own
            // order, so outputs and errors appear in line order.
            for (const Job& job : pending) {
                if (!job.error.isEmpty()) {
                    Err(QStringLiteral(u"第 %1 行：%2").arg(job.line).arg(job.error));
                    // Freeing the failed name lets a later line take "A_t.docx" instead of "A_t
                    // (2).docx".
                    written.remove(job.fileName); // a later line may take the name
                    status = kFailed;
                } else {
                    targets << job.target;
                    Out(job.target);
                    notes << job.notes;
                }
            }
            pending.clear();
        };
        while (!file.atEnd()) {
            // Trimming drops line ends, including a CR before LF, and surrounding spaces. Blank
            // lines still count toward lineNumber but are skipped.
            const QByteArray line = file.readLine().trimmed();
            ++lineNumber;
            if (line.isEmpty())
                continue;
            QString why;
            const auto object = ReadJsonObject(line, &why);
            std::optional<DetailFills> details;
            if (object)
                details = DetailsFrom(*object, &why);
            if (!object || !details) {
                // Pending jobs are filled and reported before this line's error is printed, so the
                // error lands in its place in line order.
                fillPending(); // errors and outputs stay in line order
                Err(QStringLiteral(u"%1 第 %2 行：%3").arg(input).arg(lineNumber).arg(why));
                status = kFailed;
                continue;
            }
            QString name = nameField.isEmpty() ? QString() : SafeFileName(JsonText(*object, nameField));
            if (name.isEmpty())
                name = QString::number(lineNumber);
            Job job;
            job.line = lineNumber;
            // Names are made unique against every name taken so far in this run, including names
            // still pending.
            job.fileName = ProductionEngine::UniqueOutputName(name + QLatin1Char('_') + base, written);
            job.target = QDir(outDir).filePath(job.fileName);
            job.pairs = PairsFrom(*object);
            // Formatting and column completion use the first filler on this thread. This is only
            // done between fill rounds, when fillPending() has already joined every worker, so the
            // filler is never shared.
            for (const QString& note : appendFormatted(job.pairs, fillers.front()))
                job.notes << QStringLiteral(u"第 %1 行：%2").arg(lineNumber).arg(note);
            completeColumns(*details, fillers.front());
            for (const QString& note : lineFormNotes(job.pairs, *details, fillers.front()))
                job.notes << QStringLiteral(u"第 %1 行：%2").arg(lineNumber).arg(note);
            job.details = std::move(*details);
            // A target that is the template is still queued, carrying its error, so it is reported
            // in line order. Its name is freed again when that report is made.
            if (identityOf(job.target) == m_templateIdentity)
                job.error = sameAsTemplateText(job.target);
            // The name is recorded before the job is queued, so later lines in the same chunk see
            // it as taken.
            written.insert(job.fileName);
            pending.push_back(std::move(job));
            if (pending.size() >= chunk)
                fillPending();
        }
        // This final round fills the lines left over after the last full chunk.
        fillPending();
        if (!notes.isEmpty())
            Err(FormatMisfitsText(notes));
        // Only successfully written outputs are converted, in the order they were written. A
        // conversion failure makes the status 1 but keeps the documents.
        if (has("pdf") && ConvertWritten(targets) != kOk)
            status = kFailed;
        return status;
    }

    // The template's names as the filler lists them ("." and ":" names), read once.
    const QStringList& templateNames(DocumentFiller& filler) {
        // The names are read once from whichever filler asks first; later calls return the cached
        // list.
        if (!m_names) {
            try {
                m_names = filler.QualifiedNames(m_template);
            } catch (const DocumentError&) {
                // With an unreadable template the list stays empty, so no formatted pairs or
                // columns are added, and the later Fill reports the reason.
                m_names = QStringList(); // the fill says why the template cannot be read
            }
        }
        return *m_names;
    }

    // Adds the pairs of the template's "[<key:form>]" placeholders for the keys of pairs; the
    // notes of values that did not fit their form.
    QStringList appendFormatted(ReplacementList& pairs, DocumentFiller& filler) {
        QStringList keys, values;
        for (const auto& [search, value] : pairs) {
            // Each search text has the form "[<key>]", and mid(2, size - 4) strips "[<" and ">]".
            // For example, "[<金额>]" has 6 characters, and mid(2, 2) gives "金额".
            keys << search.mid(2, search.size() - 4);
            // An empty value was stored as one space for the placeholder; it is turned back into
            // an empty text before being formatted.
            values << (value == QStringLiteral(" ") ? QString() : value);
        }
        const auto placeholders = FormattedPlaceholdersIn(templateNames(filler), keys);
        QStringList notes;
        for (const QString& name :
             AppendFormattedPairs(placeholders, values, {}, CurrentMoneyUnit(), pairs)) {
            // Each misfit name is looked up among the placeholders, and its field index picks the
            // raw value that the note quotes.
            const auto& p = *std::find_if(placeholders.begin(), placeholders.end(),
                                          [&](const FormattedPlaceholder& f) { return f.name == name; });
            notes << FormatMisfitText(name, values.at(p.field));
        }
        return notes;
    }

    // The notes of detail values that a form on their column ("[<货物.金额:大写>]") does not fit.
    QStringList lineFormNotes(const ReplacementList& pairs, const DetailFills& details,
                              DocumentFiller& filler) {
        QSet<QString> keys;
        for (const auto& pair : pairs)
            keys.insert(pair.first.mid(2, pair.first.size() - 4));
        return LineFormMisfits(templateNames(filler), details, keys);
    }

    // A table given without lines names no columns; its columns are then those the template
    // names, so that its rows go instead of showing their placeholders.
    void completeColumns(DetailFills& details, DocumentFiller& filler) {
        // Only tables that arrived without any columns, that is given as [], are filled in from
        // the template.
        for (DetailFill& fill : details) {
            if (!fill.columns.isEmpty())
                continue;
            const QString prefix = fill.table + QLatin1Char('.');
            for (const QString& name : templateNames(filler)) {
                // With prefix "货物.", the name "货物.品名" gives the column "品名". Names of other tables
                // fail the startsWith test, and the line-number column and repeats are left out.
                const QString column = name.mid(prefix.size());
                if (name.startsWith(prefix) && !column.isEmpty() && column != LineNumberColumn() &&
                    !fill.columns.contains(column))
                    fill.columns.append(column);
            }
        }
    }

    QString m_template;
    FileIdentity m_templateIdentity;
    // Empty until templateNames() first runs; it holds an empty list when the template could not
    // be read.
    std::optional<QStringList> m_names; // the template's qualified placeholder names, once read
};

} // namespace

std::unique_ptr<Command> MakeFillCommand() {
    return std::make_unique<FillCommand>();
}

} // namespace tess::cli
