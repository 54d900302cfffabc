#include "app/Backup.h"

#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "common/ZipErrorText.h"
#include "storage/Database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace tess::app {

namespace {

// Present in a staging directory from its creation until it has been swapped into place;
// it tells an unfinished staging directory from a store moved aside.
constexpr char16_t kStagingMarker[] = u".restore-staging";

// The tables every store of this program holds.
constexpr const char16_t* kStoreTables[] = {u"TContractClass", u"TDataPara",    u"TDataModel",
                                            u"TContractMain",  u"TLongTxtModN", u"TPara"};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The first table of the program the store lacks; empty when it has them all.
QString missingTable(Database& db) {
    for (const char16_t* table : kStoreTables) {
        const QString name = QString::fromUtf16(table);
        if (db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                      {name}) != QStringLiteral("1"))
            return name;
    }
    return QString();
}

// Snapshots and partial archives carry the id of the process writing them, so that a later run
// can tell the leftovers of a killed backup from the files of one still running.
QString snapshotDirPattern() {
    return QStringLiteral("tessarin-backup-%1-XXXXXX").arg(::getpid());
}
QString partPrefix() {
    return QStringLiteral(".part-%1-").arg(::getpid());
}

bool processRuns(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether a leftover named with a process id (or, from versions before the id was added, with
// none) is no longer in use: its process ended, or without an id it is over a day old.
bool abandoned(const QFileInfo& info, const QString& pidText) {
    if (info.ownerId() != ::getuid())
        return false;
    if (!pidText.isEmpty())
        return !processRuns(pidText.toLongLong());
    return info.lastModified().secsTo(QDateTime::currentDateTime()) > 24 * 3600;
}

QString errnoText() {
    return SystemErrorText(errno);
}

// Messages several steps of a backup or restore show.
QString backupWriteFailed(const QString& target, const QString& why) {
    return QStringLiteral(u"无法写入备份文件：%1（%2）").arg(target, why);
}
QString cannotReadFile(const QString& path, const QString& why = QString()) {
    if (why.isEmpty())
        return QStringLiteral(u"无法读取文件：") + path;
    return QStringLiteral(u"无法读取文件：%1（%2）").arg(path, why);
}
QString cannotMakeDir(const QString& path) {
    return QStringLiteral(u"无法创建目录：") + path;
}
// Reading the archive back after writing it failed at entry (empty: the archive itself).
QString readBackFailed(const QString& entry) {
    return QStringLiteral(u"备份文件写入后无法读回：") + entry;
}

// Absolute, cleaned, without trailing "/".
QString cleanDir(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentOf(const QString& cleanPath) {
    return QFileInfo(cleanPath).absolutePath();
}

// Creates every missing directory of path with mode 0700.
bool makePrivatePath(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = parentOf(path);
    if (parent != path && !makePrivatePath(parent))
        return false;
    if (::mkdir(encoded(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    ::chmod(encoded(path).constData(), 0700);
    return QFileInfo(path).isDir();
}

// A database side file that must never travel in a backup.
bool isJournalName(const QString& fileName) {
    return fileName.endsWith(QStringLiteral("-journal")) || fileName.endsWith(QStringLiteral("-wal")) ||
           fileName.endsWith(QStringLiteral("-shm"));
}

// Why an entry name must not be written, or an empty text when it is safe. Only plain relative
// paths made of ordinary components are written.
QString unsafeEntryReason(const QString& name) {
    if (name.startsWith(u'/') || (name.size() >= 2 && name.at(1) == u':'))
        return QStringLiteral(u"绝对路径");
    if (name.contains(u'\\'))
        return QStringLiteral(u"路径含反斜杠");
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return QStringLiteral(u"路径含控制字符");
    }
    QStringList parts = name.split(u'/');
    if (name.endsWith(u'/'))
        parts.removeLast();
    for (const QString& part : parts) {
        if (part == QStringLiteral(".."))
            return QStringLiteral(u"路径含上级目录");
        if (part.isEmpty() || part == QStringLiteral("."))
            return QStringLiteral(u"路径不规范");
    }
    const QString fileName = parts.isEmpty() ? QString() : parts.last();
    if (!name.endsWith(u'/') && isJournalName(fileName))
        return QStringLiteral(u"数据库日志文件");
    if (fileName == QString::fromUtf16(kStagingMarker))
        return QStringLiteral(u"内部标记文件");
    return QString();
}

// Closes a libzip archive handle on every path.
struct ZipHandle {
    zip_t* za = nullptr;
    ~ZipHandle() {
        if (za)
            zip_discard(za);
    }
};

QString zipErrorText(int code) {
    return ZipErrorText(code);
}

zip_t* openArchive(const QString& path, int flags, const QString& failText) {
    int code = 0;
    zip_t* za = zip_open(encoded(path).constData(), flags, &code);
    if (!za)
        throw BackupError(failText + zipErrorText(code));
    return za;
}

QByteArray sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BackupError(cannotReadFile(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Writes a new file with mode 0600 from the producer and syncs it; throws on any failure.
class PrivateFile {
public:
    explicit PrivateFile(const QString& path) : m_path(path) {
        m_fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw BackupError(QStringLiteral(u"无法创建文件：%1（%2）").arg(path, errnoText()));
        ::fchmod(m_fd, 0600);
    }
    ~PrivateFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void write(const char* data, qint64 size) {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw BackupError(QStringLiteral(u"写入文件失败：%1（%2）").arg(m_path, errnoText()));
            data += n;
            size -= n;
        }
    }
    void finish() {
        const bool ok = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!ok || !closed)
            throw BackupError(QStringLiteral(u"写入文件失败：%1（%2）").arg(m_path, errnoText()));
    }

private:
    QString m_path;
    int m_fd = -1;
};

void copyPrivately(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw BackupError(cannotReadFile(from));
    PrivateFile target(to);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            throw BackupError(cannotReadFile(from));
        if (n == 0)
            break;
        target.write(buffer.constData(), n);
    }
    target.finish();
}

// Every directory below root (root included), deepest first, synced to disk.
void syncTree(const QString& root) {
    QStringList dirs{root};
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        dirs << it.next();
    for (auto d = dirs.crbegin(); d != dirs.crend(); ++d)
        SyncPath(*d);
}

// Relative paths of every regular file below dir, sorted.
QStringList filesBelow(const QString& dir) {
    QStringList files;
    const QDir base(dir);
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}

// A name beside an existing directory that is not taken yet: base, base-2, base-3, ...
QString freeName(const QString& base) {
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

QString keptNameFor(const QString& dbDir, const QDateTime& when) {
    return freeName(dbDir + QStringLiteral(".before-restore-") +
                    when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString stagingPrefix(const QString& dbDir) {
    return parentOf(dbDir) + QStringLiteral("/.") + QFileInfo(dbDir).fileName() + QStringLiteral(".restore-");
}

void step(const RestoreOptions& options, RestoreStep at) {
    if (options.stepHook)
        options.stepHook(at);
}

UnzipReport unzipInto(const QString& ZipFileName, const QString& DestDir, const ZipLimits& limits,
                      const BackupProgress& progress, const std::function<void(int)>& entryHook) {
    if (!QFileInfo(ZipFileName).isFile())
        throw BackupError(QStringLiteral(u"ZIP文件不存在: ") + ZipFileName);
    const QString dest = cleanDir(DestDir);
    if (!makePrivatePath(dest))
        throw BackupError(cannotMakeDir(dest));

    ZipHandle archive;
    archive.za =
        openArchive(ZipFileName, ZIP_RDONLY | ZIP_CHECKCONS, QStringLiteral(u"备份文件无法打开或已损坏："));
    zip_t* za = archive.za;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0 || count > limits.maxEntries)
        throw BackupError(QStringLiteral(u"备份文件的条目过多（%1 个），不作还原。").arg(count));

    struct Item {
        zip_uint64_t index;
        QString name;
        qint64 size;
    };
    std::vector<Item> items;
    bool marked = false, hasDatabase = false;
    qint64 total = 0;
    QSet<QString> seen;
    UnzipReport report;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            throw BackupError(QStringLiteral(u"备份文件已损坏：") + ZipErrorText(zip_get_error(za)));
        const QString name = QString::fromUtf8(st.name);
        if (name.contains(QString::fromUtf16(kBackupMarker)))
            marked = true;
        const qint64 size = qint64(st.size);
        if (size < 0 || size > limits.maxTotalUncompressed - total)
            throw BackupError(QStringLiteral(u"备份文件解压后过大，不作还原。"));
        total += size;
        if ((st.valid & ZIP_STAT_COMP_SIZE) && size > limits.minRatioCheckSize &&
            qint64(st.comp_size) * limits.maxCompressionRatio < size)
            throw BackupError(QStringLiteral(u"备份文件中的条目压缩比异常，不作还原：") + name);
        if (seen.contains(name))
            throw BackupError(QStringLiteral(u"备份文件中有重复的条目，不作还原：") + name);
        seen.insert(name);
        if (!unsafeEntryReason(name).isEmpty()) {
            report.skipped << name;
            continue;
        }
        if (name == QString::fromUtf16(kDatabaseFileName))
            hasDatabase = true;
        items.push_back({zip_uint64_t(i), name, size});
    }
    if (!marked)
        throw BackupError(QStringLiteral(u"选定的文件不是Tessarin软件备份的压缩文件！"));
    if (!hasDatabase)
        throw BackupError(QStringLiteral(u"备份文件中没有数据库文件 ZYDB.db，不是数据库的备份，不作还原。"));

    qint64 done = 0;
    int lastPercent = -1;
    const auto reportProgress = [&] {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (progress && percent != lastPercent)
            progress(percent);
        lastPercent = percent;
    };
    reportProgress();
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int written = 0;
    for (const Item& item : items) {
        const QString target = dest + u'/' + item.name;
        if (item.name.endsWith(u'/')) {
            if (!makePrivatePath(cleanDir(target)))
                throw BackupError(cannotMakeDir(target));
            continue;
        }
        if (!makePrivatePath(parentOf(target)))
            throw BackupError(cannotMakeDir(parentOf(target)));
        zip_file_t* zf = zip_fopen_index(za, item.index, 0);
        if (!zf)
            throw BackupError(QStringLiteral(u"备份文件中的条目无法读取：%1（%2）")
                                  .arg(item.name, ZipErrorText(zip_get_error(za))));
        try {
            PrivateFile out(target);
            qint64 got = 0;
            for (;;) {
                const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
                if (n < 0)
                    throw BackupError(QStringLiteral(u"备份文件中的条目已损坏：%1（%2）")
                                          .arg(item.name, ZipErrorText(zip_file_get_error(zf))));
                if (n == 0)
                    break;
                got += n;
                // The declared size was checked against the limits; more data is damage.
                if (got > item.size)
                    throw BackupError(QStringLiteral(u"备份文件中的条目已损坏：") + item.name);
                out.write(buffer.constData(), n);
                done += n;
                reportProgress();
            }
            if (got != item.size)
                throw BackupError(QStringLiteral(u"备份文件中的条目已损坏：") + item.name);
            out.finish();
        } catch (...) {
            zip_fclose(zf);
            throw;
        }
        zip_fclose(zf);
        report.written << item.name;
        if (entryHook)
            entryHook(++written);
    }
    done = total;
    reportProgress();
    return report;
}

} // namespace

QString ServerStoreBackupText() {
    return QStringLiteral(
        u"数据库在服务器上，暂不能在本机备份或还原；请由服务器管理员备份服务器上的数据库。");
}

void RefuseServerStore(const Database& db) {
    if (db.isServer())
        throw BackupError(ServerStoreBackupText());
}

QString DefaultBackupName(const QDate& day) {
    return QStringLiteral(u"Tessarin备份") + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".ZIP");
}

QString RelPathOf(const QString& BaseDir, const QString& FullPath) {
    const QString base = cleanDir(BaseDir);
    const QString full = cleanDir(FullPath);
    if (full.compare(base, Qt::CaseInsensitive) == 0)
        return QStringLiteral(".");
    // The prefix must end at a directory boundary: "/data/DB2/x" is not below "/data/DB".
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    if (full.startsWith(prefix, Qt::CaseInsensitive))
        return full.mid(prefix.size());
    return QFileInfo(full).fileName();
}

namespace {

// Where a backup goes and what it is made from.
struct BackupPlan {
    QString source;    // the database directory, absolute and clean
    QString target;    // the file the archive lands on (a link followed)
    QString targetDir; // its directory
};

// Checks the source and the target: the target follows the rules of every output (a link is
// followed, anything but a regular file that may be written stays as it is), and inside the
// store a backup may only replace an earlier archive, never a file of the store.
BackupPlan planBackup(const QString& ZipFileName, const QString& SourceDir) {
    if (!QFileInfo(SourceDir).isDir())
        throw BackupError(QStringLiteral(u"源目录不存在: ") + SourceDir);
    BackupPlan plan;
    plan.source = cleanDir(SourceDir);
    const QString named = QFileInfo(ZipFileName).absoluteFilePath();
    if (!QFileInfo(parentOf(named)).isDir())
        throw BackupError(QStringLiteral(u"备份文件的目录不存在: ") + parentOf(named));
    if (QFileInfo(named).isDir())
        throw BackupError(QStringLiteral(u"备份文件名是一个目录: ") + named);
    unsigned existingMode = 0;
    QString refusal;
    const QByteArray landing = OutputTargetPath(named, &existingMode, &refusal);
    if (landing.isEmpty())
        throw BackupError(refusal);
    plan.target = QFileInfo(QFile::decodeName(landing)).absoluteFilePath();
    plan.targetDir = parentOf(plan.target);
    if (!QFileInfo(plan.targetDir).isDir())
        throw BackupError(QStringLiteral(u"备份文件的目录不存在: ") + plan.targetDir);
    const QString dbFile = plan.source + u'/' + QString::fromUtf16(kDatabaseFileName);
    if (!QFileInfo(dbFile).isFile())
        throw BackupError(QStringLiteral(u"数据库文件不存在: ") + dbFile);
    const QString canonicalSource = QFileInfo(plan.source).canonicalFilePath();
    const QString canonicalTargetDir = QFileInfo(plan.targetDir).canonicalFilePath();
    if ((canonicalTargetDir == canonicalSource || canonicalTargetDir.startsWith(canonicalSource + u'/')) &&
        QFileInfo::exists(plan.target) &&
        QFileInfo(plan.target).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) != 0)
        throw BackupError(QStringLiteral(u"备份文件不能覆盖数据目录中的文件: ") + plan.target);
    return plan;
}

// Every file of the store that enters the archive besides the database. The list is taken
// before any file of the backup exists, and the target itself is left out, so an archive
// written into the directory never contains itself.
QStringList filesToBackUp(const BackupPlan& plan) {
    const QString dbName = QString::fromUtf16(kDatabaseFileName);
    const QString targetCanonical = QFileInfo(plan.target).canonicalFilePath();
    QStringList files;
    for (const QString& rel : filesBelow(plan.source)) {
        const QString full = plan.source + u'/' + rel;
        if (rel == dbName || isJournalName(QFileInfo(rel).fileName()) ||
            QFileInfo(rel).fileName() == QString::fromUtf16(kStagingMarker))
            continue;
        if (cleanDir(full) == plan.target ||
            (!targetCanonical.isEmpty() && QFileInfo(full).canonicalFilePath() == targetCanonical))
            continue;
        files << full;
    }
    return files;
}

// Writes a consistent copy of the database (also while the program writes to it) to snapshot
// and checks it; returns the copy's SHA-256.
QByteArray snapshotDatabase(const QString& dbFile, const QString& snapshot) {
    try {
        Database live(dbFile);
        live.exec(QStringLiteral("VACUUM INTO ?"), {snapshot});
        live.close();
        ::chmod(encoded(snapshot).constData(), 0600);
        Database copy(snapshot);
        const QString verdict = copy.scalar(QStringLiteral("PRAGMA integrity_check"));
        if (verdict != QStringLiteral("ok"))
            throw BackupError(QStringLiteral(u"数据库未通过完整性检查，未作备份：") + verdict);
        // A store without the program's tables (an empty file, another program's database)
        // would restore into a program that cannot start.
        if (const QString table = missingTable(copy); !table.isEmpty())
            throw BackupError(QStringLiteral(u"数据库中缺少数据表 %1，不是本程序的数据库，未作备份：%2")
                                  .arg(table, dbFile));
        copy.close();
    } catch (const DbError& e) {
        throw BackupError(QStringLiteral(u"无法读取数据库，未作备份：") + e.message());
    }
    return sha256Of(snapshot);
}

// Writes the archive at temp: each file of paths under the entry name of the same index.
// Progress runs from 0 to 80.
void writeArchive(const QString& temp, const QString& target, const QStringList& names,
                  const QStringList& paths, const BackupProgress& progress) {
    ZipHandle archive;
    archive.za = openArchive(temp, ZIP_CREATE | ZIP_TRUNCATE, QStringLiteral(u"无法写入备份文件："));
    zip_t* za = archive.za;
    for (qsizetype i = 0; i < names.size(); ++i) {
        zip_source_t* src = zip_source_file(za, encoded(paths[i]).constData(), 0, 0);
        if (!src)
            throw BackupError(cannotReadFile(paths[i], ZipErrorText(zip_get_error(za))));
        const zip_int64_t index = zip_file_add(za, names[i].toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            throw BackupError(backupWriteFailed(target, ZipErrorText(zip_get_error(za))));
        }
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    if (progress) {
        zip_register_progress_callback_with_state(
            za, 0.01,
            [](zip_t*, double fraction, void* state) {
                (*static_cast<const BackupProgress*>(state))(int(fraction * 80));
            },
            nullptr, const_cast<BackupProgress*>(&progress));
    }
    if (zip_close(za) != 0)
        throw BackupError(backupWriteFailed(target, ZipErrorText(zip_get_error(za))));
    archive.za = nullptr;
}

// Reads the archive at temp back: every entry inflates with a good checksum under its name and
// the database entry (the first) is exactly the checked snapshot. Progress runs from 80 to 100.
void verifyArchive(const QString& temp, const QStringList& names, const QByteArray& snapshotHash,
                   const BackupProgress& progress) {
    ZipHandle archive;
    archive.za = openArchive(temp, ZIP_RDONLY | ZIP_CHECKCONS, readBackFailed(QString()));
    zip_t* za = archive.za;
    if (zip_get_num_entries(za, 0) != names.size())
        throw BackupError(QStringLiteral(u"备份文件写入后条目数不符。"));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const char* stored = zip_get_name(za, zip_uint64_t(i), 0);
        if (!stored || QString::fromUtf8(stored) != names[i])
            throw BackupError(QStringLiteral(u"备份文件写入后条目不符：") + names[i]);
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf)
            throw BackupError(readBackFailed(names[i]));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        zip_int64_t n = 0;
        while ((n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
            if (i == 0)
                hash.addData(QByteArrayView(buffer.constData(), n));
        }
        zip_fclose(zf);
        if (n < 0)
            throw BackupError(readBackFailed(names[i]));
        if (i == 0 && hash.result() != snapshotHash)
            throw BackupError(QStringLiteral(u"备份文件中的数据库与快照不符。"));
        if (progress)
            progress(80 + int((i + 1) * 20 / names.size()));
    }
}

} // namespace

void ZipDataDir(const QString& ZipFileName, const QString& SourceDir, const BackupProgress& progress) {
    const BackupPlan plan = planBackup(ZipFileName, SourceDir);
    RemoveBackupLeftovers(plan.targetDir);
    const QStringList files = filesToBackUp(plan);

    QTemporaryDir snapshotDir(QDir::tempPath() + u'/' + snapshotDirPattern());
    if (!snapshotDir.isValid())
        throw BackupError(QStringLiteral(u"无法创建临时目录：") + snapshotDir.errorString());
    const QString dbName = QString::fromUtf16(kDatabaseFileName);
    const QString snapshot = snapshotDir.filePath(dbName);
    const QByteArray snapshotHash = snapshotDatabase(plan.source + u'/' + dbName, snapshot);

    // Written beside the target under a hidden temporary name; renamed only once checked.
    PendingFile pending(plan.target, QFileInfo(plan.target).fileName() + partPrefix(), QString(), 0600);
    if (pending.createError() != 0)
        throw BackupError(backupWriteFailed(plan.target, SystemErrorText(pending.createError())));
    pending.close(); // libzip writes the archive by its name
    const QString temp = pending.path();

    QStringList names{dbName};
    QStringList paths{snapshot};
    for (const QString& full : files) {
        names << RelPathOf(plan.source, full);
        paths << full;
    }
    writeArchive(temp, plan.target, names, paths, progress);
    pending.setMode(0600);
    verifyArchive(temp, names, snapshotHash, progress);

    if (const int error = pending.commit(true); error != 0)
        throw BackupError(backupWriteFailed(plan.target, SystemErrorText(error)));
    if (progress)
        progress(100);
}

void RemoveBackupLeftovers(const QString& targetDir) {
    // "tessarin-backup-<pid>-XXXXXX" (QTemporaryDir's six characters), or without the id.
    static const QRegularExpression snapshotName(QStringLiteral("^tessarin-backup-(?:(\\d+)-)?\\w{6}$"));
    // ".<archive>.part-<pid>-XXXXXX", and libzip's own ".XXXXXX" beside that while it writes.
    static const QRegularExpression partName(
        QStringLiteral("^\\..+\\.part-(?:(\\d+)-)?\\w{6}(?:\\.\\w{6})?$"));
    const auto sweep = [](const QString& dir, const QRegularExpression& pattern, QDir::Filters kind) {
        if (dir.isEmpty())
            return;
        const QDir base(dir);
        for (const QFileInfo& info :
             base.entryInfoList(kind | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            const QRegularExpressionMatch match = pattern.match(info.fileName());
            if (!match.hasMatch() || !abandoned(info, match.captured(1)))
                continue;
            if (info.isDir())
                QDir(info.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(info.absoluteFilePath());
        }
    };
    sweep(QDir::tempPath(), snapshotName, QDir::Dirs);
    sweep(targetDir, partName, QDir::Files);
}

UnzipReport UnzipDataDir(const QString& ZipFileName, const QString& DestDir, const ZipLimits& limits,
                         const BackupProgress& progress) {
    return unzipInto(ZipFileName, DestDir, limits, progress, {});
}

void CheckStoreDirectory(const QString& dir) {
    const QString file = cleanDir(dir) + u'/' + QString::fromUtf16(kDatabaseFileName);
    if (!QFileInfo(file).isFile())
        throw BackupError(QStringLiteral(u"备份文件中没有数据库文件 ZYDB.db，不是数据库的备份，不作还原。"));
    try {
        Database db(file);
        const QString verdict = db.scalar(QStringLiteral("PRAGMA integrity_check"));
        if (verdict != QStringLiteral("ok"))
            throw BackupError(QStringLiteral(u"备份中的数据库已损坏（完整性检查未通过），不作还原：") +
                              verdict);
        if (const QString name = missingTable(db); !name.isEmpty())
            throw BackupError(QStringLiteral(u"备份中的数据库缺少数据表 %1，不作还原。").arg(name));
        db.close();
    } catch (const DbError& e) {
        throw BackupError(QStringLiteral(u"备份中的数据库无法打开，不作还原：") + e.message());
    }
}

RestoreResult RestoreDataDir(const QString& ZipFileName, const QString& DBDir,
                             const RestoreOptions& options) {
    if (!QFileInfo(ZipFileName).isFile())
        throw BackupError(QStringLiteral(u"ZIP文件不存在: ") + ZipFileName);
    const QString dbDir = cleanDir(DBDir);
    const QString parent = parentOf(dbDir);
    RecoverInterruptedRestore(dbDir);
    if (!makePrivatePath(parent))
        throw BackupError(cannotMakeDir(parent));
    const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();

    // The staging directory sits beside the store, on the same file system, so the swap is a rename.
    QByteArray stagingName = encoded(stagingPrefix(dbDir) + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(stagingName.data()))
        throw BackupError(QStringLiteral(u"无法创建还原用的临时目录：%1（%2）").arg(parent, errnoText()));
    const QString staging = QFile::decodeName(stagingName);
    RestoreResult result;
    try {
        PrivateFile marker(staging + u'/' + QString::fromUtf16(kStagingMarker));
        marker.finish();
        step(options, RestoreStep::Staging);
        const UnzipReport report =
            unzipInto(ZipFileName, staging, options.limits, options.progress, options.entryHook);
        result.skipped = report.skipped;

        // Files of the store the archive does not hold stay, as restoring over the directory would keep them.
        if (QFileInfo(dbDir).isDir()) {
            for (const QString& rel : filesBelow(dbDir)) {
                const QString fileName = QFileInfo(rel).fileName();
                if (isJournalName(fileName) || fileName == QString::fromUtf16(kStagingMarker) ||
                    QFileInfo::exists(staging + u'/' + rel))
                    continue;
                const QString to = staging + u'/' + rel;
                if (!makePrivatePath(parentOf(to)))
                    throw BackupError(cannotMakeDir(parentOf(to)));
                copyPrivately(dbDir + u'/' + rel, to);
            }
        }
        syncTree(staging);
        step(options, RestoreStep::Staged);
        CheckStoreDirectory(staging);
        step(options, RestoreStep::Checked);
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }

    const QByteArray dbName = encoded(dbDir);
    const QString markerInStore = dbDir + u'/' + QString::fromUtf16(kStagingMarker);
    const auto fail = [&](const QString& why) {
        QDir(staging).removeRecursively();
        throw BackupError(QStringLiteral(u"无法替换数据目录：%1（%2）").arg(dbDir, why));
    };
    if (!QFileInfo(dbDir).isDir()) {
        if (::rename(stagingName.constData(), dbName.constData()) != 0)
            fail(errnoText());
        step(options, RestoreStep::Swapped);
    } else {
        const QString kept = keptNameFor(dbDir, now);
        bool exchanged = false;
        if (!options.twoStepSwap) {
            // One atomic step: whenever the process stops, the store's name holds a complete directory.
            if (::renameat2(AT_FDCWD, stagingName.constData(), AT_FDCWD, dbName.constData(),
                            RENAME_EXCHANGE) == 0)
                exchanged = true;
            else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
                fail(errnoText());
        }
        if (exchanged) {
            step(options, RestoreStep::Swapped);
            // The staging name now holds the previous store: give it its lasting name.
            ::rename(stagingName.constData(), encoded(kept).constData());
        } else {
            // Two renames; a stop in between is undone by RecoverInterruptedRestore.
            if (::rename(dbName.constData(), encoded(kept).constData()) != 0)
                fail(errnoText());
            step(options, RestoreStep::Swapped);
            if (::rename(stagingName.constData(), dbName.constData()) != 0) {
                const QString why = errnoText();
                ::rename(encoded(kept).constData(), dbName.constData());
                fail(why);
            }
        }
        result.keptAs = kept;
    }
    ::unlink(encoded(markerInStore).constData());
    // The newest few set-aside directories are enough to undo a restore; more would fill the disk.
    {
        const QString baseName = QFileInfo(dbDir).fileName();
        QStringList kept = QDir(parent).entryList({baseName + QStringLiteral(".before-restore-*")},
                                                  QDir::Dirs | QDir::NoSymLinks, QDir::Name | QDir::Reversed);
        // The names carry the date and time of the restore: newest first.
        for (qsizetype i = kKeptRestores; i < kept.size(); ++i) {
            const QString path = parent + u'/' + kept[i];
            if (path != result.keptAs && QDir(path).removeRecursively())
                result.removed << path;
        }
    }
    SyncPath(dbDir);
    SyncPath(parent);
    step(options, RestoreStep::Done);
    return result;
}

QString RestoreDoneMessage(const RestoreResult& result) {
    QString message = QStringLiteral(u"数据库还原完成。");
    if (!result.keptAs.isEmpty())
        message += QStringLiteral(u"\r\n还原前的数据目录已保留为：") + result.keptAs +
                   QStringLiteral(u"\r\n（%1 中只保留最近 %2 次还原前的数据目录）")
                       .arg(QFileInfo(result.keptAs).absolutePath())
                       .arg(kKeptRestores);
    if (!result.skipped.isEmpty())
        message +=
            QStringLiteral(u"\r\n以下条目不安全，未写入：\r\n") + result.skipped.join(QStringLiteral("\r\n"));
    return message;
}

bool RecoverInterruptedRestore(const QString& DBDir) {
    const QString dbDir = cleanDir(DBDir);
    const QString parent = parentOf(dbDir);
    const QString baseName = QFileInfo(dbDir).fileName();
    const QDir parentDir(parent);
    if (!parentDir.exists())
        return true;
    bool ok = true;

    // Stopped between the two renames of a swap: the previous store goes back under its name.
    if (!QFileInfo::exists(dbDir)) {
        QStringList kept =
            parentDir.entryList({baseName + QStringLiteral(".before-restore-*")}, QDir::Dirs, QDir::Name);
        if (!kept.isEmpty())
            ok =
                ::rename(encoded(parent + u'/' + kept.last()).constData(), encoded(dbDir).constData()) == 0 &&
                ok;
    }
    const QString markerName = QString::fromUtf16(kStagingMarker);
    const QStringList leftovers =
        parentDir.entryList({u'.' + baseName + QStringLiteral(".restore-*")},
                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : leftovers) {
        const QString path = parent + u'/' + name;
        const QDir dir(path);
        if (dir.exists(markerName) || dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            // An unfinished staging directory: the store was never touched.
            ok = QDir(path).removeRecursively() && ok;
        } else {
            // The previous store after the atomic exchange, not yet renamed: keep it.
            const QString kept = keptNameFor(dbDir, QFileInfo(path).lastModified());
            ok = ::rename(encoded(path).constData(), encoded(kept).constData()) == 0 && ok;
        }
    }
    const QString markerInStore = dbDir + u'/' + markerName;
    if (QFileInfo::exists(markerInStore))
        ok = QFile::remove(markerInStore) && ok;
    return ok;
}

} // namespace tess::app
