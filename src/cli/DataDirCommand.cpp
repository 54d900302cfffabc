/*
 * Finds the database directory named by --data-dir, locks it when the command writes, opens and
 * checks the store, and installs a session before handing control to runOn(). execute() is final,
 * so subclasses only supply checkUsage(), which runs before anything is opened, and runOn(), which
 * works through dbPath(), dm(), categoryName() and chosenRecords(). The lock and the store are
 * members, so they stay held for the whole run. Store errors, out-of-memory and other standard
 * exceptions thrown while the command runs are printed here and end in kFailed.
 */
#include "cli/DataDirCommand.h"

#include "app/Startup.h"
#include "catalogue/CategoryStore.h"
#include "common/AppError.h"
#include "common/DataDirLock.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/OutOfMemory.h"
#include "records/RecordCommands.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <new>
#include <vector>

namespace tess::cli {

QString DatabaseDirOf(const QString& dataDir) {
    // The directory itself wins whenever it holds the database file. The nested directory is taken
    // only when the top one lacks the file and the nested one has it. When neither has the file,
    // the result falls back to dataDir and the later open reports the problem there.
    const QString nested = DataFiles::DatabaseDir(dataDir);
    const QString dir =
        !QFileInfo::exists(DataFiles::Database(dataDir)) && QFileInfo::exists(DataFiles::Database(nested))
            ? nested
            : dataDir;
    // cleanPath drops "." and ".." parts, so two spellings of the same directory give the same
    // string for the lock and the store.
    return DataFiles::DirWithSlash(QDir::cleanPath(QDir(dir).absolutePath()));
}

DataDirCommand::DataDirCommand(const char* name, const char* help, std::initializer_list<OptionSpec> options,
                               Access access)
    : Command(name, help, options), m_access(access) {}

DataDirCommand::~DataDirCommand() = default;

void DataDirCommand::closeStore() {
    // Only the store is released here; m_lock keeps the directory locked. dm() must not be called
    // after this.
    m_dm.reset();
}

std::optional<QString> DataDirCommand::categoryName(const QString& code) {
    for (const CategoryRow& row : CategoryStore(dm()).ReadAll())
        if (row.TypeCode == code)
            return row.TypeName;
    Err(QStringLiteral(u"分类不存在：") + code);
    return std::nullopt;
}

std::optional<QList<qint64>> DataDirCommand::chosenRecords(const QString& category,
                                                           const QList<qint64>* ids) {
    RecordListQuery query;
    query.TypeCode = category;
    // Without sort keys the list is newest first; commands go oldest first.
    std::vector<qint64> stored = ReadRecordListIds(dm().db(), query);
    // Reversing turns the newest-first list into oldest first: ids read as 9, 5, 2 become 2, 5, 9.
    std::reverse(stored.begin(), stored.end());
    if (!ids)
        return QList<qint64>(stored.begin(), stored.end());
    const QSet<qint64> known(stored.begin(), stored.end());
    QList<qint64> unknown;
    for (qint64 id : *ids)
        if (!known.contains(id))
            unknown << id;
    if (!unknown.isEmpty()) {
        Err(QStringLiteral(u"分类 %1 中没有这些记录：%2").arg(category, JoinedIds(unknown)));
        return std::nullopt;
    }
    // The ids are returned as the caller gave them, in the caller's order and with any repeats,
    // not re-sorted into the category's order.
    return *ids;
}

int DataDirCommand::execute() {
    if (const auto status = checkUsage())
        return *status;
    m_dbPath = DatabaseDirOf(value("data-dir"));
    QString failure;
    // Only writing and lock-only commands take the lock; a read leaves the directory open to other
    // programs.
    if (m_access != Access::Read) {
        m_lock = DataDirLock::Acquire(m_dbPath, &failure);
        if (!m_lock) {
            Err(failure);
            return kFailed;
        }
    }
    const QString dbFile = DataFiles::Database(m_dbPath);
    // The guard clears the current session on every way out of execute(), whether an early return
    // or an exception. This keeps the global pointer from being left set to m_session after the
    // run.
    struct SessionInUse {
        ~SessionInUse() { Session::setCurrent(nullptr); }
    } sessionInUse;
    try {
        // With LockOnly the store is never opened and no session is set, so runOn() must not call
        // dm().
        if (m_access != Access::LockOnly) {
            m_dm = OpenCheckedStore(m_dbPath, &failure);
            if (!m_dm) {
                Err(failure);
                return kFailed;
            }
            // As the program after start: the money unit of capital amounts and the like.
            m_session.DBPath = m_dbPath;
            m_session.ClientVer = QString::fromUtf16(kClientVersion);
            LoadRegPara(m_session, *m_dm);
            Session::setCurrent(&m_session);
        }
        return runOn();
    } catch (const DbError& e) {
        Err(StorageErrorText(e.message()) + QStringLiteral(u"\n数据库文件：") + dbFile);
    } catch (const std::bad_alloc&) {
        Err(OutOfMemoryText());
    } catch (const std::exception& e) {
        Err(ErrorText(e));
    }
    return kFailed;
}

} // namespace tess::cli
