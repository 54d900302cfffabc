#pragma once

#include "common/Namespaces.h"
#include "storage/Database.h"

#include <QString>
#include <memory>

using namespace tess::all;

class QProcess;

// A PostgreSQL server of the test program's own: made by initdb in a fresh temporary directory
// (once per test program), listening on a Unix socket in that directory only, with settings for
// speed rather than safety, run as "nobody" when the tests run as root. It starts on first use
// and is stopped, and its directory removed, when the run ends (a gtest environment), a failed
// test included; a helper shell process does the stopping, so a test program that dies leaves no
// server behind either. Starting it fails the test that asked (an exception) with the server's
// log; it is never skipped.
class PgTestServer {
public:
    static PgTestServer& Instance();
    // Stops the server of this program if it runs (the environment calls it at the end).
    static void StopIfRunning();
    ~PgTestServer();

    // A new empty database.
    ServerAddress FreshDatabase();
    // A new database holding the program's store (its schema, as CreateServerSchema makes it).
    ServerAddress FreshStore();
    // The server's own database "postgres", for creating databases and ending connections.
    ServerAddress Admin() const { return address(QStringLiteral("postgres")); }
    const QString& directory() const { return m_dir; }

private:
    PgTestServer();
    ServerAddress address(const QString& database) const;
    ServerAddress createDatabase(const QString& templateName);

    QString m_dir;
    std::unique_ptr<QProcess> m_helper;
    int m_databases = 0;
    bool m_storeTemplate = false;
};
