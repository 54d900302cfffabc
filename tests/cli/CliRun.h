#pragma once

#include "common/Namespaces.h"
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

using namespace tess::all;

// One run of the built tessarin-cli (with PATH set to path when given): its exit status (-1 when it did not
// end normally) and what it printed.
struct CliResult {
    int status = -1;
    QString out, err;
};

inline CliResult RunCli(const QStringList& args, const QString& path = QString()) {
    QProcess p;
    if (!path.isNull()) { // the programs tessarin-cli may start are looked up here
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), path);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(TESS_BIN_DIR "/tessarin-cli"), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    CliResult r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
