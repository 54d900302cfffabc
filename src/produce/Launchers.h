#pragma once

#include <QString>
#include <QStringList>

class QAbstractItemModel;

// Starting office programs and the desktop. Every program is started directly, without a shell,
// each argument passed whole, and waited for. Problems come back as a status and a text the
// caller may show; nothing here talks to the user.

// Outcome of one started program.
struct LaunchResult {
    bool started = false; // false: nothing was started (missing file, unknown type, no such program)
    int exitCode = -1;    // exit status when the program ran and ended normally
    QString error;        // why it failed, for the user (with what the program said); empty on success
    QString program;      // the program started, or looked for
    bool ok() const { return started && exitCode == 0; }
};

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

// Runs one program with its arguments and waits for it. The program is looked up in PATH
// unless it is an absolute path; a program that cannot be started is reported in error, and
// so is one that fails, with the end of what it wrote to its error output.
LaunchResult RunExternalProgram(const QString& program, const QStringList& arguments);

// The LibreOffice program the print function starts; "/usr/bin/libreoffice" unless a test
// points it elsewhere.
QString LibreOfficeProgram();
void SetLibreOfficeProgram(const QString& program);
// The same for the system print command, "lp" looked up in PATH by default.
QString LpProgram();
void SetLpProgram(const QString& program);
