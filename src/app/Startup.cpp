#include "app/Startup.h"

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "common/Session.h"
#include "storage/TDM.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

namespace tess::app {

namespace {

QString accountHome() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return QFile::decodeName(pw->pw_dir);
    return QDir::homePath();
}

// Copies every file and directory below from into to, except the file named skip at the top;
// existing files in the target are kept. The copies are private to the clerk.
bool copyTree(const QString& from, const QString& to, const QString& skip) {
    QDir source(from);
    if (!source.exists())
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = source.relativeFilePath(info.absoluteFilePath());
        if (relative == skip)
            continue;
        const QString target = to + relative;
        if (info.isDir()) {
            if (!MakePrivateDir(target))
                return false;
        } else if (!QFile::exists(target)) {
            // The iterator may list a file before its directory.
            MakePrivateDir(QFileInfo(target).absolutePath());
            if (!CopyFileAtomically(info.absoluteFilePath(), target))
                return false;
        }
    }
    return true;
}

} // namespace

void InitSessionPaths(Session& session, const QString& appDir) {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString temp;
    for (const char* var : {"TMP", "TMPDIR", "TEMP"}) {
        temp = env.value(QString::fromLatin1(var));
        if (!temp.isEmpty())
            break;
    }
    if (temp.isEmpty())
        temp = QStringLiteral("/tmp");
    QString home = env.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        home = accountHome();
    session.TempPath = DataFiles::DirWithSlash(temp);
    session.RootPath = DataFiles::DirWithSlash(home);
    session.AppPath = DataFiles::DirWithSlash(appDir);
    session.DBPath = DataFiles::DatabaseDir(session.AppPath);
}

QString ShippedFilesDir(const QString& programDir) {
    return DataFiles::DirWithSlash(QDir::cleanPath(programDir + QStringLiteral("/../share/tessarin")));
}

bool IsInstalledCopy(const QString& appPath) {
    return QFile::exists(appPath + QStringLiteral("Log108.png"));
}

QString DataDirFailureMessage() {
    return QStringLiteral(
        u"创建目录失败，请确认当前用户系统用户有足够的权限！\r\n或快捷方式点右键【以管理员身份打开】运行！");
}

QString StoreDamagedMessage(const QString& dbFile, const QString& findings) {
    return QStringLiteral(u"数据库文件已损坏，程序不能继续使用它：%1\r\n请从备份恢复该文件。\r\n检查结果：%2")
        .arg(dbFile, findings);
}

QString StoreOpenFailureMessage(const QString& dbFile, const QString& reason) {
    return QStringLiteral(u"无法打开数据库文件：%1\r\n原因：%2").arg(dbFile, reason);
}

std::unique_ptr<TDM> OpenCheckedStore(const QString& dbPath, QString* failure) {
    const QString dbFile = DataFiles::Database(dbPath);
    const QFileInfo store(dbFile);
    if (!store.exists()) {
        *failure = QStringLiteral(u"数据库文件不存在：") + dbFile;
        return nullptr;
    }
    // SQLite takes a zero-byte file for an empty database; it holds nothing of the clerk's.
    if (store.isFile() && store.size() == 0) {
        *failure = StoreDamagedMessage(dbFile, QStringLiteral(u"文件是空的（0 字节）"));
        return nullptr;
    }
    std::unique_ptr<TDM> dm;
    try {
        dm = std::make_unique<TDM>(dbPath);
    } catch (const DbError& e) {
        *failure = StoreOpenFailureMessage(dbFile, e.message());
        return nullptr;
    }
    // A damaged store is named at once, before the clerk works on data that may be lost.
    if (const QString damage = dm->db().quickCheck(); !damage.isEmpty()) {
        *failure = StoreDamagedMessage(dbFile, damage);
        return nullptr;
    }
    return dm;
}

QString DataDirPath(const Session& session) {
    const QString chosen =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("TESSARIN_DATA_DIR"));
    if (!chosen.isEmpty())
        return DataFiles::DirWithSlash(QDir(chosen).absolutePath());
    return DataFiles::DirWithSlash(session.RootPath) + QString::fromUtf16(kDataDirName);
}

bool CreateNewDataBaseInit(Session& session) {
    const QString dataDir = DataDirPath(session);
    const QString dbDir = DataFiles::DatabaseDir(dataDir);
    // Only the clerk may look into the data directory: it holds every contract.
    if (!QDir().mkpath(session.RootPath) || !MakePrivateDir(dataDir) || !MakePrivateDir(dbDir) ||
        !MakePrivateDir(DataFiles::ModelDir(dbDir)))
        return false;
    const QString dbFile = DataFiles::Database(dbDir);
    // A zero-byte store (what a copy cut short by a crash of an older version leaves) holds no
    // data and is replaced like a missing one.
    const QFileInfo store(dbFile);
    if (!store.exists() || (store.isFile() && store.size() == 0)) {
        // The database is copied last, synced and renamed into place, so that a copy cut short
        // is redone on the next start instead of leaving a truncated store behind.
        if (!copyTree(session.DBPath, dbDir, QString::fromUtf16(DataFiles::kDatabaseName)))
            return false;
        if (!CopyFileAtomically(DataFiles::Database(session.DBPath), dbFile))
            return false;
    }
    session.DBPath = dbDir;
    return true;
}

void LoadRegPara(Session& session, TDM& dm) {
    Statement st = dm.db().prepare(
        QStringLiteral("Select LogPass, MoneyUnit, UnLockPass, NetName, ClientVer, LastBakDate from TPara"));
    QString lastBak;
    if (st.step()) {
        session.LogPass = st.text(0);
        session.MoneyUnit = st.text(1);
        session.UnLockPass = st.text(2);
        session.SoftName = st.text(3);
        session.CurVer = st.text(4);
        lastBak = st.text(5);
    } else {
        session.LogPass.clear();
        session.MoneyUnit.clear();
        session.UnLockPass.clear();
        session.SoftName.clear();
        session.CurVer.clear();
    }
    QDate date;
    if (!lastBak.isEmpty())
        date = QDate::fromString(lastBak.left(10), QStringLiteral("yyyy-MM-dd"));
    session.LastBkDate = date.isValid() ? date : QDate::currentDate();
    if (session.LogPass == QString::fromUtf16(kFactoryLogPass))
        session.LogPass.clear();
}

QString CaptionFor(const QString& softName) {
    return softName.isEmpty() ? QStringLiteral("Tessarin") : softName;
}

} // namespace tess::app
