#include "common/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateDir = 0700;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void syncDirectory(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes every byte, going on after short writes; the system's reason when it cannot.
QString writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return systemReason(errno);
        }
        data += n;
        size -= n;
    }
    return QString();
}

// Runs fill on a fresh private temporary file beside path, syncs it and renames it over path.
// fill returns the reason of a failure, empty on success. The temporary file never outlives a
// failure.
template <typename Fill> bool replaceThroughTemp(const QString& path, QString* errorText, Fill fill) {
    const QFileInfo target(path);
    QByteArray name = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                        QStringLiteral(".XXXXXX"));
    auto fail = [&](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    // mkstemp creates the file 0600 whatever the umask.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(systemReason(errno));
    QString why = fill(fd);
    if (why.isEmpty() && ::fchmod(fd, kPrivateFile) != 0)
        why = systemReason(errno);
    if (why.isEmpty() && ::fsync(fd) != 0)
        why = systemReason(errno);
    if (::close(fd) != 0 && why.isEmpty())
        why = systemReason(errno);
    if (why.isEmpty() && std::rename(name.constData(), QFile::encodeName(path).constData()) != 0)
        why = systemReason(errno);
    if (!why.isEmpty()) {
        ::unlink(name.constData());
        return fail(why);
    }
    syncDirectory(target.absolutePath());
    return true;
}

} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* errorText) {
    return replaceThroughTemp(path, errorText,
                              [&](int fd) { return writeAll(fd, content.constData(), content.size()); });
}

bool CopyFileAtomically(const QString& source, const QString& target, QString* errorText) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = in.errorString();
        return false;
    }
    return replaceThroughTemp(target, errorText, [&](int fd) {
        constexpr qint64 kBlock = 1024 * 1024;
        QByteArray block(kBlock, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(block.data(), kBlock);
            if (n < 0)
                return in.errorString();
            if (n == 0)
                return QString();
            if (QString why = writeAll(fd, block.constData(), n); !why.isEmpty())
                return why;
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
    return QStringLiteral(u"%1: %2").arg(shown, systemReason(error));
}

QByteArray directoryOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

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
