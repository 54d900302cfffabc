/*
 * Builds a throw-away directory tree for each test run and points HOME, the temporary-directory
 * variables and XDG_CONFIG_HOME into it. SetUpTestEnvironment must run first, because it sets the
 * shared root g_home that TestHome, FreshConfigHome and FreshTestDir build on.
 */
#include "support/TestEnv.h"
#include "common/Namespaces.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <string>

using namespace tess::all;

namespace {
QString g_home;
int g_counter = 0;
} // namespace

QString TestHome() {
    return g_home;
}

void SetUpTestEnvironment() {
    const char* base = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset or empty; mkdtemp rewrites the XXXXXX suffix in
    // place, which is why the buffer is passed through data().
    std::string templ = std::string(base && *base ? base : "/tmp") + "/tess-test-XXXXXX";
    // No test can run without an isolated home, so the process stops at once.
    if (!::mkdtemp(templ.data()))
        std::abort();
    g_home = QString::fromLocal8Bit(templ.c_str());
    const QString home = g_home + QStringLiteral("/home");
    const QString tmp = g_home + QStringLiteral("/tmp");
    QDir().mkpath(home);
    QDir().mkpath(tmp);
    ::setenv("HOME", QFile::encodeName(home).constData(), 1);
    for (const char* var : {"TMPDIR", "TMP", "TEMP"})
        ::setenv(var, QFile::encodeName(tmp).constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::unsetenv("TESSARIN_DATA_DIR");
    FreshConfigHome();
}

QString FreshConfigHome() {
    const QString dir = FreshTestDir(QStringLiteral("config"));
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(dir).constData(), 1);
    return dir;
}

QString FreshTestDir(const QString& label) {
    // The counter is incremented before use, so the first call with "config" gives
    // "<home>/d1-config" and no two calls share a name.
    const QString dir = g_home + QStringLiteral("/d%1-%2").arg(++g_counter).arg(label);
    QDir().mkpath(dir);
    return dir;
}

QString ShippedDbDir() {
    return QString::fromUtf8(TESS_SHARE_DIR_FOR_TESTS) + QStringLiteral("/DB/");
}
