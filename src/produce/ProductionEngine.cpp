#include "produce/ProductionEngine.h"

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "convert/ChnMoney.h"
#include "convert/TextHelpers.h"
#include "ooxml/DocumentError.h"
#include "produce/CompiledTemplate.h"
#include "produce/FillPool.h"
#include "produce/FormattedPlaceholders.h"
#include "records/PictureFiles.h"
#include "storage/DetailTables.h"
#include "storage/StoredRows.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

namespace tess::produce {

namespace {

// Value columns are named by the field definitions; only real column names go into the SQL.
bool isValueColumn(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^(Data|Memo)[1-9][0-9]{0,2}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

ProductionEngine::ProductionEngine(TDM& dm, QString dbPath, QString tempPath)
    : m_dm(dm), m_dbPath(std::move(dbPath)), m_tempPath(std::move(tempPath)) {}

QList<FieldDefinition> ProductionEngine::Fields(const QString& typeCode) {
    return ReadFields(m_dm, typeCode);
}

QList<BaseDocument> ProductionEngine::BaseDocuments(const QString& typeCode) {
    return ReadBaseDocuments(m_dm, typeCode);
}

QList<ProductionRecord> ProductionEngine::Records(const QString& typeCode, const QList<qint64>& ids,
                                                  const QList<FieldDefinition>& fields) {
    QStringList columns;
    for (const FieldDefinition& f : fields)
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

QStringList ProductionEngine::BuildDataList(const QList<FieldDefinition>& fields, const QStringList& values) {
    QStringList list;
    for (qsizetype i = 0; i < fields.size(); ++i)
        list.append(MakePlaceholder(fields.at(i).PropertyName) + QStringLiteral("==") + values.value(i));
    return list;
}

QString ProductionEngine::BuildPrefix(const QList<FieldDefinition>& fields, const QStringList& values,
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

PlaceholderKinds ProductionEngine::KindsOf(const QList<FieldDefinition>& fields) {
    PlaceholderKinds kinds;
    for (const FieldDefinition& f : fields)
        kinds.emplace(MakePlaceholder(f.PropertyName), PlaceholderKind{f.PropertyType, f.FormatStr});
    return kinds;
}

QStringList ProductionEngine::FillValues(const QList<FieldDefinition>& fields,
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
    m_slotFillers.clear();
}

namespace {

// Writes a document: from its compiled template, or (when there is none) through the processors
// with the filler given.
void fillDocument(ProducedDocument& out, const CompiledTemplate* compiled, const QString& source,
                  const PlaceholderKinds& kinds, const ReplacementList& pairs, const DetailFills& details,
                  DocumentFiller& filler) {
    if (compiled)
        out.Error =
            DocumentFiller::FillCompiled(*compiled, out.Document.DocType, out.FilePath, pairs, details);
    else if (out.Document.DocType == kDocTypeDocx)
        out.Error = filler.FillDocx(source, out.FilePath, pairs, kinds, details);
    else
        out.Error = filler.FillXlsx(source, out.FilePath, pairs, kinds, details);
    out.Ok = out.Error.isEmpty();
}

// How a column's values fill a workbook cell: numbers and dates typed, with the column's format.
PlaceholderKind columnKind(const DetailColumn& column) {
    switch (column.type) {
    case DetailColumnType::Number:
        return PlaceholderKind{kTypeNumber, column.format};
    case DetailColumnType::Date:
        return PlaceholderKind{kTypeDate, column.format};
    case DetailColumnType::Text:
        break;
    }
    return PlaceholderKind();
}

QList<qint64> sortedIds(QList<qint64> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

// What every record of a run shares: its fields, the search texts and kinds its templates are
// prepared for, and for the current chunk of records each base document's compiled template
// and whether its documents go to the pool.
struct ProductionEngine::RunPlan {
    const ProductionRequest& request;
    QList<FieldDefinition> fields;
    QString outputDir;
    ReplacementList searches;
    std::shared_ptr<const PlaceholderKinds> kinds;
    // The category's detail tables, with each column's kind; every record brings its lines.
    QList<DetailTable> tables;
    std::vector<std::vector<PlaceholderKind>> columnKinds;
    bool onPool = false;
    std::vector<std::shared_ptr<const CompiledTemplate>> compiled;
    std::vector<bool> pooled;
    // Whether the template names a column of the category's tables or has sections: only then
    // are the lines read and the template prepared per record; the others are filled as in a
    // category without tables.
    std::vector<bool> usesLines;
    bool anyUsesLines = false;
    // Placeholders that ask for a field's value in another form ("[<金额:大写>]"), over every
    // chosen template: their search texts follow the fields' in searches. formattedIn: the
    // names each template holds.
    std::vector<FormattedPlaceholder> formatted;
    std::vector<QSet<QString>> formattedIn;
    // Each template's names that may give a detail column in a form ("[<货物.金额:大写>]"), and
    // the field names (a field so named keeps its name), for the notes of values a form did not fit.
    std::vector<QStringList> qualifiedNames;
    QSet<QString> fieldNames;
    QStringList fieldFormats;
    QString moneyUnit;
};

// The workers stay between runs: a production from the window is often a few records.
ProductionEngine::~ProductionEngine() = default;

FillPool* ProductionEngine::poolFor(int jobs) {
    if (jobs <= 1)
        return nullptr;
    if (m_pool && m_pool->workers() != jobs - 1)
        m_pool.reset();
    if (!m_pool) {
        // One filler for the calling thread, then one per worker: a template's archive is read by
        // one thread at a time. What could be compiled comes compiled.
        m_slotFillers.clear();
        for (int i = 0; i < jobs; ++i) {
            m_slotFillers.push_back(std::make_unique<DocumentFiller>());
            m_slotFillers.back()->SetCompiling(false);
        }
        m_pool = std::make_unique<FillPool>(jobs - 1);
    }
    return m_pool.get();
}

void ProductionEngine::prepareDocuments(RunPlan& plan) {
    // Checked once per chunk, so that a template changed meanwhile is read again. A template
    // that cannot be compiled but opens (a picture or a number cell takes effect) is filled by
    // the processors on the pool; one that does not open fails each document here at once, and
    // its output names stay free for documents that are written.
    plan.compiled.clear();
    plan.pooled.clear();
    plan.usesLines.clear();
    for (const BaseDocument& doc : plan.request.Documents) {
        const QString source = TemplatePath(doc);
        plan.compiled.push_back(m_filler.Prepare(source, doc.DocType, plan.searches, *plan.kinds));
        plan.pooled.push_back(plan.onPool && (plan.compiled.back() || m_filler.Opens(source)));
        bool uses = false;
        if (m_filler.Opens(source)) {
            try {
                // What stays of a template with sections depends on each record: it is prepared
                // per record, as one whose rows repeat.
                uses = m_filler.HasSections(source);
                for (const QString& name : m_filler.QualifiedNames(source)) {
                    for (const DetailTable& table : plan.tables)
                        uses = uses || name.startsWith(table.name + QLatin1Char('.'));
                }
            } catch (const DocumentError&) {
                // filling it says why
            }
        }
        plan.usesLines.push_back(uses);
    }
    plan.anyUsesLines = std::find(plan.usesLines.begin(), plan.usesLines.end(), true) != plan.usesLines.end();
}

void ProductionEngine::queueRecord(OrderedRun<ProducedDocument>& run, const RunPlan& plan,
                                   const ProductionRecord& record, QSet<QString>& written) {
    // The search texts are made once; a record only brings its values (an empty one as " ", as
    // in a data list).
    auto pairs = std::make_shared<ReplacementList>(plan.searches);
    const QStringList values = FillValues(plan.fields, record.Values);
    for (size_t i = 0; i < size_t(plan.fields.size()) && qsizetype(i) < values.size(); ++i) {
        if (!values.at(qsizetype(i)).isEmpty())
            (*pairs)[i].second = values.at(qsizetype(i));
    }
    QStringList misfits;
    if (!plan.formatted.empty()) {
        ReplacementList shown;
        misfits =
            AppendFormattedPairs(plan.formatted, record.Values, plan.fieldFormats, plan.moneyUnit, shown);
        for (size_t i = 0; i < shown.size(); ++i)
            (*pairs)[size_t(plan.fields.size()) + i].second = shown[i].second;
    }
    const QString prefix =
        BuildPrefix(plan.fields, record.Values, plan.request.TitleField, plan.request.TitleField2);
    // Every table of the category, a table without lines too: its rows then go.
    std::shared_ptr<const DetailFills> details;
    if (plan.anyUsesLines) {
        const RecordDetails stored = DetailStore(m_dm.db()).ReadLines(record.ID, plan.tables);
        auto fills = std::make_shared<DetailFills>();
        for (qsizetype t = 0; t < plan.tables.size(); ++t) {
            const DetailTable& table = plan.tables.at(t);
            DetailFill fill;
            fill.table = table.name;
            for (const DetailColumn& column : table.columns)
                fill.columns.append(column.name);
            fill.kinds = plan.columnKinds[size_t(t)];
            fill.lines = stored.value(table.id);
            fill.moneyUnit = plan.moneyUnit;
            fills->push_back(std::move(fill));
        }
        details = std::move(fills);
    }
    static const DetailFills kNoLines;
    run.beginGroup();
    for (qsizetype d = 0; d < plan.request.Documents.size(); ++d) {
        ProducedDocument out;
        out.RecordId = record.ID;
        out.Document = plan.request.Documents.at(d);
        out.FileName = UniqueOutputName(
            OutputFileName(prefix, out.Document.DocTitle, out.Document.Extension()), written);
        out.FilePath = plan.outputDir + out.FileName;
        for (const QString& name : misfits) {
            if (plan.formattedIn[size_t(d)].contains(name)) {
                const FormattedPlaceholder& p = *std::find_if(plan.formatted.begin(), plan.formatted.end(),
                                                              [&](const auto& f) { return f.name == name; });
                out.Notes << FormatMisfitText(name, record.Values.value(p.field));
            }
        }
        std::shared_ptr<const CompiledTemplate> compiled = plan.compiled[size_t(d)];
        // With lines, the template compiled with its rows repeated for this record's lines
        // (kept for the next records with as many).
        const std::shared_ptr<const DetailFills> lines = plan.usesLines[size_t(d)] ? details : nullptr;
        if (lines)
            out.Notes << LineFormMisfits(plan.qualifiedNames[size_t(d)], *lines, plan.fieldNames);
        if (lines)
            compiled = m_filler.Prepare(TemplatePath(out.Document), out.Document.DocType, *pairs, *plan.kinds,
                                        *lines);
        if (plan.pooled[size_t(d)]) {
            // The name is taken when the document is handed over. The job owns what it fills
            // from; the fillers are the engine's and outlive the pool.
            written.insert(out.FileName);
            run.addJob([out, compiled, source = TemplatePath(out.Document), kinds = plan.kinds, pairs, lines,
                        fillers = &m_slotFillers](int slot) mutable {
                fillDocument(out, compiled.get(), source, *kinds, *pairs, lines ? *lines : kNoLines,
                             *fillers->at(size_t(slot)));
                return out;
            });
        } else {
            fillDocument(out, compiled.get(), TemplatePath(out.Document), *plan.kinds, *pairs,
                         lines ? *lines : kNoLines, m_filler);
            if (out.Ok)
                written.insert(out.FileName);
            run.addResult(std::move(out));
        }
    }
}

int ProductionEngine::countRecords(const QString& typeCode, const QList<qint64>& ids) {
    int total = 0;
    for (qsizetype start = 0; start < ids.size(); start += kRecordChunk)
        total += int(Records(typeCode, ids.mid(start, kRecordChunk), {}).size());
    return total;
}

QList<ProducedDocument> ProductionEngine::Run(const ProductionRequest& request,
                                              const ProductionProgress& progress) {
    RunPlan plan{request};
    plan.fields = Fields(request.TypeCode);
    plan.outputDir = DataFiles::DirWithSlash(request.OutputDir);
    // The search texts are the same for every record: templates are compiled for them once.
    QStringList names;
    for (const FieldDefinition& f : plan.fields)
        names.append(f.PropertyName);
    plan.searches = PlaceholderValues(names, QStringList());
    for (const FieldDefinition& f : plan.fields)
        plan.fieldFormats.append(f.FormatStr);
    plan.moneyUnit = CurrentMoneyUnit();
    QStringList formattedNames;
    plan.fieldNames = QSet<QString>(names.cbegin(), names.cend());
    for (const BaseDocument& doc : request.Documents) {
        QSet<QString> in;
        plan.qualifiedNames.emplace_back();
        if (m_filler.Opens(TemplatePath(doc))) {
            try {
                plan.qualifiedNames.back() = m_filler.QualifiedNames(TemplatePath(doc));
                for (const FormattedPlaceholder& p :
                     FormattedPlaceholdersIn(plan.qualifiedNames.back(), names)) {
                    in.insert(p.name);
                    if (!formattedNames.contains(p.name)) {
                        formattedNames << p.name;
                        plan.formatted.push_back(p);
                        plan.searches.emplace_back(MakePlaceholder(p.name), QStringLiteral(" "));
                    }
                }
            } catch (const DocumentError&) {
                // filling it says why
            }
        }
        plan.formattedIn.push_back(std::move(in));
    }
    plan.kinds = std::make_shared<const PlaceholderKinds>(KindsOf(plan.fields));
    plan.tables = DetailStore(m_dm.db()).Tables(request.TypeCode);
    for (const DetailTable& table : plan.tables) {
        std::vector<PlaceholderKind> kinds;
        for (const DetailColumn& column : table.columns)
            kinds.push_back(columnKind(column));
        plan.columnKinds.push_back(std::move(kinds));
    }
    const int jobs = request.Jobs > 0 ? request.Jobs : std::max(1, QThread::idealThreadCount());
    plan.onPool = jobs > 1;
    // A run of N jobs fills on N - 1 workers and this thread, never more than a few records
    // ahead of what it has handed back.
    OrderedRun<ProducedDocument> run(poolFor(jobs), size_t(jobs) * 16);

    QList<ProducedDocument> produced;
    const auto tell = [&](std::vector<ProducedDocument>&& documents) {
        for (ProducedDocument& d : documents) {
            produced.append(std::move(d));
            if (request.Finished)
                request.Finished(produced.back());
        }
    };
    // Records are counted when the first progress is told: by then the workers have documents
    // to fill.
    const QList<qint64> ids = sortedIds(request.RecordIds);
    int done = 0, total = -1;
    const auto handBack = [&](std::vector<ProducedDocument>&& documents) {
        tell(std::move(documents));
        if (!progress)
            return;
        if (total < 0)
            total = countRecords(request.TypeCode, ids);
        progress(++done, total);
    };

    try {
        // Records are read and produced a chunk at a time, so memory does not grow with the
        // run; chunks start small and double, so that the workers start while the rest is read.
        QSet<QString> written; // names taken in this run: a later output never replaces them
        bool cancelled = false;
        for (qsizetype start = 0; start < ids.size() && !cancelled;) {
            const qsizetype chunk = std::clamp(start, kFirstRecordChunk, kRecordChunk);
            const QList<ProductionRecord> records =
                Records(request.TypeCode, ids.mid(start, chunk), plan.fields);
            start += chunk;
            prepareDocuments(plan);
            for (const ProductionRecord& record : records) {
                if (request.Cancelled && request.Cancelled()) {
                    cancelled = true;
                    break;
                }
                queueRecord(run, plan, record, written);
                run.collect(handBack);
            }
        }
        if (cancelled)
            run.stop();
        run.finishAll(handBack);
    } catch (...) {
        // A failure (the store, a callback, a worker) ends the run: nothing of it goes on after
        // this, and the documents written before it are still told, so that none goes unlisted.
        try {
            run.drain(tell);
        } catch (...) {
        }
        throw;
    }
    return produced;
}

ProducedDocument ProductionEngine::FillOne(const QString& typeCode, qint64 recordId, const BaseDocument& doc,
                                           const QString& target) {
    ProducedDocument out;
    out.RecordId = recordId;
    out.Document = doc;
    out.FilePath = target;
    out.FileName = QFileInfo(target).fileName();
    // The run names its output after the record and the title: it writes into a directory of its
    // own, and the document is then put where it was asked for.
    QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/.fill-XXXXXX"));
    if (!work.isValid()) {
        out.Error = QStringLiteral(u"无法创建临时目录: ") + work.errorString();
        return out;
    }
    ProductionRequest request;
    request.TypeCode = typeCode;
    request.RecordIds = {recordId};
    request.Documents = {doc};
    request.OutputDir = work.path();
    request.Jobs = 1;
    const QList<ProducedDocument> produced = Run(request);
    if (produced.isEmpty()) {
        out.Error = QStringLiteral(u"该类别中没有这条记录。");
        return out;
    }
    const ProducedDocument& made = produced.first();
    out.Notes = made.Notes;
    if (!made.Ok) {
        out.Error = made.Error;
        return out;
    }
    QFile file(made.FilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        out.Error = QStringLiteral(u"无法读取文件: ") + made.FilePath;
        return out;
    }
    QString error;
    if (!WriteOutputAtomically(target, file.readAll(), &error)) {
        out.Error = error;
        return out;
    }
    out.Ok = true;
    return out;
}

} // namespace tess::produce
