#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QObject;

namespace tess::produce {

// Starting office programs and the desktop. Every program is started directly, without a shell,
// each argument passed whole, and given a time limit. Windows start them without waiting
// (StartProgram), so the window goes on while a program works or hangs; the command line and
// tests may wait (RunProgram and the functions below). Problems come back as a status and a
// text the caller may show; nothing here talks to the user.

// Outcome of one started program.
struct LaunchResult {
    bool started = false;  // false: nothing was started (missing file, unknown type, no such program)
    int exitCode = -1;     // exit status when the program ran and ended normally
    QString error;         // why it failed, for the user (with what the program said); empty on success
    QString program;       // the program started, or looked for
    bool timedOut = false; // it had not ended within its time
    bool ok() const { return started && exitCode == 0; }
};

// A program to start.
struct LaunchPlan {
    QString program;       // looked up in PATH unless it is an absolute path
    QStringList arguments; // passed as they are: no shell, no splitting
    // Run this many times in turn (a print program without a copies option, once per copy),
    // stopping at the first run that fails.
    int times = 1;
    QString refused; // when set nothing is started, and this is the error
    // The desktop's opener: a failure is said in one line by its exit status (what it wrote goes
    // to our error output), and one that has not ended in time is left running, as it may be
    // the program showing the file.
    bool desktopOpener = false;
};

// How long a program may run before it is reported: the desktop's opener 30 s (it normally hands
// the file over and ends at once), a print program 3 minutes per run (an office suite starting
// up cold); a print program out of time is stopped.
struct LaunchTimeouts {
    int openerMs = 30'000;
    int printMs = 180'000;
};
LaunchTimeouts CurrentLaunchTimeouts();
void SetLaunchTimeouts(const LaunchTimeouts& timeouts);

using LaunchDone = std::function<void(const LaunchResult&)>;
// Starts the plan and returns at once. done is called once, from context's event loop, when the
// program has ended (every run of it), could not be started, or ran out of time. Once context
// is gone nothing is called; a program under way goes on, within its time.
void StartProgram(const LaunchPlan& plan, QObject* context, LaunchDone done);
// The same, waiting for the outcome in a local event loop.
LaunchResult RunProgram(const LaunchPlan& plan);

// The plans of the functions below, for StartProgram.
LaunchPlan WpsPrintPlan(const QString& FileName, int Copies = 1);
LaunchPlan LibreOfficePrintPlan(const QString& FileName, int Copies = 1);
LaunchPlan LpPrintPlan(const QString& PdfFile, int Copies = 1);
LaunchPlan OpenDirectoryPlan(const QString& Dir);
LaunchPlan OpenWithDesktopPlan(const QString& Target);

// Prints with WPS Office: "wps", "et" or "wpp" by file type, with "-p" and the path, once per
// copy (the program has no copies option). Nothing is started for a missing file or a type WPS
// does not handle; printing stops at the first copy that fails.
LaunchResult PrintWithWps(const QString& FileName, int Copies = 1);

// Prints with LibreOffice in headless mode, once per copy; nothing is started for a missing file.
LaunchResult PrintWithLibreOffice(const QString& FileName, int Copies = 1);

// Prints a PDF through the system's print service: "lp -n COPIES FILE". Nothing is started for
// a missing file.
LaunchResult PrintPdfWithLp(const QString& PdfFile, int Copies = 1);

// The print tools the production window offers; stored as "wps", "libreoffice" and "lp".
enum class PrintTool { Wps, LibreOffice, SystemPdf };
// Printing one file with a tool (for PrintTool::SystemPdf the file is the document's PDF).
LaunchPlan PrintPlan(PrintTool tool, const QString& file, int copies);
// The tool's name as the clerk knows it: "WPS Office", "LibreOffice", "系统打印（lp）".
QString PrintToolName(PrintTool tool);
QString PrintToolKey(PrintTool tool);
// The tool a stored key names; WPS Office for an unknown or empty key.
PrintTool PrintToolFromKey(const QString& key);

// Shows a directory in the desktop's file manager ("xdg-open"). A missing directory gives
// error "目录不存在: " + Dir and starts nothing.
LaunchResult OpenDirectory(const QString& Dir);

// Hands a file path or an address to "xdg-open".
LaunchResult OpenWithDesktop(const QString& Target);

// First row from StartRow on whose cell in column Col (display text) equals Text exactly; -1 if none.
int FindRowInGrid(const QAbstractItemModel* Grid, int Col, const QString& Text, int StartRow);

// The items joined by ","; empty for an empty list.
QString JoinWithCommas(const QStringList& List);

// Runs one program with its arguments and waits for it (RunProgram). A program that cannot be
// started is reported in error, and so is one that fails, with the end of what it wrote to its
// error output, or one that ran out of time.
LaunchResult RunExternalProgram(const QString& program, const QStringList& arguments);

// The LibreOffice program the print function starts; "/usr/bin/libreoffice" unless a test
// points it elsewhere.
QString LibreOfficeProgram();
void SetLibreOfficeProgram(const QString& program);
// The same for the system print command, "lp" looked up in PATH by default.
QString LpProgram();
void SetLpProgram(const QString& program);

} // namespace tess::produce
