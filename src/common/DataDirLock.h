#pragma once

#include <QString>

#include <memory>

namespace tess::common {

// The lock that keeps two programs from writing one data directory at once: the desktop
// program and every command that writes the store hold it from start to end, so that a restore
// never swaps the directory under a program that still has the store open. It is an advisory
// lock (flock) on DataFiles::LockFile; the system releases it when the process ends, however it
// ends, so a crash never leaves the directory locked.
class DataDirLock {
public:
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    // Locks the database directory dbPath, or returns nullptr with *failure set: BusyMessage()
    // when another program holds it, else why the lock file cannot be made.
    static std::unique_ptr<DataDirLock> Acquire(const QString& dbPath, QString* failure);

    // "数据目录正被另一个程序使用：" + the database directory.
    static QString BusyMessage(const QString& dbPath);

private:
    explicit DataDirLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace tess::common
