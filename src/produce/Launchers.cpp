/*
 * Turns print and open requests into LaunchPlans and runs them as child processes without a shell.
 * The plan builders only check the file and fill in the program, its arguments and a repeat count;
 * a refused plan carries its error instead. StartProgram hands a plan to a self-deleting
 * ProgramRun, which resolves the executable, starts it under a single-shot timer and repeats it
 * while runs succeed. ProgramRun reports once, through a queued call on the context; RunProgram
 * wraps this in a local event loop. Program paths and time limits live in function-local statics,
 * which the setters overwrite for later plans.
 */
#include "produce/Launchers.h"
#include "common/Namespaces.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

namespace tess::produce {

namespace {

// A function-local static, so the getter and the setter share one value, created on first use.
QString& libreOfficeProgram() {
    static QString program = QStringLiteral("/usr/bin/libreoffice");
    return program;
}

QString& lpProgram() {
    static QString program = QStringLiteral("lp");
    return program;
}

// Shared by every run; a run reads it when it starts its timer and again when it words a timeout.
LaunchTimeouts& timeouts() {
    static LaunchTimeouts t;
    return t;
}

// started stays false and exitCode stays -1, so ok() is false for such a result.
LaunchResult notStarted(const QString& why, const QString& program = QString()) {
    LaunchResult result;
    result.error = why;
    result.program = program;
    return result;
}

LaunchPlan refusedPlan(const QString& why, const QString& program = QString()) {
    LaunchPlan plan;
    plan.program = program;
    plan.refused = why;
    return plan;
}

const QString& desktopOpener() {
    static const QString name = QStringLiteral("xdg-open");
    return name;
}

// What a failed program said last is usually its reason; a few lines of it are enough.
constexpr qsizetype kReasonChars = 600;

// The desktop's opener says what went wrong at length and in English; its exit status says it
// in one line.
QString openerFailure(int exitCode) {
    // Codes 1 to 4 have fixed texts; any other code is reported by number.
    switch (exitCode) {
    case 1:
        return QStringLiteral(u"桌面打开程序 xdg-open 调用有误（错误代码 1）。");
    case 2:
        return QStringLiteral(u"桌面打开程序 xdg-open 找不到要打开的文件（错误代码 2）。");
    case 3:
        return QStringLiteral(u"系统缺少打开它所需的程序（xdg-open 错误代码 3）。");
    case 4:
        return QStringLiteral(u"没有可以打开它的程序，或该程序未能打开它（xdg-open 错误代码 4）。");
    default:
        return QStringLiteral(u"桌面打开程序 xdg-open 返回错误代码 %1。").arg(exitCode);
    }
}

// The outcome of a program that ended.
LaunchResult endedResult(const LaunchPlan& plan, QProcess& process) {
    LaunchResult result;
    result.started = true;
    result.program = plan.program;
    // For the opener the error channel is forwarded, so nothing is read here and its reason stays
    // empty.
    QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // Keeps only the last 600 characters, behind an ellipsis, because the end of the output
    // usually holds the reason.
    if (reason.size() > kReasonChars)
        reason = QStringLiteral(u"…") + reason.right(kReasonChars);
    if (!reason.isEmpty())
        reason = QStringLiteral(u"\r\n原因：") + reason;
    // After a crash, exitCode stays -1, so ok() is false.
    if (process.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral(u"程序 %1 异常结束。").arg(plan.program) + reason;
        return result;
    }
    result.exitCode = process.exitCode();
    // The opener gets its one-line text without the reason; for any other program, reason is
    // appended only in the second branch.
    if (result.exitCode != 0)
        result.error =
            plan.desktopOpener
                ? openerFailure(result.exitCode)
                : QStringLiteral(u"程序 %1 返回错误代码 %2。").arg(plan.program).arg(result.exitCode) +
                      reason;
    return result;
}

// One started plan: its process, its time limit and whom to tell. It belongs to no window, so
// that closing one never kills a program it started; it deletes itself once the program ends
// (an opener left running is followed until it ends too).
class ProgramRun : public QObject {
public:
    // m_left is at least 1, so a times value of 0 or below still runs once. The timer is connected
    // once and restarted for every run.
    ProgramRun(LaunchPlan plan, QObject* context, LaunchDone done)
        : m_plan(std::move(plan)), m_context(context), m_done(std::move(done)),
          m_left(std::max(1, m_plan.times)) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { timedOut(); });
    }

    void start() {
        // A refused plan is reported as not started, without looking up the program.
        if (!m_plan.refused.isEmpty())
            return end(notStarted(m_plan.refused, m_plan.program));
        // Looked up here so that a missing program is reported by name rather than as QProcess's
        // generic failure.
        QString executable = m_plan.program;
        // A relative name is looked up in PATH; findExecutable returns an empty string when
        // nothing is found.
        if (!QFileInfo(executable).isAbsolute())
            executable = QStandardPaths::findExecutable(executable);
        if (executable.isEmpty() || !QFileInfo(executable).isExecutable())
            return end(
                notStarted(QStringLiteral(u"找不到程序 %1，请先安装。").arg(m_plan.program), m_plan.program));
        // Parented to this run, so each process is deleted with it at the latest.
        m_process = new QProcess(this);
        m_process->setProgram(executable);
        m_process->setArguments(m_plan.arguments);
        // Its output goes where ours goes; the error output of a print program is kept as the
        // reason of a failure, the opener's goes to ours.
        m_process->setProcessChannelMode(m_plan.desktopOpener ? QProcess::ForwardedChannels
                                                              : QProcess::ForwardedOutputChannel);
        // Each handler captures its own process, so an error from a process that a repeat run has
        // replaced is ignored by the m_process check.
        QProcess* process = m_process;
        connect(process, &QProcess::finished, this, [this, process] { ended(process); });
        connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            // Only FailedToStart ends the run here; any other error is handled by finished or by
            // the timer.
            if (error == QProcess::FailedToStart && process == m_process)
                end(notStarted(
                    QStringLiteral(u"无法启动程序 %1：%2").arg(m_plan.program, process->errorString()),
                    m_plan.program));
        });
        // Restarted on every run, so with times above 1 the limit applies to each run, not to the
        // whole sequence.
        m_timer.start(m_plan.desktopOpener ? timeouts().openerMs : timeouts().printMs);
        process->start();
    }

private:
    void ended(QProcess* process) {
        // m_told is already set only when the opener timed out and was reported; nothing is left
        // to tell, so the run just deletes itself.
        if (m_told) { // an opener that ran out of time has now ended
            deleteLater();
            return;
        }
        const LaunchResult result = endedResult(m_plan, *process);
        // With times 3, m_left goes 3→2 and 2→1 with a restart each time, then the third success
        // reaches 0 and ends; any failing run ends at once.
        if (result.ok() && --m_left > 0) {
            process->deleteLater();
            start();
            return;
        }
        end(result);
    }

    void timedOut() {
        LaunchResult result;
        result.started = true;
        result.program = m_plan.program;
        result.timedOut = true;
        // printMs 180000 gives 180 seconds; a limit under 1000 ms still reads as 1 second.
        const int seconds =
            std::max(1, (m_plan.desktopOpener ? timeouts().openerMs : timeouts().printMs) / 1000);
        // The opener is reported but not killed; this run stays alive and deletes itself when
        // ended() finally runs.
        if (m_plan.desktopOpener) {
            result.error = QStringLiteral(u"桌面打开程序 xdg-open 在 %1 秒内没有响应。").arg(seconds);
            tell(result);
            return; // left running; followed until it ends
        }
        result.error =
            QStringLiteral(u"程序 %1 在 %2 秒内没有结束，已将其停止。").arg(m_plan.program).arg(seconds);
        // Disconnecting first keeps finished from calling ended() after this run has already
        // ended.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
        end(result);
    }

    // The m_told guard makes done run at most once. done is moved into a queued call, so it never
    // runs if the context is gone by then.
    void tell(const LaunchResult& result) {
        if (m_told)
            return;
        m_told = true;
        m_timer.stop();
        // From the context's event loop, not from inside a signal of the process: the caller
        // may show a message or start the next program.
        if (m_context)
            QMetaObject::invokeMethod(
                m_context.data(), [done = std::move(m_done), result] { done(result); }, Qt::QueuedConnection);
    }

    // deleteLater, not delete, because end is called from inside the process's own signal
    // handlers.
    void end(const LaunchResult& result) {
        tell(result);
        deleteLater();
    }

    LaunchPlan m_plan;
    // Becomes null when the context is destroyed, which stops the report.
    QPointer<QObject> m_context;
    LaunchDone m_done;
    // Runs still to go, counted down after each run that succeeds.
    int m_left;
    QProcess* m_process = nullptr;
    QTimer m_timer;
    bool m_told = false;
};

} // namespace

LaunchTimeouts CurrentLaunchTimeouts() {
    return timeouts();
}
void SetLaunchTimeouts(const LaunchTimeouts& t) {
    timeouts() = t;
}

QString LibreOfficeProgram() {
    return libreOfficeProgram();
}
void SetLibreOfficeProgram(const QString& program) {
    libreOfficeProgram() = program;
}
QString LpProgram() {
    return lpProgram();
}
void SetLpProgram(const QString& program) {
    lpProgram() = program;
}

// Wps, and any value outside the enum, falls through to "wps".
QString PrintToolKey(PrintTool tool) {
    switch (tool) {
    case PrintTool::LibreOffice:
        return QStringLiteral("libreoffice");
    case PrintTool::SystemPdf:
        return QStringLiteral("lp");
    case PrintTool::Wps:
        break;
    }
    return QStringLiteral("wps");
}

QString PrintToolName(PrintTool tool) {
    switch (tool) {
    case PrintTool::LibreOffice:
        return QStringLiteral("LibreOffice");
    case PrintTool::SystemPdf:
        return QStringLiteral(u"系统打印（lp）");
    case PrintTool::Wps:
        break;
    }
    return QStringLiteral("WPS Office");
}

// The match is exact after trimming and case-sensitive; anything else gives Wps.
PrintTool PrintToolFromKey(const QString& key) {
    const QString k = key.trimmed();
    if (k == QLatin1String("libreoffice"))
        return PrintTool::LibreOffice;
    if (k == QLatin1String("lp"))
        return PrintTool::SystemPdf;
    return PrintTool::Wps;
}

// The run has no parent; it deletes itself through end() or ended().
void StartProgram(const LaunchPlan& plan, QObject* context, LaunchDone done) {
    (new ProgramRun(plan, context, std::move(done)))->start();
}

// The loop is the context, and done is always queued, so quit() runs only once exec() is under
// way, even for a refused plan, which reports at once.
LaunchResult RunProgram(const LaunchPlan& plan) {
    QEventLoop loop;
    LaunchResult result;
    StartProgram(plan, &loop, [&](const LaunchResult& r) {
        result = r;
        loop.quit();
    });
    loop.exec();
    return result;
}

LaunchResult RunExternalProgram(const QString& program, const QStringList& arguments) {
    LaunchPlan plan;
    plan.program = program;
    plan.arguments = arguments;
    return RunProgram(plan);
}

LaunchPlan WpsPrintPlan(const QString& FileName, int Copies) {
    if (!QFileInfo::exists(FileName))
        return refusedPlan(QStringLiteral(u"文件不存在: ") + FileName);
    const QString lower = FileName.toLower();
    LaunchPlan plan;
    // The comparison uses the lower-cased name, so extensions match in any case.
    if (lower.endsWith(QStringLiteral(".docx")) || lower.endsWith(QStringLiteral(".doc")))
        plan.program = QStringLiteral("wps");
    else if (lower.endsWith(QStringLiteral(".xlsx")) || lower.endsWith(QStringLiteral(".xls")))
        plan.program = QStringLiteral("et");
    else if (lower.endsWith(QStringLiteral(".pptx")) || lower.endsWith(QStringLiteral(".ppt")))
        plan.program = QStringLiteral("wpp");
    else
        return refusedPlan(QStringLiteral(u"WPS 不能打印此类文件: ") + FileName, QStringLiteral("wps"));
    // WPS has no copies option: it prints once per start.
    plan.arguments = QStringList{QStringLiteral("-p"), FileName};
    // A value below 1 is raised to one run by ProgramRun.
    plan.times = Copies;
    return plan;
}

LaunchPlan LibreOfficePrintPlan(const QString& FileName, int Copies) {
    if (!QFileInfo::exists(FileName))
        return refusedPlan(QStringLiteral(u"文件不存在: ") + FileName);
    LaunchPlan plan;
    plan.program = LibreOfficeProgram();
    plan.arguments = QStringList{QStringLiteral("--headless"), QStringLiteral("--invisible"),
                                 QStringLiteral("--nologo"),   QStringLiteral("--nofirststartwizard"),
                                 QStringLiteral("-p"),         FileName};
    plan.times = Copies;
    return plan;
}

LaunchPlan LpPrintPlan(const QString& PdfFile, int Copies) {
    if (!QFileInfo::exists(PdfFile))
        return refusedPlan(QStringLiteral(u"文件不存在: ") + PdfFile);
    LaunchPlan plan;
    plan.program = LpProgram();
    // Copies is clamped to at least 1 and passed to lp itself, so times stays 1.
    plan.arguments = QStringList{QStringLiteral("-n"), QString::number(std::max(1, Copies)), PdfFile};
    return plan;
}

LaunchPlan PrintPlan(PrintTool tool, const QString& file, int copies) {
    switch (tool) {
    case PrintTool::LibreOffice:
        return LibreOfficePrintPlan(file, copies);
    case PrintTool::SystemPdf:
        return LpPrintPlan(file, copies);
    case PrintTool::Wps:
        break;
    }
    return WpsPrintPlan(file, copies);
}

LaunchPlan OpenDirectoryPlan(const QString& Dir) {
    // isDir() is false for a missing path and for a file.
    if (!QFileInfo(Dir).isDir())
        return refusedPlan(QStringLiteral(u"目录不存在: ") + Dir);
    return OpenWithDesktopPlan(Dir);
}

// No existence check is made, because the target may be an address rather than a path.
LaunchPlan OpenWithDesktopPlan(const QString& Target) {
    LaunchPlan plan;
    plan.program = desktopOpener();
    plan.arguments = QStringList{Target};
    plan.desktopOpener = true;
    return plan;
}

LaunchResult PrintWithWps(const QString& FileName, int Copies) {
    return RunProgram(WpsPrintPlan(FileName, Copies));
}

LaunchResult PrintWithLibreOffice(const QString& FileName, int Copies) {
    return RunProgram(LibreOfficePrintPlan(FileName, Copies));
}

LaunchResult PrintPdfWithLp(const QString& PdfFile, int Copies) {
    return RunProgram(LpPrintPlan(PdfFile, Copies));
}

LaunchResult OpenDirectory(const QString& Dir) {
    return RunProgram(OpenDirectoryPlan(Dir));
}

LaunchResult OpenWithDesktop(const QString& Target) {
    return RunProgram(OpenWithDesktopPlan(Target));
}

// A null grid or a column out of range gives -1, and a negative StartRow is treated as 0.
int FindRowInGrid(const QAbstractItemModel* Grid, int Col, const QString& Text, int StartRow) {
    if (!Grid || Col < 0 || Col >= Grid->columnCount())
        return -1;
    for (int row = qMax(0, StartRow); row < Grid->rowCount(); ++row) {
        if (Grid->index(row, Col).data(Qt::DisplayRole).toString() == Text)
            return row;
    }
    return -1;
}

QString JoinWithCommas(const QStringList& List) {
    return List.join(QLatin1Char(','));
}

} // namespace tess::produce
