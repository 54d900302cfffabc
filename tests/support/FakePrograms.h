#pragma once

#include <QString>
#include <QStringList>

// Stand-ins for external programs, written as small shell scripts into a test directory.

// A stand-in for LibreOffice's conversion: logs "START" and each argument, one per line, to
// <path>.log on every start, and writes "%PDF-fake" to "<outdir>/<name>.pdf" for every
// document argument. Returns the script's path.
QString WriteFakePdfConverter(const QString& dir);

// The lines the stand-in logged so far.
QStringList FakeProgramLog(const QString& programPath);
