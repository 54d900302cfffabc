/*
 * Keeps a database directory locked for as long as a DataDirLock object lives, through an
 * exclusive, non-blocking flock on the directory's lock file. Acquire opens or creates that file,
 * takes the lock and hands the descriptor to the new object; the destructor closes the descriptor,
 * which releases the lock. When another process already holds the lock, Acquire does not wait: it
 * returns nullptr with BusyMessage as the failure. Any other failure returns nullptr with the file
 * name and the system's error text.
 */
#include "common/DataDirLock.h"

#include "common/DataFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tess::common {

DataDirLock::~DataDirLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

// The path is made absolute and cleaned, so a relative "data/../DB" is shown as a full directory
// path.
QString DataDirLock::BusyMessage(const QString& dbPath) {
    return QStringLiteral(u"数据目录正被另一个程序使用：") + QDir::cleanPath(QDir(dbPath).absolutePath());
}

std::unique_ptr<DataDirLock> DataDirLock::Acquire(const QString& dbPath, QString* failure) {
    const QString file = DataFiles::LockFile(dbPath);
    const QByteArray name = QFile::encodeName(file);
    // O_CLOEXEC keeps programs the process starts from inheriting the descriptor, and with it the
    // lock.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EACCES) // one another account made: locking needs no write access
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *failure = QStringLiteral(u"无法锁定数据目录：%1（%2）")
                       .arg(file, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // An interrupted call is simply retried. EWOULDBLOCK means another holder and gives the busy
    // message; the descriptor is closed on every failure, so none is left open.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // errno is saved because the close that follows may overwrite it.
        const int error = errno;
        ::close(fd);
        *failure = error == EWOULDBLOCK ? BusyMessage(dbPath)
                                        : QStringLiteral(u"无法锁定数据目录：%1（%2）")
                                              .arg(file, QString::fromLocal8Bit(std::strerror(error)));
        return nullptr;
    }
    return std::unique_ptr<DataDirLock>(new DataDirLock(fd));
}

} // namespace tess::common
