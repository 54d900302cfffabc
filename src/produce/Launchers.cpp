#include "produce/Launchers.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace {

QString& libreOfficeProgram() {
    static QString program = QStringLiteral("/usr/bin/libreoffice");
    return program;
}

QString& lpProgram() {
    static QString program = QStringLiteral("lp");
    return program;
}

// Runs the same print command once per copy, stopping at the first failure.
LaunchResult repeatCopies(const QString& program, const QStringList& arguments, int copies) {
    LaunchResult result;
    for (int i = 0; i < std::max(1, copies); ++i) {
        result = RunExternalProgram(program, arguments);
        if (!result.ok())
            break;
    }
    return result;
}

LaunchResult notStarted(const QString& why, const QString& program = QString()) {
    LaunchResult result;
    result.error = why;
    result.program = program;
    return result;
}

// What a failed program said last is usually its reason; a few lines of it are enough.
constexpr qsizetype kReasonChars = 600;

} // namespace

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

PrintTool PrintToolFromKey(const QString& key) {
    const QString k = key.trimmed();
    if (k == QLatin1String("libreoffice"))
        return PrintTool::LibreOffice;
    if (k == QLatin1String("lp"))
        return PrintTool::SystemPdf;
    return PrintTool::Wps;
}

LaunchResult RunExternalProgram(const QString& program, const QStringList& arguments) {
    // Look the program up ourselves so that a missing one is reported by name rather than as
    // QProcess's generic failure.
    QString executable = program;
    if (!QFileInfo(program).isAbsolute())
        executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable())
        return notStarted(QStringLiteral(u"找不到程序 %1，请先安装。").arg(program), program);

    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments); // passed to exec as they are: no shell, no splitting
    // Its output goes where ours goes; its error output is kept as the reason of a failure.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start();
    if (!process.waitForStarted(-1))
        return notStarted(QStringLiteral(u"无法启动程序 %1：%2").arg(program, process.errorString()),
                          program);
    process.waitForFinished(-1);

    LaunchResult result;
    result.started = true;
    result.program = program;
    QString reason = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (reason.size() > kReasonChars)
        reason = QStringLiteral(u"…") + reason.right(kReasonChars);
    if (!reason.isEmpty())
        reason = QStringLiteral(u"\r\n原因：") + reason;
    if (process.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral(u"程序 %1 异常结束。").arg(program) + reason;
        return result;
    }
    result.exitCode = process.exitCode();
    if (result.exitCode != 0)
        result.error =
            QStringLiteral(u"程序 %1 返回错误代码 %2。").arg(program).arg(result.exitCode) + reason;
    return result;
}

LaunchResult PrintWithWps(const QString& FileName, int Copies) {
    if (!QFileInfo::exists(FileName))
        return notStarted(QStringLiteral(u"文件不存在: ") + FileName);
    const QString lower = FileName.toLower();
    QString program;
    if (lower.endsWith(QStringLiteral(".docx")) || lower.endsWith(QStringLiteral(".doc")))
        program = QStringLiteral("wps");
    else if (lower.endsWith(QStringLiteral(".xlsx")) || lower.endsWith(QStringLiteral(".xls")))
        program = QStringLiteral("et");
    else if (lower.endsWith(QStringLiteral(".pptx")) || lower.endsWith(QStringLiteral(".ppt")))
        program = QStringLiteral("wpp");
    else
        return notStarted(QStringLiteral(u"WPS 不能打印此类文件: ") + FileName, QStringLiteral("wps"));
    return repeatCopies(program, {QStringLiteral("-p"), FileName}, Copies);
}

LaunchResult PrintWithLibreOffice(const QString& FileName, int Copies) {
    if (!QFileInfo::exists(FileName))
        return notStarted(QStringLiteral(u"文件不存在: ") + FileName);
    return repeatCopies(LibreOfficeProgram(),
                        {QStringLiteral("--headless"), QStringLiteral("--invisible"),
                         QStringLiteral("--nologo"), QStringLiteral("--nofirststartwizard"),
                         QStringLiteral("-p"), FileName},
                        Copies);
}

LaunchResult PrintPdfWithLp(const QString& PdfFile, int Copies) {
    if (!QFileInfo::exists(PdfFile))
        return notStarted(QStringLiteral(u"文件不存在: ") + PdfFile);
    return RunExternalProgram(LpProgram(),
                              {QStringLiteral("-n"), QString::number(std::max(1, Copies)), PdfFile});
}

LaunchResult OpenDirectory(const QString& Dir) {
    if (!QFileInfo(Dir).isDir())
        return notStarted(QStringLiteral(u"目录不存在: ") + Dir);
    return RunExternalProgram(QStringLiteral("xdg-open"), {Dir});
}

LaunchResult OpenWithDesktop(const QString& Target) {
    return RunExternalProgram(QStringLiteral("xdg-open"), {Target});
}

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
