#pragma once

#include "common/Namespaces.h"
#include <QString>
#include <QStringList>

using namespace tess::all;

// Stand-ins for external programs, written as small shell scripts into a test directory.

// A stand-in for LibreOffice's conversion: logs "START" and each argument, one per line, to
// <path>.log on every start, and writes "%PDF-fake" to "<outdir>/<name>.pdf" for every
// document argument. Returns the script's path.
QString WriteFakePdfConverter(const QString& dir);

// A stand-in for LibreOffice's conversion that answers every document with a copy of pdf (a real
// PDF), after waiting a second, and keeps a copy of the last document it was given as
// "input.<ext>" in dir; or, when exitCode is not 0, waits and exits with it, writing nothing.
// Returns the script's path.
QString WriteCopyingPdfConverter(const QString& dir, const QString& pdf, int exitCode = 0);

// A stand-in for any program named name in dir: logs "START" and each argument, one per line,
// to <path>.log on every start, writes errorText to its error output and ends with exitCode.
// Returns the script's path.
QString WriteFakeProgram(const QString& dir, const QString& name, int exitCode = 0,
                         const QString& errorText = QString());

// The lines the stand-in logged so far.
QStringList FakeProgramLog(const QString& programPath);
