#pragma once

#include "cli/Command.h"
#include "common/Namespaces.h"
#include "common/Session.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tess::common {
class DataDirLock;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::cli {

// A command that works on a data directory (--data-dir): the database directory holding
// ZYDB.db, or a data directory holding it as DB/. execute() finds the directory, takes its lock
// when the command writes, opens the store with the program's start checks and loads the
// parameter row into the session, as the desktop program does at start, and then runs
// runOn(). Errors of the store are printed naming its file.
class DataDirCommand : public Command {
public:
    ~DataDirCommand() override;

protected:
    // What a command needs of the directory.
    enum class Access {
        Read,     // the store, opened and checked; other programs may use the directory meanwhile
        Write,    // the same, with the directory locked against other programs for the run
        LockOnly, // the directory locked; the store is not opened (it may be the damaged one)
    };

    DataDirCommand(const char* name, const char* help, std::initializer_list<OptionSpec> options,
                   Access access);

    // Usage checks before the directory is opened: the status to end with, or nullopt to go on.
    virtual std::optional<int> checkUsage() = 0;
    virtual int runOn() = 0;

    // The database directory, absolute, ending in "/".
    const QString& dbPath() const { return m_dbPath; }
    // The opened store (not with Access::LockOnly).
    TDM& dm() { return *m_dm; }
    // Closes the store, for work that reads the file on its own (a backup).
    void closeStore();

    // The category's name, or prints "分类不存在：" + code and returns nullopt.
    std::optional<QString> categoryName(const QString& code);
    // The records a command works on: all of the category, oldest first, when ids is null, else
    // the ids given, each of which must be one of the category's; prints the ones that are not
    // and returns nullopt.
    std::optional<QList<qint64>> chosenRecords(const QString& category, const QList<qint64>* ids);
    // Before the directory is opened (in checkUsage): a command whose options decide whether it
    // writes changes what it needs of the directory.
    void setAccess(Access access) { m_access = access; }

private:
    int execute() final;

    Access m_access;
    QString m_dbPath;
    Session m_session;
    std::unique_ptr<DataDirLock> m_lock;
    std::unique_ptr<TDM> m_dm;
};

// The database directory named by --data-dir: dataDir itself, or dataDir/DB when only that
// holds the store. Absolute, ending in "/".
QString DatabaseDirOf(const QString& dataDir);

} // namespace tess::cli
