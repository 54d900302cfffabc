#include "common/Namespaces.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace tess::all;

int main(int argc, char** argv) {
    SetUpTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // The throw-away home goes with the run; nothing is left in the real temporary directory.
    QDir(TestHome()).removeRecursively();
    return status;
}
