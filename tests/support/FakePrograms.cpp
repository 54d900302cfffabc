/*
 * Writes shell scripts that stand in for outside programs in tests. One is a converter named
 * soffice that logs its arguments and writes a fake PDF for each input. Another waits a second,
 * may exit with a set code, and otherwise keeps a copy of its input and puts a given PDF in place
 * of the output. A third logs, may print an error and exits with a set code. FakeProgramLog reads
 * a log back as lines: START for each run, then one line per argument.
 */
#include "support/FakePrograms.h"

#include "common/Namespaces.h"
#include "support/PackageFixture.h"

#include <QFile>

using namespace tess::all;

QString WriteFakePdfConverter(const QString& dir) {
    const QString path = dir + QStringLiteral("/soffice");
    // %1 becomes the script's own path, so the log is <path>.log. After --outdir the next argument
    // is the output directory; options and the bare word pdf are skipped. Any other argument is an
    // input, and "--outdir /o a/b.docx" writes /o/b.pdf; printf turns %% into a single %.
    WriteBytes(path,
               QStringLiteral("#!/bin/sh\n"
                              "echo START >> \"%1.log\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"%1.log\"\n"
                              "out=; next=0\n"
                              "for a in \"$@\"; do\n"
                              "  if [ $next = 1 ]; then out=$a; next=0; continue; fi\n"
                              "  case $a in --outdir) next=1;; -*|pdf) ;;\n"
                              "  *) n=$(basename \"$a\"); printf '%%PDF-fake' > \"$out/${n%.*}.pdf\";; esac\n"
                              "done\n")
                   .arg(path)
                   .toUtf8());
    // Owner may read, write and run; the shell needs the execute bit to start it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString WriteCopyingPdfConverter(const QString& dir, const QString& pdf, int exitCode) {
    const QString path = dir + QStringLiteral("/soffice");
    // .arg(dir, pdf) fills %1 and %2, then .arg(exitCode) fills %3. A non-zero code exits after
    // the sleep without output; otherwise an input x/report.xlsx is copied to <dir>/input.xlsx and
    // pdf to <out>/report.pdf.
    WriteBytes(path, QStringLiteral("#!/bin/sh\n"
                                    "sleep 1\n"
                                    "[ %3 -ne 0 ] && exit %3\n"
                                    "out=; next=0\n"
                                    "for a in \"$@\"; do\n"
                                    "  if [ $next = 1 ]; then out=$a; next=0; continue; fi\n"
                                    "  case $a in --outdir) next=1;; -*|pdf) ;;\n"
                                    "  *) n=$(basename \"$a\"); cp \"$a\" \"%1/input.${n##*.}\";\n"
                                    "     cp \"%2\" \"$out/${n%.*}.pdf\";; esac\n"
                                    "done\n")
                         .arg(dir, pdf)
                         .arg(exitCode)
                         .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString WriteFakeProgram(const QString& dir, const QString& name, int exitCode, const QString& errorText) {
    const QString path = dir + u'/' + name;
    // Logs START and each argument on its own line, like the converter.
    QString script = QStringLiteral("#!/bin/sh\n"
                                    "echo START >> \"%1.log\"\n"
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"%1.log\"\n")
                         .arg(path);
    // Shell built-ins only: the test may leave nothing else in PATH.
    if (!errorText.isEmpty())
        script += QStringLiteral("printf '%s\\n' '") +
                  QString(errorText).replace(u'\'', QStringLiteral("'\\''")) + QStringLiteral("' >&2\n");
    script += QStringLiteral("exit %1\n").arg(exitCode);
    WriteBytes(path, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList FakeProgramLog(const QString& programPath) {
    // SkipEmptyParts drops the empty piece after the final newline, and any empty argument as
    // well.
    return QString::fromUtf8(ReadBytes(programPath + QStringLiteral(".log")))
        .split(u'\n', Qt::SkipEmptyParts);
}
