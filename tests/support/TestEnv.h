#pragma once

#include <QString>

// The throw-away home of this test run (HOME, TMPDIR, TMP and TEMP all point into it).
QString TestHome();

// Sets HOME/TMPDIR/TMP/TEMP to fresh directories below a new temporary directory.
// Called by the test mains before anything else runs.
void SetUpTestEnvironment();

// A fresh empty directory below the test home, unique per call.
QString FreshTestDir(const QString& label);

// Path of the shipped initial DB/ directory of the build tree.
QString ShippedDbDir();
