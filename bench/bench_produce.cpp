// Production benchmark: fills a Word-like contract, the same contract written cleanly and a
// workbook for N records through the production engine, and compares each with the floor —
// the same loop doing only what cannot be avoided (read the package, parse and re-serialize
// the parts filling touches, write the package).
//
//   bench_produce [--records N] [--keep DIR]
//   bench_produce --pdf [--records N]   (default 200 records of the clean contract, also as PDF)
#include "TemplateGenerator.h"

#include "produce/DocumentFiller.h"
#include "produce/OoxmlPackage.h"
#include "produce/OoxmlXml.h"
#include "produce/PdfConverter.h"
#include "produce/ProductionEngine.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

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

// The floor: per record, the touched parts parsed and serialized, the package written.
void floorRun(DocumentFiller& filler, const QString& templ, const QString& outDir, int first, int records) {
    for (int r = first; r < first + records; ++r) {
        const auto package = filler.Template(templ);
        std::map<std::string, QByteArray> parts;
        for (const auto& entry : package->entries()) {
            if (!isFilledPart(entry.name))
                continue;
            pugi::xml_document doc;
            LoadXmlFromBytes(doc, entry.data, entry.name.c_str());
            parts.emplace(entry.name, SaveXmlToBytes(doc));
        }
        package->Write(outDir + QStringLiteral("/floor%1_").arg(r) + QFileInfo(templ).fileName(), parts);
    }
}

void removeFiles(const QString& dir) {
    for (const QString& f : QDir(dir).entryList(QDir::Files))
        QFile::remove(dir + QLatin1Char('/') + f);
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int records = 1000;
    QString keep;
    const QStringList args = app.arguments();
    const bool pdf = args.contains(QStringLiteral("--pdf"));
    if (pdf)
        records = 200;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--records"))
            records = args[i + 1].toInt();
        if (args[i] == QStringLiteral("--keep"))
            keep = args[i + 1];
    }
    if (records <= 0)
        records = 1000;

    QTemporaryDir temp;
    const QString dbPath = temp.path() + QStringLiteral("/DB/");
    const QString outDir = temp.path() + QStringLiteral("/out");
    QDir().mkpath(dbPath + QStringLiteral("ModelFiles"));
    QDir().mkpath(outDir);
    if (!QFile::copy(QStringLiteral(TESS_BIN_DIR "/DB/ZYDB.db"), dbPath + QStringLiteral("ZYDB.db")))
        qFatal("cannot copy the initial database from %s", TESS_BIN_DIR);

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
    kinds = {wordLike, clean, xlsx};
    if (pdf)
        kinds = {clean};

    ProductionEngine engine(dm, dbPath);
    for (const Kind& kind : kinds) {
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

        // Filling and the floor alternate in chunks of records, so that the load of the
        // machine falls on both alike; times are the process's CPU time (wall time on stderr).
        constexpr int kChunk = 50;
        DocumentFiller floorFiller;
        double fillSeconds = 0, floor = 0, fillWall = 0, floorWall = 0;
        int failed = 0;
        for (int first = 0; first < records; first += kChunk) {
            const int n = std::min(kChunk, records - first);
            request.RecordIds = ids.mid(first, n);
            QElapsedTimer wall;
            wall.start();
            double cpu = cpuSeconds();
            const QList<ProducedDocument> produced = engine.Run(request);
            fillSeconds += cpuSeconds() - cpu;
            fillWall += double(wall.nsecsElapsed()) / 1e9;
            for (const ProducedDocument& p : produced) {
                if (!p.Ok && ++failed == 1)
                    std::fprintf(stderr, "%s: %s\n", kind.label, qPrintable(p.Error));
            }
            wall.restart();
            cpu = cpuSeconds();
            floorRun(floorFiller, templ, outDir, first, n);
            floor += cpuSeconds() - cpu;
            floorWall += double(wall.nsecsElapsed()) / 1e9;
            if (first == 0 && !keep.isEmpty() && !produced.isEmpty())
                QFile::copy(produced.first().FilePath, keep + QLatin1Char('/') + produced.first().FileName);
            if (first == 0)
                outputSize = produced.isEmpty() ? 0 : QFileInfo(produced.first().FilePath).size();
            removeFiles(outDir);
        }
        std::fprintf(stderr, "%s: wall time %.2f s filling, %.2f s floor\n", kind.label, fillWall, floorWall);
        const double docsPerSecond = records / fillSeconds;
        const double floorPerSecond = records / floor;
        std::fprintf(stderr,
                     "%s: template %lld bytes, %d placeholder occurrences, output %lld bytes, %d failed\n",
                     kind.label, qint64(kind.bytes.size()), kind.placeholders, outputSize, failed);
        std::printf("%s records=%d docs_per_s=%.1f floor_docs_per_s=%.1f ratio=%.2f peak_rss_mb=%.1f\n",
                    kind.label, records, docsPerSecond, floorPerSecond, fillSeconds / floor, peakRssMb());
        std::fflush(stdout);
    }
    return 0;
}
