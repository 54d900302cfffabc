#pragma once

#include "AppTestSupport.h"
#include "app/ui/TfrmMain.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "support/ScriptedUserPrompt.h"

#include <memory>

using namespace tess::all;

// The program's main window on a fresh home and installation, as the program starts it.
struct MainFixture {
    MainFixture() : install(MakeInstallDir()), home(UseFreshHome()) {}
    std::unique_ptr<TfrmMain> make() { return std::make_unique<TfrmMain>(session, prompt, install); }
    QString dbDir() const { return home + QStringLiteral("MerrowLinuxV5Data/DB/"); }
    QString install;
    QString home;
    Session session;
    ScriptedUserPrompt prompt;
};
