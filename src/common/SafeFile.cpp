#include "common/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess::common {

namespace {

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateDir = 0700;
// Any file a program creates starts from this; the umask takes its bits off.
constexpr mode_t kUsualFile = 0666;

QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Writes every byte, going on after short writes; 0 or the errno value of the failure.
int writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

void syncDirectory(const QByteArray& dir) {
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Six characters as mkstemp uses them.
QByteArray randomPart() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray part(6, Qt::Uninitialized);
    for (char& c : part)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return part;
}

} // namespace

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool SyncPath(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

PendingFile::PendingFile(const QString& target, const QString& namePrefix, const QString& nameSuffix,
                         unsigned createMode)
    : m_target(QFile::encodeName(target)) {
    const QByteArray stem = directoryOf(m_target) + "/." + QFile::encodeName(namePrefix);
    const QByteArray suffix = QFile::encodeName(nameSuffix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temp = stem + randomPart() + suffix;
        m_fd = ::open(m_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(createMode));
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_createError = errno;
        m_done = true; // nothing of ours to remove
    }
}

PendingFile::~PendingFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_done)
        ::unlink(m_temp.constData());
}

QString PendingFile::path() const {
    return QFile::decodeName(m_temp);
}

int PendingFile::write(const char* data, qint64 size) {
    return m_fd < 0 ? EBADF : writeAll(m_fd, data, size);
}

int PendingFile::setMode(unsigned mode) {
    if (m_fd >= 0)
        return ::fchmod(m_fd, mode_t(mode)) == 0 ? 0 : errno;
    return ::chmod(m_temp.constData(), mode_t(mode)) == 0 ? 0 : errno;
}

int PendingFile::close() {
    if (m_fd < 0)
        return 0;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int PendingFile::commit(bool sync) {
    if (m_done)
        return m_createError ? m_createError : EBADF;
    int error = 0;
    if (sync) {
        if (m_fd >= 0) {
            if (::fsync(m_fd) != 0)
                error = errno;
        } else if (!SyncPath(QFile::decodeName(m_temp))) {
            // Written by path (and perhaps replaced) by another writer: synced by path too.
            error = errno ? errno : EIO;
        }
    }
    if (const int closed = close(); closed != 0 && error == 0)
        error = closed;
    if (error == 0 && std::rename(m_temp.constData(), m_target.constData()) != 0)
        error = errno;
    if (error != 0)
        return error; // the destructor removes the temporary file
    m_done = true;
    if (sync)
        syncDirectory(directoryOf(m_target));
    return 0;
}

namespace {

// A private copy of path's content made by fill(PendingFile&), which returns the reason of a
// failure (empty on success), synced and renamed over path.
template <typename Fill> bool replacePrivately(const QString& path, QString* errorText, Fill fill) {
    auto fail = [&](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    const QFileInfo target(path);
    PendingFile file(target.absoluteFilePath(), target.fileName() + u'.', QString(), kPrivateFile);
    if (file.createError() != 0)
        return fail(SystemErrorText(file.createError()));
    if (QString why = fill(file); !why.isEmpty())
        return fail(why);
    // The umask may have taken bits the owner needs; the mode is set exactly.
    if (const int error = file.setMode(kPrivateFile); error != 0)
        return fail(SystemErrorText(error));
    if (const int error = file.commit(true); error != 0)
        return fail(SystemErrorText(error));
    return true;
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* errorText) {
    return replacePrivately(path, errorText, [&](PendingFile& file) {
        const int error = file.write(content.constData(), content.size());
        return error ? SystemErrorText(error) : QString();
    });
}

bool CopyFileAtomically(const QString& source, const QString& target, QString* errorText) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = in.errorString();
        return false;
    }
    return replacePrivately(target, errorText, [&](PendingFile& file) {
        constexpr qint64 kBlock = 1024 * 1024;
        QByteArray block(kBlock, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(block.data(), kBlock);
            if (n < 0)
                return in.errorString();
            if (n == 0)
                return QString();
            if (const int error = file.write(block.constData(), n); error != 0)
                return SystemErrorText(error);
        }
    });
}

bool MakePrivateDir(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), kPrivateDir) == 0)
        // The umask may have taken bits the owner needs; the mode is set exactly.
        return ::chmod(name.constData(), kPrivateDir) == 0;
    struct stat st {};
    return errno == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString ReadTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

namespace {

QString targetFailure(const QString& shown, int error) {
    if (error == ENAMETOOLONG)
        return QStringLiteral(u"文件名过长: ") + shown;
    return QStringLiteral(u"%1: %2").arg(shown, SystemErrorText(error));
}

// A new file is written unnamed in its directory and given its name only when complete, so
// nobody ever sees it half written, and the directory is changed once instead of twice (which
// is what keeps many writers in one directory apart). 0 when written; -1 when the system cannot
// do so or the name was taken meanwhile (the caller then writes through a temporary name);
// else the errno value of a failure after the file got its name (it is removed again).
int writeNewFile(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(directoryOf(path).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kUsualFile);
    if (fd < 0)
        return -1;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (writeAll(fd, bytes.constData(), bytes.size()) != 0 ||
        ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) != 0) {
        ::close(fd);
        return -1;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.constData());
        return error;
    }
    return 0;
}

} // namespace

bool WriteOutputAtomically(const QString& target, const QByteArray& bytes, QString* errorText) {
    const auto fail = [&](int error) {
        *errorText = targetFailure(target, error);
        return false;
    };
    unsigned existingMode = 0;
    const QByteArray path = OutputTargetPath(target, &existingMode, errorText);
    if (path.isEmpty())
        return false;
    const bool replacing = existingMode != 0;
    if (!replacing) {
        if (const int written = writeNewFile(path, bytes); written >= 0)
            return written == 0 || fail(written);
    }
    // The temporary name is short whatever the target's length, so that names up to the
    // system's limit can be written.
    PendingFile file(QFile::decodeName(path), QStringLiteral("tess-"), QStringLiteral(".tmp"),
                     replacing ? existingMode : kUsualFile);
    if (file.createError() != 0)
        return fail(file.createError());
    // A replaced file keeps its mode, which the umask may have narrowed on creation.
    if (replacing) {
        if (const int error = file.setMode(existingMode); error != 0)
            return fail(error);
    }
    if (const int error = file.write(bytes.constData(), bytes.size()); error != 0)
        return fail(error);
    if (const int error = file.commit(false); error != 0)
        return fail(error);
    return true;
}

QByteArray OutputTargetPath(const QString& shown, unsigned* existingMode, QString* errorText) {
    *existingMode = 0;
    QByteArray path = QFile::encodeName(shown);
    const auto refuse = [&](const QString& why) {
        *errorText = why;
        return QByteArray();
    };
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.size() > NAME_MAX)
        return refuse(QStringLiteral(u"文件名过长: ") + shown);
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            if (errno == ENOENT)
                return path; // a new file
            return refuse(targetFailure(shown, errno));
        }
        if (S_ISLNK(st.st_mode)) {
            if (links >= 40)
                return refuse(targetFailure(shown, ELOOP));
            QByteArray link(qsizetype(PATH_MAX), Qt::Uninitialized);
            const ssize_t n = ::readlink(path.constData(), link.data(), size_t(link.size()));
            if (n < 0)
                return refuse(targetFailure(shown, errno));
            if (n >= link.size())
                return refuse(targetFailure(shown, ENAMETOOLONG));
            link.truncate(qsizetype(n));
            path = link.startsWith('/') ? link : directoryOf(path) + '/' + link;
            continue;
        }
        if (!S_ISREG(st.st_mode))
            return refuse(QStringLiteral(u"目标不是普通文件，未覆盖: ") + shown);
        // Root passes access() for any file; a file without any write permission is still
        // taken as one not to be overwritten.
        if (::access(path.constData(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return refuse(QStringLiteral(u"目标文件只读，未覆盖: ") + shown);
        *existingMode = st.st_mode & 0777;
        return path;
    }
}

} // namespace tess::common
