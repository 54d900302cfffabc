#include "support/PgTestServer.h"

#include "common/Namespaces.h"
#include "storage/ServerSchema.h"
#include "support/TestEnv.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

using namespace tess::all;

namespace {

// The helper: makes the cluster, starts the server, says "ready", then waits for its input to
// end (the test program stopped it or died) and stops the server and removes the directory.
// Arguments: the server programs' directory, the work directory, then the command that runs a
// program as the server's user (empty when the tests do not run as root).
const char kHelperScript[] = R"sh(
set -u
bin=$1; dir=$2; shift 2
log=$dir/server.log
trap '' INT HUP TERM
stop() {
  kill -INT "$pid" 2>/dev/null
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
  kill -QUIT "$pid" 2>/dev/null
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
"$@" "$bin/initdb" -D "$dir/data" -U tess -A trust -E UTF8 --locale=C -N >"$log" 2>&1 ||
  { cat "$log" >&2; rm -rf "$dir"; exit 1; }
"$@" "$bin/postgres" -D "$dir/data" -k "$dir" -p 5432 -c listen_addresses= \
  -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c autovacuum=off \
  -c wal_level=minimal -c max_wal_senders=0 -c max_connections=40 -c shared_buffers=16MB \
  >>"$log" 2>&1 &
pid=$!
i=0
until "$bin/pg_isready" -q -h "$dir" -p 5432 -U tess -d postgres; do
  if ! kill -0 "$pid" 2>/dev/null || [ $i -ge 1200 ]; then stop; cat "$log" >&2; rm -rf "$dir"; exit 1; fi
  sleep 0.05; i=$((i+1))
done
echo ready
cat >/dev/null
stop
rm -rf "$dir"
)sh";

// The directory of initdb and postgres: TESS_PG_BINDIR, else the newest Debian server version.
QString serverPrograms() {
    if (const char* env = std::getenv("TESS_PG_BINDIR"); env && *env)
        return QString::fromLocal8Bit(env);
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& v : versions) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
            return bin;
    }
    return QString();
}

std::unique_ptr<PgTestServer> g_server;
std::optional<std::string> g_startFailure;

class PgServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PgTestServer::StopIfRunning(); }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new PgServerEnvironment);

} // namespace

PgTestServer& PgTestServer::Instance() {
    if (g_startFailure)
        throw std::runtime_error(*g_startFailure);
    if (!g_server) {
        try {
            g_server.reset(new PgTestServer());
        } catch (const std::exception& e) {
            g_startFailure = e.what();
            throw;
        }
    }
    return *g_server;
}

void PgTestServer::StopIfRunning() {
    g_server.reset();
}

PgTestServer::PgTestServer() {
    const QString bin = serverPrograms();
    if (bin.isEmpty())
        throw std::runtime_error("the PostgreSQL server programs are missing: install Debian's postgresql "
                                 "package (scripts/setup does) or set TESS_PG_BINDIR");
    // The server's user must reach the directory: as root it is "nobody", and the run's own
    // temporary directory is private to root, so the server gets a directory of its own in /tmp.
    // The socket path must also stay short.
    const bool root = ::geteuid() == 0;
    QString base = QFileInfo(TestHome()).path();
    if (root || base.size() > 60)
        base = QStringLiteral("/tmp");
    QByteArray templ = QFile::encodeName(base + QStringLiteral("/tess-pg-XXXXXX"));
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot make a directory for the test server in " + base.toStdString());
    m_dir = QFile::decodeName(templ);

    QStringList args{QStringLiteral("-c"), QString::fromUtf8(kHelperScript), QStringLiteral("tess-pg"), bin,
                     m_dir};
    if (root) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(templ.constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            QDir(m_dir).removeRecursively();
            throw std::runtime_error("cannot hand the test server's directory to the user nobody");
        }
        args << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(nobody->pw_uid)
             << QStringLiteral("--regid=%1").arg(nobody->pw_gid) << QStringLiteral("--clear-groups")
             << QStringLiteral("--");
    }

    QElapsedTimer clock;
    clock.start();
    m_helper = std::make_unique<QProcess>();
    m_helper->setWorkingDirectory(m_dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    m_helper->setProcessEnvironment(env);
    m_helper->start(QStringLiteral("/bin/sh"), args);
    QByteArray said;
    while (!said.contains("ready\n")) {
        if (m_helper->state() == QProcess::NotRunning || clock.elapsed() > 120000) {
            m_helper->closeWriteChannel();
            m_helper->waitForFinished(30000);
            const std::string log = m_helper->readAllStandardError().toStdString();
            m_helper.reset();
            throw std::runtime_error("the test PostgreSQL server did not start:\n" + log);
        }
        m_helper->waitForReadyRead(200);
        said += m_helper->readAllStandardOutput();
    }
    std::fprintf(stderr, "[test server] PostgreSQL ready in %lld ms in %s\n",
                 static_cast<long long>(clock.elapsed()), templ.constData());
}

PgTestServer::~PgTestServer() {
    if (!m_helper)
        return;
    m_helper->closeWriteChannel();
    if (!m_helper->waitForFinished(60000)) {
        std::fprintf(stderr, "[test server] the server did not stop in time; %s may be left\n",
                     QFile::encodeName(m_dir).constData());
        m_helper->kill();
        m_helper->waitForFinished(5000);
    }
}

ServerAddress PgTestServer::address(const QString& database) const {
    return {QStringLiteral("host='%1' port=5432 user=tess dbname=%2").arg(m_dir, database)};
}

ServerAddress PgTestServer::createDatabase(const QString& templateName) {
    const QString name = QStringLiteral("t%1").arg(++m_databases);
    Database admin(Admin());
    // A file copy is quicker than the default for a small template with fsync off.
    admin.execScript(
        QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(name, templateName));
    return address(name);
}

ServerAddress PgTestServer::FreshDatabase() {
    return createDatabase(QStringLiteral("template1"));
}

ServerAddress PgTestServer::FreshStore() {
    // The store is made once and copied for each test.
    if (!m_storeTemplate) {
        {
            Database admin(Admin());
            admin.execScript(QStringLiteral("CREATE DATABASE store_template"));
        }
        Database db(address(QStringLiteral("store_template")));
        CreateServerSchema(db);
        m_storeTemplate = true;
    }
    return createDatabase(QStringLiteral("store_template"));
}
