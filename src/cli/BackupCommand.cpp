// tessarin-cli backup: a database directory saved into one ZIP archive, as "数据库备份" does.
#include "app/Backup.h"
#include "cli/Commands.h"
#include "cli/DataDirCommand.h"
#include "common/Namespaces.h"
#include "storage/TDM.h"

#include <QFileInfo>

namespace tess::cli {

namespace {

// Printed by -h/--help and after each usage error.
const char kBackupHelp[] = R"(Usage: tessarin-cli backup --data-dir DIR --out FILE.ZIP

Saves the database directory DIR (the one holding ZYDB.db, ModelFiles/, AreaSF.txt; or a data
directory with such a DB/ inside) into FILE.ZIP, as the menu entry "数据库备份" does. The
database enters as a consistent snapshot, so the program may keep running; the archive is
written beside FILE.ZIP, read back and checked, and only then renamed into place, so a failed
backup never leaves a partial file nor replaces an earlier one. FILE.ZIP may replace a regular
file that may be written (a symbolic link is followed); a directory, pipe, device or read-only
file stays as it is and the backup fails. A damaged store, or one without the program's tables,
is not backed up. What backups killed half-way left behind is removed first.

Exit status: 0 when the archive was written ("数据库备份完成：" and its path on stdout), 1 when
the backup failed (the reason is printed on stderr), 2 for wrong usage.
)";

class BackupCommand : public DataDirCommand {
public:
    // Both options take a value, and the command asks only for read access to the store.
    BackupCommand() : DataDirCommand("backup", kBackupHelp, {{"data-dir"}, {"out"}}, Access::Read) {}

protected:
    // Positional arguments are refused first, then a missing --data-dir or --out; each ends with
    // exit status 2.
    std::optional<int> checkUsage() override {
        if (const auto status = refuseExtraArguments())
            return status;
        return requireOptions({"data-dir", "out"});
    }

    int runOn() override {
        // The store passed the start checks; the backup reads it through a snapshot of its own.
        RefuseServerStore(dm().db());
        // The command's own store is closed after the server check and before ZipDataDir reads the
        // directory.
        closeStore();
        // The path is made absolute so the printed path names the archive whatever the working
        // directory.
        const QString target = QFileInfo(value("out")).absoluteFilePath();
        ZipDataDir(target, dbPath());
        // Out drops the "\r", so the message and the path land on two lines of stdout.
        Out(QStringLiteral(u"数据库备份完成：\r\n") + target);
        return kOk;
    }
};

} // namespace

std::unique_ptr<Command> MakeBackupCommand() {
    return std::make_unique<BackupCommand>();
}

} // namespace tess::cli
