/*
 * Runs LibreOffice headless to turn a list of documents into PDFs placed beside them. ConvertToPdf
 * hands each existing document over as a link named by its list position inside a temporary work
 * directory and splits the links into batches. It starts one process per batch with a shared
 * private profile, watches the output directory for progress and stalls, then moves each PDF made
 * to the name PdfPathFor chooses. The program to run is one function-local static that
 * SetPdfConverterProgram overwrites.
 */
#include "produce/PdfConverter.h"
#include "common/Namespaces.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace tess::produce {

namespace {

// Files per LibreOffice process (short link names), far below the length limit of a command line.
constexpr int kFilesPerProcess = 1000;
// A LibreOffice that writes nothing for this long is taken to hang and is stopped.
constexpr int kStallMs = 5 * 60 * 1000;

// Shared by the getter, the setter and findConverter.
QString& converterProgram() {
    static QString program = QStringLiteral("soffice");
    return program;
}

// An absolute path is used only if it is executable; a bare name is searched in PATH, and only the
// default name falls back to "libreoffice". An empty result means not found.
QString findConverter() {
    const QString program = converterProgram();
    if (QFileInfo(program).isAbsolute())
        return QFileInfo(program).isExecutable() ? program : QString();
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty() && program == QLatin1String("soffice"))
        found = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return found;
}

// Name and directory that LibreOffice derives its output name from.
QString stemKey(const QFileInfo& info) {
    // For /a/report.docx this gives /a/report; completeBaseName stops at the last dot, so a.b.docx
    // gives /a/a.b.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
}

// The number of finished PDFs serves as the progress measure while a process runs.
int countPdfs(const QString& dir) {
    return int(QDir(dir).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
}

// Moves a finished PDF into place, replacing an older one.
bool moveInto(const QString& from, const QString& to) {
    // If the old PDF cannot be removed it stays, the call fails, and the new one goes away with
    // the temporary directory.
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    return QFile::rename(from, to);
}

} // namespace

int PdfConversion::failedCount() const {
    int failed = 0;
    for (const PdfOutput& o : outputs)
        failed += o.ok ? 0 : 1;
    return failed;
}

QString PdfConverterProgram() {
    return converterProgram();
}
void SetPdfConverterProgram(const QString& program) {
    converterProgram() = program;
}

QString LibreOfficeMissingText() {
    return QStringLiteral(u"找不到 LibreOffice，无法输出PDF。\n请在终端中执行以下指令安装后再试：\n"
                          u"sudo apt install libreoffice-writer libreoffice-calc");
}

// Counts the entries of all sharing source's stem, source itself included when listed. With
// /a/report.docx and /a/report.xlsx both in all, they get /a/report.docx.pdf and
// /a/report.xlsx.pdf. A lone /a/report.docx gets /a/report.pdf.
QString PdfPathFor(const QString& source, const QStringList& all) {
    const QFileInfo info(source);
    const QString key = stemKey(info);
    int same = 0;
    for (const QString& other : all)
        if (stemKey(QFileInfo(other)) == key)
            ++same;
    if (same > 1)
        return info.absoluteFilePath() + QStringLiteral(".pdf");
    return key + QStringLiteral(".pdf");
}

PdfConversion ConvertToPdf(const QStringList& sources, const PdfProgress& progress,
                           const QStringList& among) {
    PdfConversion result;
    QList<int> pending; // indexes of the files that exist
    for (const QString& source : sources) {
        PdfOutput out;
        out.source = source;
        // Each source gets an output slot at its own index, so outputs line up with sources; a
        // missing file keeps ok false.
        if (QFileInfo(source).isFile())
            pending.append(int(result.outputs.size()));
        result.outputs.append(out);
    }
    const int total = int(sources.size());
    // Nothing to convert still counts as started; an empty list gives no error, a list of only
    // missing files does.
    if (pending.isEmpty()) {
        result.started = true;
        if (total > 0)
            result.error = QStringLiteral(u"没有可转换的文件。");
        return result;
    }

    const QString program = findConverter();
    // started stays false, since no converter was run.
    if (program.isEmpty()) {
        result.error = LibreOfficeMissingText();
        return result;
    }

    // One profile for every process of this conversion, apart from the clerk's own.
    QTemporaryDir work;
    if (!work.isValid()) {
        result.error = QStringLiteral(u"无法创建临时目录: ") + work.errorString();
        return result;
    }
    // -env:UserInstallation expects a file URL, hence the conversion of the local path.
    const QString profileUrl = QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString();

    // LibreOffice names each PDF after its document, so documents of the same name would
    // overwrite each other's PDF. Each is handed over as a link named by its position instead,
    // which also keeps odd characters of the real names away from the command line.
    const QString inDir = work.filePath(QStringLiteral("in"));
    QDir().mkpath(inDir);
    QHash<int, QString> handed;
    for (int index : pending) {
        const QFileInfo info(sources[index]);
        // sources[3] named report.docx becomes in/3.docx, so LibreOffice writes 3.pdf, the name
        // the collection loop looks for.
        const QString link = inDir + QStringLiteral("/%1.%2").arg(index).arg(
                                         info.suffix().isEmpty() ? QStringLiteral("bin") : info.suffix());
        // If neither a link nor a copy can be made, the file joins no batch and stays unconverted.
        if (!QFile::link(info.absoluteFilePath(), link) && !QFile::copy(info.absoluteFilePath(), link))
            continue;
        handed.insert(index, link);
    }
    QList<QList<int>> batches;
    for (int index : pending) {
        if (!handed.contains(index))
            continue;
        // A new batch starts every kFilesPerProcess files: 2500 files give batches of 1000, 1000
        // and 500.
        if (batches.isEmpty() || batches.last().size() >= kFilesPerProcess)
            batches.append(QList<int>());
        batches.last().append(index);
    }
    const QStringList& namesAmong = among.isEmpty() ? sources : among;

    int done = 0;
    QStringList problems;
    result.started = true;
    for (int b = 0; b < batches.size(); ++b) {
        const QString outDir = work.filePath(QStringLiteral("out%1").arg(b));
        QDir().mkpath(outDir);
        QStringList args{QStringLiteral("-env:UserInstallation=") + profileUrl,
                         QStringLiteral("--headless"),
                         QStringLiteral("--invisible"),
                         QStringLiteral("--nologo"),
                         QStringLiteral("--nodefault"),
                         QStringLiteral("--nolockcheck"),
                         QStringLiteral("--norestore"),
                         QStringLiteral("--convert-to"),
                         QStringLiteral("pdf"),
                         QStringLiteral("--outdir"),
                         outDir};
        for (int index : batches[b])
            args << handed.value(index);

        QProcess process;
        process.setProgram(program);
        process.setArguments(args); // no shell: names pass as they are
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        if (!process.waitForStarted(-1)) {
            // Only a failure on the first batch means LibreOffice never ran; later failures keep
            // started true. In both cases the remaining batches are skipped.
            if (done == 0)
                result.started = false;
            problems << QStringLiteral(u"无法启动 LibreOffice：") + process.errorString();
            break;
        }
        int seenPdfs = 0;
        QElapsedTimer stall;
        stall.start();
        // Polls every 200 ms. A change in the PDF count reports progress and restarts the stall
        // timer. A count unchanged for longer than kStallMs kills the process, and the PDFs it
        // finished are still collected below.
        while (!process.waitForFinished(200)) {
            process.readAll(); // keep the pipe from filling up
            const int now = countPdfs(outDir);
            if (now != seenPdfs) {
                seenPdfs = now;
                stall.restart();
                if (progress)
                    progress(done + now, total);
            } else if (stall.elapsed() > kStallMs) {
                process.kill();
                process.waitForFinished(-1);
                problems << QStringLiteral(u"LibreOffice 长时间没有响应，转换已停止。");
                break;
            }
        }
        // Only the last 500 characters of the merged output go into the message for a non-zero
        // exit code.
        const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
        if (process.exitStatus() != QProcess::NormalExit)
            problems << QStringLiteral(u"LibreOffice 异常结束。");
        else if (process.exitCode() != 0)
            problems << QStringLiteral(u"LibreOffice 返回错误代码 %1。").arg(process.exitCode()) +
                            (output.isEmpty() ? QString() : QLatin1Char('\n') + output.right(500));

        for (int index : batches[b]) {
            const QString made = outDir + QStringLiteral("/%1.pdf").arg(index);
            PdfOutput& out = result.outputs[index];
            // A missing file has size 0, so only a non-empty PDF counts as made.
            if (QFileInfo(made).size() > 0) {
                const QString target = PdfPathFor(sources[index], namesAmong);
                if (moveInto(made, target)) {
                    out.pdf = target;
                    out.ok = true;
                }
            }
        }
        // done advances by the whole batch, converted or not, so the last report reaches total.
        done += int(batches[b].size());
        if (progress)
            progress(done, total);
    }
    // Start and process problems take the place of the general message about files that produced
    // no PDF.
    if (!problems.isEmpty())
        result.error = problems.join(QLatin1Char('\n'));
    else if (result.failedCount() > 0)
        result.error = QStringLiteral(u"部分文件未能转换为PDF。");
    return result;
}

} // namespace tess::produce
