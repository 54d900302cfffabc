#pragma once

#include "common/AppError.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/ZipLimits.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace tess::storage {
class Database;
}

namespace tess::app {

// Backup and restore of the database directory as one ZIP archive.
//
// A backup holds a consistent snapshot of the database (never the live file or its journal),
// is written beside its target, read back and checked, and only then renamed into place.
// A restore unpacks and checks the whole archive in a staging directory beside the database
// directory before anything of the store is touched, then swaps the directories; the previous
// directory is kept as "<name>.before-restore-<date-time>".

// A refused or failed backup or restore; message() is the text the user reads.
class BackupError : public AppError {
public:
    explicit BackupError(const QString& text) : AppError(text) {}
};

// Progress of a long step in percent (0..100). Called often; keep it cheap.
using BackupProgress = std::function<void(int percent)>;

// An archive counts as a backup of this program when an entry name contains this text.
inline constexpr const char16_t* kBackupMarker = DataFiles::kRegionTableName;
// The database file; a backup without it is not a backup of a store.
inline constexpr const char16_t* kDatabaseFileName = DataFiles::kDatabaseName;

// Backup and restore copy the SQLite file of the database directory. A store on a server is
// refused with this text (BackupError) before anything is closed or written.
QString ServerStoreBackupText();
void RefuseServerStore(const tess::storage::Database& db);

// "Tessarin备份" + yyyyMMdd + ".ZIP".
QString DefaultBackupName(const QDate& day);

// Entry name of FullPath below BaseDir: the rest after BaseDir and its separator ("." when
// they are the same directory); the file name alone when FullPath is not below BaseDir.
// Both are made absolute and lose trailing "/"; the prefix test ignores letter case.
QString RelPathOf(const QString& BaseDir, const QString& FullPath);

// Writes ZipFileName (replacing an earlier file only once the new one is complete and checked)
// with every regular file below SourceDir; the database enters as a snapshot, its -journal and
// -wal files and the archive itself never. The target follows the rules of every output
// (OutputTargetPath: a link is followed, a pipe, device or read-only file is refused); the
// archive is always private (0600). A store without the program's tables is refused. Throws
// BackupError; a failure leaves no partial file.
void ZipDataDir(const QString& ZipFileName, const QString& SourceDir, const BackupProgress& progress = {});

// Removes what backups killed half-way left behind: database snapshots in the temporary
// directory and partial archives in targetDir (when given), of processes that no longer run.
void RemoveBackupLeftovers(const QString& targetDir = QString());

// Outcome of unpacking an archive.
struct UnzipReport {
    QStringList skipped; // entry names not written (absolute, "..", journal files, ...)
    QStringList written; // relative paths of the files written
};

// Checks the archive (backup marker, limits, every entry readable) and writes its entries into
// DestDir, a new or empty directory (directories 0700, files 0600, each synced to disk).
// Unsafe entries are skipped. Throws BackupError; DestDir may then hold part of the archive.
UnzipReport UnzipDataDir(const QString& ZipFileName, const QString& DestDir, const ZipLimits& limits = {},
                         const BackupProgress& progress = {});

// Throws BackupError unless dir holds a database that opens, passes PRAGMA integrity_check and
// has every table of the program.
void CheckStoreDirectory(const QString& dir);

// Points in a restore at which a test may stop the process.
enum class RestoreStep { Staging, Staged, Checked, Swapped, Done };

struct RestoreOptions {
    BackupProgress progress;
    ZipLimits limits;
    // Called as each step is reached (tests only).
    std::function<void(RestoreStep)> stepHook;
    // Called after each entry written into the staging directory (tests only).
    std::function<void(int entry)> entryHook;
    // Swap by two renames instead of one atomic exchange, as on file systems without it.
    bool twoStepSwap = false;
    // Time stamp of the name the previous directory is kept under; now when invalid.
    QDateTime now;
};

struct RestoreResult {
    QString keptAs;      // full path the previous database directory was moved to
    QStringList skipped; // archive entries that were not written
    QStringList removed; // older kept directories removed, beyond the newest kKeptRestores
};

// How many directories set aside by restores ("DB.before-restore-…") are kept beside DBDir.
inline constexpr int kKeptRestores = 3;

// The message after a successful restore: where the previous directory was kept, that only the
// newest kKeptRestores are kept, and the entries that were not written. Lines end in "\r\n".
QString RestoreDoneMessage(const RestoreResult& result);

// Restores DBDir from the archive. Nothing in DBDir is written before the archive has been
// unpacked and checked; files of DBDir the archive lacks are carried over. Afterwards only the
// newest kKeptRestores previous directories stay. Throws BackupError, and DBDir is then
// exactly as before. The caller holds the data directory's lock (DataDirLock).
RestoreResult RestoreDataDir(const QString& ZipFileName, const QString& DBDir,
                             const RestoreOptions& options = {});

// Finishes or undoes what an interrupted restore left beside DBDir, so that DBDir is a complete
// directory again: staging leftovers are removed, a previous directory moved aside while DBDir
// was missing is put back. Returns false when something could not be tidied (nothing is lost).
bool RecoverInterruptedRestore(const QString& DBDir);

} // namespace tess::app
