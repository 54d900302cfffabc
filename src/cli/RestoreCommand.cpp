// tessarin-cli restore: a database directory put back from a backup archive, as "数据库还原" does.
#include "app/Backup.h"
#include "cli/Commands.h"
#include "cli/DataDirCommand.h"
#include "common/Namespaces.h"

namespace tess::cli {

namespace {

const char kRestoreHelp[] = R"(Usage: tessarin-cli restore --data-dir DIR FILE.ZIP

Puts the database directory DIR (or the DB/ of a data directory) back from a backup archive,
as the menu entry "数据库还原" does. The whole archive is unpacked and checked beside DIR first
(backup marker, size limits, the database's integrity and tables); entries with absolute paths,
".." or database journal files are never written. Only then is DIR swapped for the restored
directory; the previous one is kept as DIR.before-restore-<date-time>, and only the newest three
of these are kept. The message of the desktop program, naming the kept directory, goes to stdout.
While the desktop program or another command that writes has the directory open, the restore
is refused ("数据目录正被另一个程序使用：…").

Exit status: 0 when the directory was restored, 1 when the archive was refused or the restore
failed (the reason is printed on stderr; DIR is then unchanged), 2 for wrong usage.
)";

class RestoreCommand : public DataDirCommand {
public:
    // The store is not opened: restoring is the way out of a damaged one.
    RestoreCommand() : DataDirCommand("restore", kRestoreHelp, {{"data-dir"}}, Access::LockOnly) {}

protected:
    // Requires --data-dir and exactly one positional argument, the archive; anything else is a
    // usage error.
    std::optional<int> checkUsage() override {
        if (positional().size() != 1 || !has("data-dir"))
            return usageError(QStringLiteral(u"restore 需要 --data-dir 和一个备份文件"));
        return std::nullopt;
    }

    // The archive path and the database directory go to RestoreDataDir. Its result is turned into
    // the desktop program's message, printed on stdout, and the status is kOk.
    int runOn() override {
        Out(RestoreDoneMessage(RestoreDataDir(positional().first(), dbPath())));
        return kOk;
    }
};

} // namespace

// The factory that main's command table calls for "restore".
std::unique_ptr<Command> MakeRestoreCommand() {
    return std::make_unique<RestoreCommand>();
}

} // namespace tess::cli
