#include "produce/ProductionEngine.h"

#include "common/DataFiles.h"
#include "convert/TextHelpers.h"
#include "produce/CompiledTemplate.h"
#include "records/PictureFiles.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Value columns are named by the field definitions; only real column names go into the SQL.
bool isValueColumn(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^(Data|Memo)[1-9][0-9]{0,2}$"));
    return pattern.match(name).hasMatch();
}

// Every row of a query whose one parameter is the category code, each made by read.
template <typename Row, typename Read>
QList<Row> categoryRows(TDM& dm, const QString& typeCode, const QString& sql, Read read) {
    QList<Row> rows;
    Statement st = dm.db().prepare(sql);
    st.bind(1, typeCode);
    while (st.step())
        rows.append(read(st));
    return rows;
}

} // namespace

ProductionEngine::ProductionEngine(TDM& dm, QString dbPath, QString tempPath)
    : m_dm(dm), m_dbPath(std::move(dbPath)), m_tempPath(std::move(tempPath)) {}

QList<ProductionField> ProductionEngine::Fields(const QString& typeCode) {
    return categoryRows<ProductionField>(
        m_dm, typeCode,
        QStringLiteral("SELECT PropertyName, DataFieldA, PropertyType, FormatStr, ColWidth FROM TDataPara "
                       "WHERE MainTypeCode = ? ORDER BY SortIdx"),
        [](Statement& st) {
            ProductionField f;
            f.PropertyName = st.text(0);
            f.DataFieldA = st.text(1);
            f.PropertyType = FieldTypeOf(st.integer(2));
            f.FormatStr = st.text(3);
            f.ColWidth = int(st.integer(4));
            return f;
        });
}

QList<BaseDocument> ProductionEngine::BaseDocuments(const QString& typeCode) {
    return categoryRows<BaseDocument>(
        m_dm, typeCode,
        QStringLiteral("SELECT ID, DocType, DocTitle, DefaultSelect, PrintCopys FROM TDataModel "
                       "WHERE MainTypeCode = ? ORDER BY DocTitle"),
        [](Statement& st) {
            BaseDocument d;
            d.ID = st.integer(0);
            d.DocType = DocumentTypeOf(st.integer(1));
            d.DocTitle = st.text(2);
            d.DefaultSelect = int(st.integer(3));
            d.PrintCopys = qMax<int>(1, int(st.integer(4)));
            return d;
        });
}

QList<ProductionRecord> ProductionEngine::Records(const QString& typeCode, const QList<qint64>& ids,
                                                  const QList<ProductionField>& fields) {
    QStringList columns;
    for (const ProductionField& f : fields)
        columns.append(isValueColumn(f.DataFieldA) ? f.DataFieldA : QStringLiteral("NULL"));
    const QString select =
        QStringLiteral("SELECT ID%1%2 FROM TContractMain WHERE MainTypeCode = ? AND ID IN (")
            .arg(columns.isEmpty() ? QString() : QStringLiteral(", "), columns.join(QStringLiteral(", ")));
    QList<ProductionRecord> records;
    // In chunks, to stay below the statement's parameter limit.
    constexpr qsizetype kChunk = 500;
    for (qsizetype start = 0; start < ids.size(); start += kChunk) {
        const qsizetype n = qMin(kChunk, ids.size() - start);
        QStringList marks;
        for (qsizetype i = 0; i < n; ++i)
            marks.append(QStringLiteral("?"));
        Statement st =
            m_dm.db().prepare(select + marks.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY ID"));
        st.bind(1, typeCode);
        for (qsizetype i = 0; i < n; ++i)
            st.bind(int(i) + 2, ids.at(start + i));
        while (st.step()) {
            ProductionRecord r;
            r.ID = st.integer(0);
            for (qsizetype c = 0; c < columns.size(); ++c)
                r.Values.append(st.text(int(c) + 1));
            records.append(r);
        }
    }
    // Chunks each come in id order; keep the whole list in that order too.
    std::sort(records.begin(), records.end(),
              [](const ProductionRecord& a, const ProductionRecord& b) { return a.ID < b.ID; });
    return records;
}

QStringList ProductionEngine::BuildDataList(const QList<ProductionField>& fields, const QStringList& values) {
    QStringList list;
    for (qsizetype i = 0; i < fields.size(); ++i)
        list.append(MakePlaceholder(fields.at(i).PropertyName) + QStringLiteral("==") + values.value(i));
    return list;
}

QString ProductionEngine::BuildPrefix(const QList<ProductionField>& fields, const QStringList& values,
                                      const QString& titleField, const QString& titleField2) {
    QString prefix;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& h = fields.at(i).PropertyName;
        if (h == titleField)
            prefix += values.value(i);
        if (h == titleField2)
            prefix += values.value(i);
    }
    return prefix;
}

QString ProductionEngine::OutputFileName(const QString& prefix, const QString& title, const QString& ext) {
    return SafeFileName(prefix) + QLatin1Char('_') + SafeFileName(title) + QLatin1Char('.') + ext;
}

QString ProductionEngine::UniqueOutputName(const QString& name, const QSet<QString>& taken) {
    if (!taken.contains(name))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!taken.contains(candidate))
            return candidate;
    }
}

PlaceholderKinds ProductionEngine::KindsOf(const QList<ProductionField>& fields) {
    PlaceholderKinds kinds;
    for (const ProductionField& f : fields)
        kinds.emplace(MakePlaceholder(f.PropertyName), PlaceholderKind{f.PropertyType, f.FormatStr});
    return kinds;
}

QStringList ProductionEngine::FillValues(const QList<ProductionField>& fields,
                                         const QStringList& values) const {
    QStringList out = values;
    for (qsizetype i = 0; i < fields.size() && i < out.size(); ++i) {
        if (fields.at(i).PropertyType != kTypePicture || out.at(i).trimmed().isEmpty())
            continue;
        const QString file = PicturePath(m_dbPath, m_tempPath.isEmpty() ? m_dbPath : m_tempPath, out.at(i));
        // A picture the record names but the directory lacks must not vanish from the contract
        // unnoticed: its path is passed on, and the document that shows it fails naming it.
        out[i] = file.isEmpty() ? DataFiles::PictureFile(m_dbPath, QFileInfo(out.at(i)).fileName()) : file;
    }
    return out;
}

QString ProductionEngine::TemplatePath(const BaseDocument& doc) const {
    return DataFiles::ModelFile(m_dbPath, doc.ID, doc.Extension());
}

ReplacementList ProductionEngine::PairsFromDataList(const QStringList& DataList) {
    ReplacementList pairs;
    pairs.reserve(size_t(DataList.size()));
    for (const QString& line : DataList) {
        const qsizetype split = line.indexOf(QStringLiteral("=="));
        if (split < 0)
            continue;
        QString value = line.mid(split + 2);
        if (value.isEmpty())
            value = QStringLiteral(" ");
        pairs.emplace_back(line.left(split), value);
    }
    return pairs;
}

QString ProductionEngine::DealADocx(const QString& ModFile, const QString& TgtFile,
                                    const QStringList& DataList) {
    return m_filler.FillDocx(ModFile, TgtFile, PairsFromDataList(DataList));
}

QString ProductionEngine::DealAXlsx(const QString& ModFile, const QString& TgtFile,
                                    const QStringList& DataList) {
    return m_filler.FillXlsx(ModFile, TgtFile, PairsFromDataList(DataList));
}

QString ProductionEngine::FillTemplate(const QString& ModFile, const QString& TgtFile,
                                       const ReplacementList& pairs) {
    return m_filler.Fill(ModFile, TgtFile, pairs);
}

void ProductionEngine::ClearTemplateCache() {
    m_filler.Clear();
    m_pool.reset(); // the workers' fillers hold templates too
}

// Documents handed to worker threads. The calling thread queues them in record order and takes the results
// back in that order; it never runs more than a few records ahead, so memory stays flat however long the run.
// When it is that far ahead it fills queued documents itself: a run of N jobs has N - 1 workers and the
// calling thread, so that no more threads want the processors than there are. A document of a compiled
// template is written from its pieces; one of a template that cannot be compiled (a picture, a number cell)
// is filled by the document processors, each thread with a filler of its own, as a template's archive is read
// by one thread at a time.
class ProductionEngine::FillPool {
public:
    struct Task {
        ProducedDocument out;
        std::shared_ptr<const CompiledTemplate> compiled; // when null, the processors fill:
        QString source;                                   // the template file
        std::shared_ptr<const PlaceholderKinds> kinds;    // and the kinds of its fields
        std::shared_ptr<const ReplacementList> pairs;
        std::atomic<bool> done{false}; // read by the calling thread without the lock
        bool dropped = false;
    };

    // Writes the task's document: from its compiled template, or through the processors with
    // the filler given.
    static void Fill(Task& task, DocumentFiller& filler) {
        ProducedDocument& out = task.out;
        if (task.compiled)
            out.Error =
                DocumentFiller::FillCompiled(*task.compiled, out.Document.DocType, out.FilePath, *task.pairs);
        else if (out.Document.DocType == kDocTypeDocx)
            out.Error = filler.FillDocx(task.source, out.FilePath, *task.pairs, *task.kinds);
        else
            out.Error = filler.FillXlsx(task.source, out.FilePath, *task.pairs, *task.kinds);
        out.Ok = out.Error.isEmpty();
    }

    explicit FillPool(int threads) : m_count(threads) {
        for (int i = 0; i <= threads; ++i) {
            m_fillers.push_back(std::make_unique<DocumentFiller>());
            m_fillers.back()->SetCompiling(false); // what could be compiled comes compiled
        }
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i] { work(*m_fillers[size_t(i) + 1]); });
    }
    ~FillPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    // Threads are woken only when one sleeps: a wake-up costs a system call, and at thousands
    // of documents a second those add up.
    int threads() const { return m_count; }

    void submit(Task* task) {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(task);
            wake = m_idle > 0;
        }
        if (wake)
            m_wake.notify_one();
    }
    // Only the task waited for wakes the caller (or a drop): a wake-up per document would cost
    // a switch of threads per document.
    void wait(Task* task) {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_awaited = task;
        m_finished.wait(lock, [&] { return task->done.load(); });
        m_awaited = nullptr;
        --m_waiting;
    }
    // Fills the oldest queued task on the calling thread; false when none is queued.
    bool runQueued() {
        Task* task = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return false;
            task = m_queue.front();
            m_queue.pop_front();
        }
        runHere(task);
        return true;
    }
    // Until the task is done, fills queued ones, then sleeps until a worker has finished it.
    void finish(Task* task) {
        while (!task->done && runQueued()) {
        }
        if (!task->done)
            wait(task);
    }
    // Fills a task on the calling thread at once (a queued one, or one dropped and wanted after
    // all); only the calling thread waits for tasks, and it is this one.
    void runHere(Task* task) {
        task->dropped = false;
        Fill(*task, *m_fillers.front());
        task->done = true;
    }
    // Tasks not started yet are dropped; those under way finish.
    void dropQueued() {
        std::lock_guard lock(m_mutex);
        for (Task* t : m_queue) {
            t->dropped = true;
            t->done = true;
        }
        m_queue.clear();
        m_finished.notify_all();
    }

private:
    void work(DocumentFiller& filler) {
        while (true) {
            Task* task = nullptr;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
                --m_idle;
                if (m_queue.empty())
                    return;
                task = m_queue.front();
                m_queue.pop_front();
            }
            Fill(*task, filler);
            bool wake = false;
            {
                std::lock_guard lock(m_mutex);
                task->done = true;
                wake = m_waiting > 0 && task == m_awaited;
            }
            if (wake)
                m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<Task*> m_queue;
    bool m_stop = false;
    int m_idle = 0;    // workers asleep for want of tasks
    int m_waiting = 0; // callers asleep until a task is done
    Task* m_awaited = nullptr;
    // The calling thread's filler first, then one per worker; made before the workers start.
    std::vector<std::unique_ptr<DocumentFiller>> m_fillers;
    std::vector<std::thread> m_threads;
    int m_count = 0;
};

// The workers stay between runs: a production from the window is often a few records.
ProductionEngine::~ProductionEngine() = default;

QList<ProducedDocument> ProductionEngine::Run(const ProductionRequest& request,
                                              const ProductionProgress& progress) {
    const QString outputDir = DataFiles::DirWithSlash(request.OutputDir);
    const QList<ProductionField> fields = Fields(request.TypeCode);
    const int jobs = request.Jobs > 0 ? request.Jobs : std::max(1, QThread::idealThreadCount());

    // Records are read and produced a chunk at a time, so memory does not grow with the run.
    QList<qint64> ids = request.RecordIds;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Chunks start small and double, so that the workers start while the rest is read.
    constexpr qsizetype kChunk = 64, kFirstChunk = 4;
    const auto chunkAfter = [&](qsizetype start) { return std::clamp(start, kFirstChunk, kChunk); };
    // Counted when the first progress is told, by then the workers have documents to fill.
    int total = -1;
    const auto countRecords = [&] {
        total = 0;
        for (qsizetype start = 0; start < ids.size(); start += kChunk)
            total += int(Records(request.TypeCode, ids.mid(start, kChunk), {}).size());
    };

    // The search texts are the same for every record: templates are compiled for them once.
    QStringList names;
    for (const ProductionField& f : fields)
        names.append(f.PropertyName);
    const ReplacementList searches = PlaceholderValues(names, QStringList());
    const auto kinds = std::make_shared<const PlaceholderKinds>(KindsOf(fields));

    // Kept while runs use the same number of jobs; a run of one job fills on this thread alone.
    if (m_pool && jobs > 1 && m_pool->threads() != jobs - 1)
        m_pool.reset();
    FillPool* pool = m_pool.get();
    using Task = FillPool::Task;
    struct Pending {
        std::vector<std::unique_ptr<Task>> tasks; // one per document, in document order
    };
    std::deque<Pending> pending; // records queued, oldest first
    const size_t maxAhead = size_t(jobs) * 16;

    QList<ProducedDocument> produced;
    QSet<QString> written; // names written in this run: a later output never replaces them
    int done = 0;
    const auto allDone = [](const Pending& p) {
        return std::all_of(p.tasks.begin(), p.tasks.end(), [](const auto& t) { return t->done.load(); });
    };
    const auto finishOldest = [&] {
        Pending& p = pending.front();
        for (const auto& task : p.tasks) {
            if (!task->done) // then it went to the pool
                pool->finish(task.get());
        }
        bool dropped = false;
        for (const auto& task : p.tasks) {
            if (task->dropped) {
                dropped = true;
                continue;
            }
            produced.append(task->out);
            if (request.Finished)
                request.Finished(task->out);
        }
        pending.pop_front();
        if (!dropped && progress) {
            if (total < 0)
                countRecords();
            progress(++done, total);
        }
    };

    bool cancelled = false;
    for (qsizetype start = 0; start < ids.size() && !cancelled; start += chunkAfter(start)) {
        const QList<ProductionRecord> records =
            Records(request.TypeCode, ids.mid(start, chunkAfter(start)), fields);
        // Checked once per chunk, so that a template changed meanwhile is read again.
        // A template that cannot be compiled but opens (a picture or a number cell takes effect)
        // is filled by the processors on the pool; one that does not open fails each document
        // here at once, and its output names stay free for documents that are written.
        std::vector<std::shared_ptr<const CompiledTemplate>> compiled;
        std::vector<bool> pooled;
        for (const BaseDocument& doc : request.Documents) {
            compiled.push_back(m_filler.Prepare(TemplatePath(doc), doc.DocType, searches, *kinds));
            pooled.push_back(jobs > 1 && (compiled.back() || m_filler.Opens(TemplatePath(doc))));
        }
        for (const ProductionRecord& record : records) {
            if (request.Cancelled && request.Cancelled()) {
                cancelled = true;
                break;
            }
            // The search texts are made once; a record only brings its values (an empty one
            // as " ", as in a data list).
            auto pairs = std::make_shared<ReplacementList>(searches);
            const QStringList values = FillValues(fields, record.Values);
            for (size_t i = 0; i < pairs->size() && qsizetype(i) < values.size(); ++i) {
                if (!values.at(qsizetype(i)).isEmpty())
                    (*pairs)[i].second = values.at(qsizetype(i));
            }
            const QString prefix =
                BuildPrefix(fields, record.Values, request.TitleField, request.TitleField2);
            Pending entry;
            for (qsizetype d = 0; d < request.Documents.size(); ++d) {
                const BaseDocument& doc = request.Documents.at(d);
                auto task = std::make_unique<Task>();
                ProducedDocument& out = task->out;
                out.RecordId = record.ID;
                out.Document = doc;
                out.FileName =
                    UniqueOutputName(OutputFileName(prefix, doc.DocTitle, doc.Extension()), written);
                out.FilePath = outputDir + out.FileName;
                task->compiled = compiled[size_t(d)];
                task->source = TemplatePath(doc);
                task->kinds = kinds;
                task->pairs = pairs;
                if (pooled[size_t(d)]) {
                    // The name is taken when the document is handed over.
                    written.insert(out.FileName);
                    if (!pool) {
                        m_pool = std::make_unique<FillPool>(jobs - 1);
                        pool = m_pool.get();
                    }
                    pool->submit(task.get());
                } else {
                    FillPool::Fill(*task, m_filler);
                    if (out.Ok)
                        written.insert(out.FileName);
                    task->done = true;
                }
                entry.tasks.push_back(std::move(task));
            }
            pending.push_back(std::move(entry));
            // When too far ahead, fill queued documents until a record half-way back is done
            // (sleeping only when the workers have the rest), so that this thread turns back
            // to reading once for several documents; then hand back what is finished.
            if (pending.size() > maxAhead && pool) {
                for (const auto& task : pending[pending.size() - 1 - maxAhead / 2].tasks)
                    pool->finish(task.get());
            }
            while (!pending.empty() && (pending.size() > 2 * maxAhead || allDone(pending.front())))
                finishOldest();
        }
    }
    if (cancelled && pool) {
        pool->dropQueued();
        // A stop falls between records: a record with a document under way or written gets its
        // other documents too, so that every record is either produced whole or not at all.
        for (Pending& p : pending) {
            if (std::all_of(p.tasks.begin(), p.tasks.end(), [](const auto& t) { return t->dropped; }))
                continue;
            for (const auto& task : p.tasks) {
                if (task->dropped)
                    pool->runHere(task.get());
            }
        }
    }
    while (!pending.empty())
        finishOldest();
    return produced;
}
