#pragma once

#include "common/Namespaces.h"
#include <QString>

using namespace tess::all;

// The throw-away home of this test run (HOME, TMPDIR, TMP, TEMP and XDG_CONFIG_HOME all point
// into it).
QString TestHome();

// Sets HOME/TMPDIR/TMP/TEMP/XDG_CONFIG_HOME to fresh directories below a new temporary directory
// and clears TESSARIN_DATA_DIR. Called by the test mains before anything else runs.
void SetUpTestEnvironment();

// Points XDG_CONFIG_HOME at a fresh empty directory and returns it: no remembered choice of an
// earlier test is seen.
QString FreshConfigHome();

// A fresh empty directory below the test home, unique per call.
QString FreshTestDir(const QString& label);

// Path of the shipped initial DB/ directory of the build tree.
QString ShippedDbDir();
