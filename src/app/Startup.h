#pragma once

#include "common/Namespaces.h"

#include <QString>

#include <memory>

namespace tess::common {
struct Session;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::app {

// The factory default login password of the initial database; it counts as no password.
inline constexpr char16_t kFactoryLogPass[] = u"888";

// Fixes the session's paths at main window creation: AppPath from appDir (the shipped files), RootPath from
// HOME (else the account's home), TempPath from TMP/TMPDIR/TEMP (else /tmp), DBPath = AppPath + "DB/". Every
// path ends in "/".
void InitSessionPaths(Session& session, const QString& appDir);

// The directory of the files the program ships (DB/, Log108.png, the manual), ending in "/":
// share/tessarin/ beside the bin/ directory the program runs from. An installation under any
// prefix and the build tree are laid out alike.
QString ShippedFilesDir(const QString& programDir);

// True when appDir holds the installation marker Log108.png.
bool IsInstalledCopy(const QString& appPath);

// The data directory, ending in "/": the directory TESSARIN_DATA_DIR names when it is set (a
// clerk who keeps the data on another disk, tests), else RootPath + "MerrowLinuxV5Data/".
QString DataDirPath(const Session& session);

// Prepares DataDirPath() + "DB/": creates the directories, copies the shipped DB/ when no
// ZYDB.db is there yet (never overwriting), creates ModelFiles/, and points DBPath at it.
// On failure returns false and leaves DBPath at the value current when the failure happened.
bool CreateNewDataBaseInit(Session& session);

// The message shown when the data directory cannot be prepared.
QString DataDirFailureMessage();

// The message shown at start when the store fails its consistency check: names the file and
// gives the engine's findings.
QString StoreDamagedMessage(const QString& dbFile, const QString& findings);

// The message shown when the store of the data directory cannot be opened, naming the file.
QString StoreOpenFailureMessage(const QString& dbFile, const QString& reason);

// Opens the store of the database directory dbPath and runs the checks every start makes before
// anything reads or writes it: the file is there and not empty (what a copy cut short leaves),
// it is the program's store, and it passes the engine's quick check. Returns the data module,
// or nullptr with *failure set to the message the user reads, which names the file.
std::unique_ptr<TDM> OpenCheckedStore(const QString& dbPath, QString* failure);

// Loads the parameter row into the session values and fixes the caption text; the factory
// default password is cleared. Database errors pass to the caller.
void LoadRegPara(Session& session, TDM& dm);

// The caption of the main window for a display name: the name, or "Tessarin" when empty.
QString CaptionFor(const QString& softName);

// Directory name of the data directory inside the home directory.
inline constexpr char16_t kDataDirName[] = u"MerrowLinuxV5Data/";

} // namespace tess::app
