// Production benchmark: fills a Word-like contract, the same contract written cleanly and a
// workbook for N records through the production engine, on one thread and on all threads, and
// compares the one-thread figure with the zlib floor: the same documents written without any
// filling (template read once, untouched entries copied as stored, the parts filling rewrites
// deflated again at level 6, file written).
//
//   bench_produce [--records N] [--keep DIR] [--reference]
//                 [--kind docx-wordlike|docx-clean|xlsx|docx-detail20|xlsx-detail20]
//                 [--audit-records N]
//   bench_produce --pdf [--records N]   (default 200 records of the clean contract, also as PDF)
//
// docx-detail20 is the word-like contract with a goods table whose line row is repeated for the
// 20 stored lines of every record (its floor re-zips the template with the one row);
// xlsx-detail20 the workbook with such a table (quantity and price number cells, the amount a
// formula, a total summing it), so that its line rows fill typed cells.
// --reference fills through the processors only, as before templates were compiled.
// Before the runs it times the check a production window makes before "开始生成" on
// --audit-records contracts (default 10 000) with capital amounts, Chinese dates, an English
// amount, a sum, values from an identity number and a checked credit code, one in a hundred of
// them edited behind the program's back: "audit records=… audit_s=… audit_records_per_s=…".
#include "TemplateGenerator.h"

#include "convert/IdCard.h"
#include "convert/RegistryChecks.h"
#include "records/RecordAudit.h"

#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "produce/PdfConverter.h"
#include "produce/ProductionEngine.h"
#include "storage/Database.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

using namespace tess::all;

namespace {

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

bool isFilledPart(const std::string& name) {
    return name == "word/document.xml" || name == "xl/sharedStrings.xml" ||
           (name.rfind("word/header", 0) == 0 || name.rfind("word/footer", 0) == 0 ||
            name.rfind("xl/worksheets/sheet", 0) == 0);
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The floor: per record, the package written again with nothing filled.
class ZlibFloor {
public:
    explicit ZlibFloor(const QByteArray& templ) : m_bytes(templ) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!m_zip)
            qFatal("cannot read the template");
        const zip_int64_t n = zip_get_num_entries(m_zip, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            const std::string name = zip_get_name(m_zip, zip_uint64_t(i), 0);
            QByteArray data;
            if (isFilledPart(name)) {
                zip_stat_t st;
                zip_stat_index(m_zip, zip_uint64_t(i), 0, &st);
                data.resize(qsizetype(st.size));
                zip_file_t* f = zip_fopen_index(m_zip, zip_uint64_t(i), 0);
                zip_fread(f, data.data(), st.size);
                zip_fclose(f);
            }
            m_entries.push_back({name, data, isFilledPart(name)});
        }
    }
    ~ZlibFloor() { zip_discard(m_zip); }

    void write(const QString& target) const {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
        zip_t* out = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
        zip_source_keep(buffer);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            zip_source_t* src =
                e.deflate ? zip_source_buffer(out, e.data.constData(), zip_uint64_t(e.data.size()), 0)
                          : zip_source_zip(out, m_zip, zip_uint64_t(i), ZIP_FL_COMPRESSED, 0, -1);
            const zip_int64_t index = zip_file_add(out, e.name.c_str(), src, ZIP_FL_ENC_GUESS);
            if (e.deflate)
                zip_set_file_compression(out, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
        }
        if (zip_close(out) != 0)
            qFatal("cannot write the floor package");
        zip_stat_t st;
        zip_stat_init(&st);
        zip_source_stat(buffer, &st);
        zip_source_open(buffer);
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        zip_source_read(buffer, bytes.data(), st.size);
        zip_source_close(buffer);
        zip_source_free(buffer);
        WriteOutputFile(target, bytes);
    }

private:
    struct Entry {
        std::string name;
        QByteArray data; // uncompressed, for the parts deflated again
        bool deflate = false;
    };
    QByteArray m_bytes;
    zip_t* m_zip = nullptr;
    std::vector<Entry> m_entries;
};

// The outputs of a measured run removed, and the file system's pending work on them done before
// the next run is timed, so that no run pays for the one before.
void removeFiles(const QString& dir) {
    for (const QString& f : QDir(dir).entryList(QDir::Files))
        QFile::remove(dir + QLatin1Char('/') + f);
    ::sync();
}

// A run with PDF output: filling, then the run's conversion, against LibreOffice converting the
// same files in one process of its own (fresh profile alike). Target: filling plus conversion
// costs no more than filling plus LibreOffice's own conversion.
void pdfRun(ProductionEngine& engine, const ProductionRequest& request) {
    QElapsedTimer wall;
    wall.start();
    const QList<ProducedDocument> produced = engine.Run(request);
    const double fill = double(wall.nsecsElapsed()) / 1e9;
    QStringList files;
    for (const ProducedDocument& p : produced)
        if (p.Ok)
            files << p.FilePath;

    wall.restart();
    const PdfConversion conversion = ConvertToPdf(files);
    const double convert = double(wall.nsecsElapsed()) / 1e9;
    if (!conversion.started)
        qFatal("%s", qPrintable(conversion.error));

    QTemporaryDir own;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QStringList args{QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(own.filePath(QStringLiteral("profile"))).toString(),
                     QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"),
                     QStringLiteral("pdf"),
                     QStringLiteral("--outdir"),
                     own.filePath(QStringLiteral("out"))};
    args << files;
    wall.restart();
    QProcess lo;
    lo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lo.start(program, args);
    lo.waitForFinished(-1);
    lo.readAll();
    const double loOwn = double(wall.nsecsElapsed()) / 1e9;
    const int loPdfs =
        int(QDir(own.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.pdf")}).size());

    std::fprintf(stderr, "pdf: %d documents, %d not converted; LibreOffice alone made %d PDFs\n",
                 int(files.size()), conversion.failedCount(), loPdfs);
    std::printf("pdf records=%d docs_per_s=%.2f fill_s=%.2f convert_s=%.2f fill_plus_libreoffice_own_s=%.2f "
                "target_met=%s\n",
                int(request.RecordIds.size()), double(files.size()) / (fill + convert), fill, convert,
                fill + loOwn, fill + convert <= (fill + loOwn) * 1.05 ? "yes" : "no");
    std::fflush(stdout);
}

// Times RecordAudit::Run on n contracts of their own category; the computed values are stored
// by the audit's own recompute first, then one record in a hundred gets a wrong capital amount.
void auditBench(TDM& dm, const QString& dbPath, int n) {
    const QString cat = QStringLiteral("0009");
    const QStringList names = BenchFieldNames();
    struct Computed {
        QString name;
        QString formula;
        QString format;
    };
    QList<Computed> computed;
    for (const QString& party :
         {QStringLiteral(u"甲方"), QStringLiteral(u"乙方"), QStringLiteral(u"丙方"),
          QStringLiteral(u"担保人"), QStringLiteral(u"借款"), QStringLiteral(u"合同")}) {
        computed.append(
            {party + QStringLiteral(u"金额大写"), QStringLiteral(u"[MONEY_STOB_Z][%1金额]").arg(party), {}});
        computed.append(
            {party + QStringLiteral(u"日期大写"), QStringLiteral(u"[DATE_STOB][%1日期]").arg(party), {}});
    }
    computed.append({QStringLiteral(u"借款金额英文"), QStringLiteral(u"[MONEY_STOBEN][借款金额]"), {}});
    computed.append({QStringLiteral(u"合计金额"), QStringLiteral(u"[甲方金额]+[乙方金额]"),
                     QStringLiteral("99999999999.99")});
    computed.append({QStringLiteral(u"出生日期"), QStringLiteral(u"[BIRTHDAYFROMID][担保人身份证号]"),
                     QStringLiteral("yyyy-MM-dd")});
    computed.append({QStringLiteral(u"性别"), QStringLiteral(u"[SEXFROMID][担保人身份证号]"), {}});
    {
        Transaction tx(dm.db());
        QStringList columns, marks;
        int data = 0, memos = 0, sort = 0;
        auto addField = [&](const QString& name, int type, const QString& formula, const QString& format,
                            int check) {
            const QString column = type == kTypeLongText ? QStringLiteral("Memo%1").arg(++memos)
                                                         : QStringLiteral("Data%1").arg(++data);
            dm.db().exec(
                QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                               "DataFieldA, CalcStr, FormatStr, CheckKind) VALUES (?,?,?,?,?,?,?,?)"),
                {cat, ++sort, name, type, column, formula, format, check});
            return column;
        };
        for (const QString& name : names) {
            columns << addField(name, name.endsWith(QStringLiteral(u"条款")) ? kTypeLongText : kTypeText, {},
                                {}, 0);
            marks << QStringLiteral("?");
        }
        columns << addField(QStringLiteral(u"担保人身份证号"), kTypeText, {}, {}, kCheckIdCard);
        columns << addField(QStringLiteral(u"甲方信用代码"), kTypeText, {}, {}, kCheckCreditCode);
        marks << QStringLiteral("?") << QStringLiteral("?");
        for (const Computed& c : computed)
            addField(c.name, kTypeText, c.formula, c.format, 0);
        Statement insert =
            dm.db().prepare(QStringLiteral("INSERT INTO TContractMain (MainTypeCode, %1) VALUES (?, %2)")
                                .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (int r = 0; r < n; ++r) {
            QStringList values = BenchRecordValues(r);
            // Born on the 15th of a month of 1980, a sequence number, the check character.
            const QString id =
                QStringLiteral("1101051980%1%2")
                    .arg(r % 12 + 1, 2, 10, QLatin1Char('0'))
                    .arg(QStringLiteral("15") + QStringLiteral("%1").arg(r % 1000, 3, 10, QLatin1Char('0')));
            values << id + IDCheckChar(id) << QStringLiteral("91440300MA5F00001A");
            insert.reset();
            insert.bind(1, cat);
            for (qsizetype i = 0; i < values.size(); ++i)
                insert.bind(int(i + 2), values[i]);
            insert.exec();
        }
        tx.commit();
    }
    QList<qint64> ids;
    {
        Statement st =
            dm.db().prepare(QStringLiteral("SELECT ID FROM TContractMain WHERE MainTypeCode=? ORDER BY ID"));
        st.bind(1, cat);
        while (st.step())
            ids.append(st.integer(0));
    }
    RecordAudit audit(dm, dbPath);
    const AuditResult first = audit.Run(cat, ids);
    audit.SaveRecomputed(cat, first);
    const QString column = dm.db().scalar(
        QStringLiteral("SELECT DataFieldA FROM TDataPara WHERE MainTypeCode=? AND PropertyName=?"),
        {cat, QStringLiteral(u"借款金额大写")});
    dm.db().exec(
        QStringLiteral(u"UPDATE TContractMain SET %1='壹万元整' WHERE MainTypeCode=? AND ID % 100 = 0")
            .arg(column),
        {cat});
    // CPU time, like the one-thread runs below: on a shared machine the wall time says more about
    // the neighbours than about the audit.
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuSeconds();
    const AuditResult result = audit.Run(cat, ids);
    const double seconds = cpuSeconds() - cpuStart;
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    std::fprintf(stderr,
                 "audit: %d fields, %d records, %d differences, %d check failures, %d formula errors, "
                 "%.3f s wall\n",
                 int(names.size() + 2 + computed.size()), result.records, result.differences(),
                 result.checkFailures(), int(result.formulaErrors.size()), wall);
    std::printf("audit records=%d audit_s=%.3f audit_records_per_s=%.0f\n", result.records, seconds,
                result.records / std::max(seconds, 1e-9));
    std::fflush(stdout);
}

// The goods table of docx-detail20 and xlsx-detail20 with 20 lines for every record.
void addGoodsLines(TDM& dm, const QString& cat, const QList<qint64>& ids) {
    Transaction tx(dm.db());
    DetailStore store(dm.db());
    const qint64 tableId = store.AddTable(cat, QStringLiteral(u"货物"));
    const QStringList columns = BenchGoodsColumns();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        DetailColumn column;
        column.name = columns.at(c);
        column.type = c < 2 ? DetailColumnType::Text : DetailColumnType::Number;
        column.format = c == 2 ? QStringLiteral("0") : c > 2 ? QStringLiteral("0.00") : QString();
        store.AddColumn(tableId, column);
    }
    const DetailTable table = store.Tables(cat).first();
    for (qsizetype r = 0; r < ids.size(); ++r) {
        QList<DetailLine> lines;
        for (int line = 0; line < 20; ++line)
            lines.append(BenchGoodsLine(int(r), line));
        store.WriteLines(ids.at(r), table, lines);
    }
    tx.commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int records = 1000;
    int auditRecords = 10000;
    QString keep, only;
    const QStringList args = app.arguments();
    const bool pdf = args.contains(QStringLiteral("--pdf"));
    if (pdf)
        records = 200;
    const bool reference = args.contains(QStringLiteral("--reference"));
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--records"))
            records = args[i + 1].toInt();
        if (args[i] == QStringLiteral("--keep"))
            keep = args[i + 1];
        if (args[i] == QStringLiteral("--kind"))
            only = args[i + 1];
        if (args[i] == QStringLiteral("--audit-records"))
            auditRecords = args[i + 1].toInt();
    }
    if (records <= 0)
        records = 1000;

    QTemporaryDir temp;
    const QString dbPath = temp.path() + QStringLiteral("/DB/");
    const QString outDir = temp.path() + QStringLiteral("/out");
    QDir().mkpath(dbPath + QStringLiteral("ModelFiles"));
    QDir().mkpath(outDir);
    if (!QFile::copy(QStringLiteral(TESS_SHARE_DIR "/DB/ZYDB.db"), dbPath + QStringLiteral("ZYDB.db")))
        qFatal("cannot copy the initial database from %s", TESS_SHARE_DIR);

    // A category with 60 fields, the records and three base documents.
    const QString cat = QStringLiteral("0001");
    TDM dm(dbPath);
    const QStringList names = BenchFieldNames();
    QList<qint64> ids;
    {
        Transaction tx(dm.db());
        QStringList columns;
        QStringList marks;
        int data = 0, memos = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const bool memo = names[i].endsWith(QStringLiteral(u"条款"));
            columns.append(memo ? QStringLiteral("Memo%1").arg(++memos)
                                : QStringLiteral("Data%1").arg(++data));
            marks.append(QStringLiteral("?"));
            dm.db().exec(QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, "
                                        "PropertyType, DataFieldA) VALUES (?,?,?,?,?)"),
                         {cat, int(i + 1), names[i], memo ? 3 : 0, columns.last()});
        }
        Statement insert =
            dm.db().prepare(QStringLiteral("INSERT INTO TContractMain (MainTypeCode, %1) VALUES (?, %2)")
                                .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (int r = 0; r < records; ++r) {
            const QStringList values = BenchRecordValues(r);
            insert.reset();
            insert.bind(1, cat);
            for (qsizetype i = 0; i < values.size(); ++i)
                insert.bind(int(i + 2), values[i]);
            insert.exec();
            ids.append(dm.db().lastInsertId());
        }
        tx.commit();
    }

    struct Kind {
        const char* label;
        DocumentType docType;
        QByteArray bytes;
        int placeholders = 0;
    };
    std::vector<Kind> kinds;
    Kind wordLike{"docx-wordlike", kDocTypeDocx, {}};
    wordLike.bytes = MakeContractDocx(true, &wordLike.placeholders);
    Kind clean{"docx-clean", kDocTypeDocx, {}};
    clean.bytes = MakeContractDocx(false, &clean.placeholders);
    Kind xlsx{"xlsx", kDocTypeXlsx, {}};
    xlsx.bytes = MakeContractXlsx(&xlsx.placeholders);
    Kind detail{"docx-detail20", kDocTypeDocx, {}};
    detail.bytes = MakeGoodsContractDocx(&detail.placeholders);
    Kind xlsxDetail{"xlsx-detail20", kDocTypeXlsx, {}};
    xlsxDetail.bytes = MakeGoodsContractXlsx(&xlsxDetail.placeholders);
    kinds = {wordLike, clean, xlsx, detail, xlsxDetail};
    if (pdf)
        kinds = {clean};

    if (!pdf && auditRecords > 0)
        auditBench(dm, dbPath, auditRecords);

    ProductionEngine engine(dm, dbPath);
    engine.SetCompiling(!reference);
    const int cores = std::max(1, QThread::idealThreadCount());
    bool goodsAdded = false;
    for (const Kind& kind : kinds) {
        if (!only.isEmpty() && only != QLatin1String(kind.label))
            continue;
        if ((kind.label == detail.label || kind.label == xlsxDetail.label) && !goodsAdded) {
            addGoodsLines(dm, cat, ids);
            goodsAdded = true;
        }
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                    "PrintCopys) VALUES (?,?,?,0,1)"),
                     {cat, kind.docType, QString::fromLatin1(kind.label)});
        BaseDocument doc;
        doc.ID = dm.db().lastInsertId();
        doc.DocType = kind.docType;
        doc.DocTitle = QString::fromLatin1(kind.label);
        const QString templ = engine.TemplatePath(doc);
        writeFile(templ, kind.bytes);
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            writeFile(keep + QLatin1Char('/') + QString::fromLatin1(kind.label) + QLatin1Char('.') +
                          doc.Extension(),
                      kind.bytes);
        }

        qint64 outputSize = 0;
        ProductionRequest request;
        request.TypeCode = cat;
        request.RecordIds = ids;
        request.Documents = {doc};
        request.TitleField = names.at(58); // the contract number
        request.OutputDir = outDir;
        if (pdf) {
            pdfRun(engine, request);
            continue;
        }

        // A warm-up run (template compiled, workers started, records and files cached), then
        // rounds of whole runs, each round one thread, all threads and the floor in turn; the
        // median of each is reported. One thread and the floor are measured in CPU time of the
        // process, all threads in wall time (wall times of all three on stderr).
        const ZlibFloor floor(kind.bytes);
        int failed = 0;
        const auto run = [&](int jobs) {
            request.Jobs = jobs;
            const QList<ProducedDocument> produced = engine.Run(request);
            for (const ProducedDocument& p : produced) {
                if (!p.Ok && ++failed == 1)
                    std::fprintf(stderr, "%s: %s\n", kind.label, qPrintable(p.Error));
            }
            return produced;
        };
        run(cores);
        removeFiles(outDir);
        struct Times {
            std::vector<double> wall, cpu;
            void add(const QElapsedTimer& w, double cpuStart) {
                wall.push_back(double(w.nsecsElapsed()) / 1e9);
                cpu.push_back(cpuSeconds() - cpuStart);
            }
        };
        Times single, all, flat;
        // At least five rounds, and more for quick kinds until one thread has run for a second
        // in all: this machine's speed drifts over fractions of a second.
        constexpr int kMinRounds = 5, kMaxRounds = 25;
        constexpr double kMinSeconds = 1.0;
        double singleTotal = 0;
        for (int round = 0; round < kMaxRounds && (round < kMinRounds || singleTotal < kMinSeconds);
             ++round) {
            QElapsedTimer wall;
            wall.start();
            double cpu = cpuSeconds();
            const QList<ProducedDocument> produced = run(1);
            single.add(wall, cpu);
            singleTotal += single.wall.back();
            if (round == 0 && !keep.isEmpty() && !produced.isEmpty())
                QFile::copy(produced.first().FilePath, keep + QLatin1Char('/') + produced.first().FileName);
            if (round == 0)
                outputSize = produced.isEmpty() ? 0 : QFileInfo(produced.first().FilePath).size();
            removeFiles(outDir);

            wall.restart();
            cpu = cpuSeconds();
            run(cores);
            all.add(wall, cpu);
            removeFiles(outDir);

            wall.restart();
            cpu = cpuSeconds();
            for (int r = 0; r < records; ++r)
                floor.write(outDir + QStringLiteral("/floor%1.").arg(r) + doc.Extension());
            flat.add(wall, cpu);
            removeFiles(outDir);
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        // CPU time of the threaded run beside the one-thread CPU time: what threads cost in
        // work, whatever else the machine is doing.
        std::fprintf(stderr,
                     "%s: %d rounds, median wall time %.3f s one thread, %.3f s %d threads, %.3f s floor; "
                     "CPU time %.3f s one thread, %.3f s %d threads\n",
                     kind.label, int(single.wall.size()), median(single.wall), median(all.wall), cores,
                     median(flat.wall), median(single.cpu), median(all.cpu), cores);
        const double docsPerSecond = records / median(single.cpu);
        const double allCores = records / median(all.wall);
        const double floorPerSecond = records / median(flat.cpu);
        std::fprintf(stderr,
                     "%s: template %lld bytes, %d placeholder occurrences, output %lld bytes, %d failed\n",
                     kind.label, qint64(kind.bytes.size()), kind.placeholders, outputSize, failed);
        std::printf("%s records=%d docs_per_s=%.1f docs_per_s_all_cores=%.1f zlib_floor_docs_per_s=%.1f "
                    "ratio_to_floor=%.2f peak_rss_mb=%.1f\n",
                    kind.label, records, docsPerSecond, allCores, floorPerSecond,
                    docsPerSecond / floorPerSecond, peakRssMb());
        std::fflush(stdout);
    }
    return 0;
}
