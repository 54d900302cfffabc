/*
 * Tests the start-up steps and the checks made before a store is used. InitSessionPaths fills a
 * Session's temp, application, root and database paths from an install directory and the
 * environment. CreateNewDataBaseInit then points DBPath at a per-user data directory and copies
 * the shipped store and companion files there only when no usable store exists; if that directory
 * cannot be made, it returns false and DBPath stays on the installation's DB directory.
 * InitSessionPaths must run before CreateNewDataBaseInit. OpenCheckedStore refuses stores that
 * cannot be used, and LoadRegPara copies the parameter row into the Session.
 */
#include "app/Startup.h"
#include "AppTestSupport.h"
#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "common/Session.h"
#include "convert/ChnMoney.h"
#include "storage/TDM.h"
#include "support/DamagedStore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tess::all;

namespace {
// Builds the expected database directory below a home path. The home from UseFreshHome already
// ends in a slash, so no separator is added here.
QString dataDb(const QString& home) {
    return home + QStringLiteral("MerrowLinuxV5Data/DB/");
}
} // namespace

// TMP wins over TMPDIR. With both set, the temp path comes from TMP; once TMP is removed, TMPDIR
// is used. Each path gets exactly one trailing slash whether or not the install path had one, as
// the two calls with "/opt/tess" and "/opt/tess/" show.
TEST(Startup, PathsEndInSlashAndTempFollowsTheVariablesInOrder) {
    Session s;
    // TMP is saved so it can be put back at the end; an empty value is treated as unset and is not
    // restored.
    const QByteArray oldTmp = qgetenv("TMP");
    qputenv("TMP", "/var/tmpA");
    qputenv("TMPDIR", "/var/tmpB");
    InitSessionPaths(s, QStringLiteral("/opt/tess"));
    EXPECT_EQ(s.TempPath, QStringLiteral("/var/tmpA/"));
    EXPECT_EQ(s.AppPath, QStringLiteral("/opt/tess/"));
    EXPECT_EQ(s.DBPath, QStringLiteral("/opt/tess/DB/"));
    EXPECT_TRUE(s.RootPath.endsWith(u'/'));
    qunsetenv("TMP");
    InitSessionPaths(s, QStringLiteral("/opt/tess/"));
    EXPECT_EQ(s.TempPath, QStringLiteral("/var/tmpB/"));
    EXPECT_EQ(s.AppPath, QStringLiteral("/opt/tess/"));
    // TMPDIR is pointed back at the test home's tmp directory so later tests in the same process
    // do not use /var/tmpB.
    qputenv("TMPDIR", QFile::encodeName(TestHome() + QStringLiteral("/tmp")));
    if (!oldTmp.isEmpty())
        qputenv("TMP", oldTmp);
}

// The program looks for its files in share/tessarin beside its bin/ directory, wherever that is
// installed; the build tree is laid out the same way, so the program runs from it too.
TEST(Startup, ShippedFilesLieBesideTheProgramDirectory) {
    // Both inputs map to share/tessarin beside their bin directory, so a trailing slash on the
    // program directory makes no difference.
    EXPECT_EQ(ShippedFilesDir(QStringLiteral("/usr/bin")), QStringLiteral("/usr/share/tessarin/"));
    EXPECT_EQ(ShippedFilesDir(QStringLiteral("/home/a/prefix/bin/")),
              QStringLiteral("/home/a/prefix/share/tessarin/"));
    // The build tree must be laid out like an installation: IsInstalledCopy must accept its share
    // directory, and each file a start copies or opens must be present there.
    const QString built = ShippedFilesDir(QStringLiteral(TESS_BIN_DIR));
    EXPECT_EQ(built, QStringLiteral(TESS_SHARE_DIR "/"));
    EXPECT_TRUE(IsInstalledCopy(built));
    for (const char16_t* name :
         {u"DB/ZYDB.db", u"DB/Empty.docx", u"DB/Empty.xlsx", u"DB/AreaSF.txt", u"使用说明.html"})
        EXPECT_TRUE(QFileInfo(built + QString::fromUtf16(name)).isFile())
            << QString::fromUtf16(name).toStdString();
}

// A first start copies the shipped store and companion files into the home data directory and
// creates ModelFiles. A second start over existing data copies nothing, so an inserted row and a
// deleted Empty.docx both survive.
TEST(Startup, FirstStartCopiesShippedDbAndSecondStartKeepsData) {
    const QString install = MakeInstallDir();
    const QString home = UseFreshHome();
    Session s;
    InitSessionPaths(s, install);
    ASSERT_TRUE(IsInstalledCopy(s.AppPath));
    ASSERT_TRUE(CreateNewDataBaseInit(s));
    const QString db = dataDb(home);
    EXPECT_EQ(s.DBPath, db);
    for (const char* name : {"ZYDB.db", "Empty.docx", "Empty.xlsx", "AreaSF.txt"})
        EXPECT_TRUE(QFile::exists(db + QString::fromLatin1(name))) << name;
    EXPECT_TRUE(QDir(db + QStringLiteral("ModelFiles")).exists());
    // Hidden files are listed too, because a leftover copy whose name starts with a dot would not
    // show without QDir::Hidden.
    for (const QString& name : QDir(db).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(u'.')) << "temporary copy left behind: " << name.toStdString();

    {
        // The scope ends this TDM before the second start, so the store is closed when
        // CreateNewDataBaseInit looks at it again.
        TDM dm(s.DBPath);
        dm.db().exec(QStringLiteral("Insert into TContractClass (TypeCode, TypeName) values ('0001', ?)"),
                     {QStringLiteral(u"买卖合同")});
    }
    QFile::remove(db + QStringLiteral("Empty.docx")); // a user's change to the companion files stays too

    Session again;
    InitSessionPaths(again, install);
    ASSERT_TRUE(CreateNewDataBaseInit(again));
    TDM dm(again.DBPath);
    EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("Select TypeName from TContractClass")),
              QStringLiteral(u"买卖合同"));
    EXPECT_FALSE(QFile::exists(db + QStringLiteral("Empty.docx"))) << "nothing is copied over existing data";
}

// A data directory that already has a store but no ModelFiles gets only the directory. The store
// keeps its TPara row, and companion files such as AreaSF.txt are not copied in.
TEST(Startup, MissingModelFilesIsCreatedWithoutTouchingTheDatabase) {
    const QString install = MakeInstallDir();
    const QString home = UseFreshHome();
    const QString db = dataDb(home);
    QDir().mkpath(db);
    // The store is placed by hand, so the data directory holds a store and nothing else.
    QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), db + QStringLiteral("ZYDB.db"));
    {
        TDM dm(db);
        dm.db().exec(QStringLiteral("Insert into TPara (NetName) values ('mine')"));
    }
    Session s;
    InitSessionPaths(s, install);
    ASSERT_TRUE(CreateNewDataBaseInit(s));
    EXPECT_TRUE(QDir(db + QStringLiteral("ModelFiles")).exists());
    EXPECT_FALSE(QFile::exists(db + QStringLiteral("AreaSF.txt"))) << "an existing store is not refilled";
    TDM dm(db);
    EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("Select NetName from TPara")), QStringLiteral("mine"));
}

// Every contract lives in the data directory: the directories are the clerk's alone and the
// store (with its journal while a write is under way) and side files are readable by the owner
// only, whatever the umask.
TEST(Startup, DataDirectoryIsPrivateWhateverTheUmask) {
    // Returns the permission bits of a path. When stat fails it returns 01000, which none of the
    // checks expect, so a missing file fails the comparison instead of passing.
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 01000u;
    };
    // Each umask, from none to 077, must give the same modes, so the result cannot come from the
    // process umask. Every round uses a fresh install and home.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        const QString install = MakeInstallDir();
        const QString home = UseFreshHome();
        // The old umask is restored after the work and before the ASSERT, so a failed assertion
        // does not leave the changed umask for later tests.
        const mode_t before = ::umask(mask);
        Session s;
        InitSessionPaths(s, install);
        const bool prepared = CreateNewDataBaseInit(s);
        const bool sideWritten =
            WriteFileAtomically(s.DBPath + QStringLiteral("0001ColWidth.Txt"), "序号\t60\n");
        QString journalMode;
        {
            TDM dm(s.DBPath);
            // The journal exists only while the write transaction is open, so its mode is read
            // inside this block, before the Transaction is destroyed.
            Transaction tx(dm.db());
            dm.db().exec(
                QStringLiteral("Insert into TContractClass (TypeCode, TypeName) values ('0001', 'a')"));
            // QString::number with base 8 gives octal text: mode 0600 becomes "600", and a missing
            // journal gives "1000".
            journalMode = QString::number(mode(s.DBPath + QStringLiteral("ZYDB.db-journal")), 8);
        }
        ::umask(before);
        ASSERT_TRUE(prepared && sideWritten) << "umask " << mask;
        const QString data = home + QStringLiteral("MerrowLinuxV5Data");
        for (const QString& dir :
             {data, data + QStringLiteral("/DB"), data + QStringLiteral("/DB/ModelFiles")})
            EXPECT_EQ(mode(dir), 0700u) << dir.toStdString() << " umask " << mask;
        for (const char* name : {"ZYDB.db", "Empty.docx", "AreaSF.txt", "0001ColWidth.Txt"})
            EXPECT_EQ(mode(s.DBPath + QString::fromLatin1(name)), 0600u) << name << " umask " << mask;
        EXPECT_EQ(journalMode, QStringLiteral("600")) << "umask " << mask;
    }
}

// A zero-byte store (a first copy cut short) holds nothing and is replaced like a missing one.
TEST(Startup, ZeroByteStoreIsReplacedByTheShippedOne) {
    const QString install = MakeInstallDir();
    const QString home = UseFreshHome();
    const QString db = dataDb(home);
    QDir().mkpath(db);
    QFile empty(db + QStringLiteral("ZYDB.db"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    Session s;
    InitSessionPaths(s, install);
    ASSERT_TRUE(CreateNewDataBaseInit(s));
    // A size equal to the shipped store's shows the empty file was replaced. A TContractClass
    // count of 0 shows it is the shipped, empty store.
    EXPECT_EQ(QFileInfo(db + QStringLiteral("ZYDB.db")).size(),
              QFileInfo(ShippedDbDir() + QStringLiteral("ZYDB.db")).size());
    TDM dm(db);
    EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("Select count(*) from TContractClass")), QStringLiteral("0"));
}

TEST(Startup, HomeWithTrailingSlashGivesASingleSeparator) {
    const QString install = MakeInstallDir();
    const QString home = UseFreshHome(); // ends in "/"
    Session s;
    InitSessionPaths(s, install);
    ASSERT_TRUE(CreateNewDataBaseInit(s));
    // UseFreshHome ends in "/", so joining must not add a second separator; the check for "//"
    // catches a doubled one anywhere in the path.
    EXPECT_EQ(s.DBPath, home + QStringLiteral("MerrowLinuxV5Data/DB/"));
    EXPECT_FALSE(s.DBPath.contains(QStringLiteral("//")));
}

// TESSARIN_DATA_DIR moves the whole data directory (first copy included); HOME is left alone.
TEST(Startup, DataDirectoryVariableReplacesTheOneInHome) {
    const QString install = MakeInstallDir();
    const QString home = UseFreshHome();
    // This directory does not exist yet, so CreateNewDataBaseInit must create it, including the
    // parent levels under the fresh test directory.
    const QString elsewhere = FreshTestDir(QStringLiteral("disk")) + QStringLiteral("/tessarin-data");
    qputenv("TESSARIN_DATA_DIR", QFile::encodeName(elsewhere));
    Session s;
    InitSessionPaths(s, install);
    EXPECT_EQ(DataDirPath(s), elsewhere + u'/');
    const bool prepared = CreateNewDataBaseInit(s);
    // The variable is removed before the ASSERT so a failed start does not leave it set for later
    // tests. Once it is removed, DataDirPath falls back to the home path, and no directory was
    // made in home.
    qunsetenv("TESSARIN_DATA_DIR");
    ASSERT_TRUE(prepared);
    EXPECT_EQ(s.DBPath, elsewhere + QStringLiteral("/DB/"));
    EXPECT_TRUE(QFile::exists(s.DBPath + QStringLiteral("ZYDB.db")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("MerrowLinuxV5Data")));
    EXPECT_EQ(DataDirPath(s), home + QStringLiteral("MerrowLinuxV5Data/"));
}

TEST(Startup, UnusableHomeFailsAndKeepsTheInstallationDb) {
    const QString install = MakeInstallDir();
    // A file where the home directory should be: nothing can be created below it, even as root.
    const QString blocked = FreshTestDir(QStringLiteral("blocked")) + QStringLiteral("/home");
    // A regular file stands where HOME points, so no directory can be made below it.
    // CreateNewDataBaseInit returns false, DBPath stays at the installation's DB directory, and
    // the failure message is kept for display, with a \r\n line break.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("HOME", QFile::encodeName(blocked));
    Session s;
    InitSessionPaths(s, install);
    EXPECT_FALSE(CreateNewDataBaseInit(s));
    EXPECT_EQ(s.DBPath, install + QStringLiteral("DB/"));
    EXPECT_EQ(DataDirFailureMessage(), QStringLiteral(u"创建目录失败，请确认当前用户系统用户有足够的权限！\r"
                                                      u"\n或快捷方式点右键【以管理员身份打开】运行！"));
}

// Without a TPara row, LoadRegPara overwrites the stale LogPass with empty text, leaves SoftName
// empty, takes today as the last backup date, and CaptionFor falls back to the default title. With
// a row, the unit, version and backup date are read from it, and SoftName comes from NetName, as
// the caption shows.
TEST(Startup, LoadRegParaReadsTheRowOrEmptyValues) {
    const QString dir = FreshTestDir(QStringLiteral("para")) + QStringLiteral("/");
    QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), dir + QStringLiteral("ZYDB.db"));
    TDM dm(dir);
    Session s;
    s.LogPass = QStringLiteral("stale");
    LoadRegPara(s, dm);
    EXPECT_TRUE(s.LogPass.isEmpty());
    EXPECT_TRUE(s.SoftName.isEmpty());
    EXPECT_EQ(s.LastBkDate, QDate::currentDate());
    EXPECT_EQ(CaptionFor(s.SoftName), QStringLiteral("Tessarin"));

    dm.db().exec(QStringLiteral("Insert into TPara (LogPass, MoneyUnit, NetName, ClientVer, LastBakDate) "
                                "values (?, ?, ?, ?, ?)"),
                 {QString::fromUtf16(kFactoryLogPass), QStringLiteral(u"元"), QStringLiteral(u"合同室"),
                  QStringLiteral("05.01"), QStringLiteral("2024-02-29")});
    LoadRegPara(s, dm);
    EXPECT_TRUE(s.LogPass.isEmpty()) << "the factory default counts as no password";
    EXPECT_EQ(s.MoneyUnit, QStringLiteral(u"元"));
    EXPECT_EQ(s.CurVer, QStringLiteral("05.01"));
    EXPECT_EQ(s.LastBkDate, QDate(2024, 2, 29));
    EXPECT_EQ(CaptionFor(s.SoftName), QStringLiteral(u"合同室"));

    dm.db().exec(QStringLiteral("Update TPara set LogPass='abc'"));
    LoadRegPara(s, dm);
    EXPECT_EQ(s.LogPass, QStringLiteral("abc"));
}

// On a new installation the parameter table has no row; the password window later adds one with
// only the password set. Capital amounts carry 元 either way.
TEST(Startup, CapitalAmountsOnTheShippedDatabaseCarryYuan) {
    const QString dir = FreshTestDir(QStringLiteral("yuan")) + QStringLiteral("/");
    ASSERT_TRUE(QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), dir + QStringLiteral("ZYDB.db")));
    TDM dm(dir);
    Session s;
    // MoneyToChnBig reads the current Session, so it is set before the calls and cleared at the
    // end so no later test sees this stack object.
    Session::setCurrent(&s);
    const struct {
        const char* value;
        const char16_t* capital;
    } cases[] = {{"12345.60", u"壹万贰仟叁佰肆拾伍元陆角"},
                 {"1000000.05", u"壹佰万元零伍分"},
                 {"8888.80", u"捌仟捌佰捌拾捌元捌角"}};
    // The first pass runs with no TPara row; the second adds a row holding only LogPass, so
    // MoneyUnit is null. Both must give 元.
    for (const char* row : {"none", "password only"}) {
        if (QByteArray(row) == "password only")
            dm.db().exec(QStringLiteral("Insert into TPara (LogPass) values ('x')"));
        LoadRegPara(s, dm);
        for (const auto& c : cases)
            EXPECT_EQ(MoneyToChnBig(QString::fromLatin1(c.value), false), QString::fromUtf16(c.capital))
                << row << ": " << c.value;
    }
    Session::setCurrent(nullptr);
}

// The checks every start makes, which the command line makes too: each refusal names the file.
TEST(Startup, OpenCheckedStoreRefusesWhatCannotBeUsedNamingTheFile) {
    // Four refused cases each return nullptr with a message containing its phrase and the full
    // store path: a missing file, a zero-byte file, 4096 bytes of 'j' with no database header, and
    // a store whose TContractMain root page is damaged. The zero-byte file counts as damaged, not
    // missing.
    const QString dir = FreshTestDir(QStringLiteral("stores")) + u'/';
    const auto store = [&](const char* name) {
        const QString db = dir + QString::fromLatin1(name) + u'/';
        QDir().mkpath(db);
        return db;
    };
    const QString good = store("good");
    ASSERT_TRUE(QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), good + QStringLiteral("ZYDB.db")));
    const QString empty = store("empty");
    // Opening for writing creates the zero-byte file; the temporary QFile closes at the end of the
    // statement.
    QFile(empty + QStringLiteral("ZYDB.db")).open(QIODevice::WriteOnly);
    const QString junk = store("junk");
    QFile text(junk + QStringLiteral("ZYDB.db"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'j'));
    text.close();
    const QString damaged = store("damaged");
    ASSERT_TRUE(QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), damaged + QStringLiteral("ZYDB.db")));
    DamageTableRootPage(damaged + QStringLiteral("ZYDB.db"), QStringLiteral("TContractMain"));

    QString failure;
    EXPECT_NE(OpenCheckedStore(good, &failure), nullptr) << failure.toStdString();
    // Each directory is paired with the phrase its failure text must contain.
    const std::pair<QString, QString> refused[] = {
        {store("missing"), QStringLiteral(u"数据库文件不存在：")},
        {empty, QStringLiteral(u"数据库文件已损坏")},
        {junk, QStringLiteral(u"无法打开数据库文件")},
        {damaged, QStringLiteral(u"数据库文件已损坏")},
    };
    for (const auto& [db, words] : refused) {
        // The text is cleared each round, so the contains checks see only this call's message.
        failure.clear();
        EXPECT_EQ(OpenCheckedStore(db, &failure), nullptr) << db.toStdString();
        EXPECT_TRUE(failure.contains(words)) << failure.toStdString();
        EXPECT_TRUE(failure.contains(db + QStringLiteral("ZYDB.db"))) << failure.toStdString();
    }
    // A refused empty store must stay zero bytes, so the check opens it without creating a schema
    // in it.
    EXPECT_EQ(QFileInfo(empty + QStringLiteral("ZYDB.db")).size(), 0) << "nothing is written into it";
}
