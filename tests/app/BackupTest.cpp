/*
 * Tests for backup and restore of a data directory: building archives with ZipDataDir, restoring
 * with RestoreDataDir, relative entry names, recovery after a killed restore, cleanup of leftovers
 * and output-target rules. Each test builds a Store, a fresh data directory seeded from the
 * shipped DB with rows and files, and compares whole file trees byte for byte through readTree and
 * sameFiles. Crash tests fork a child, stop it with SIGKILL from a step, entry or progress hook,
 * and then check what the parent or the next call finds on disk. BackupError messages are caught
 * through messageOf and matched by prefix or whole text.
 */
#include "app/Backup.h"
#include "common/Namespaces.h"
#include "storage/TDM.h"
#include "support/TestEnv.h"
#include "support/TestText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>

using namespace tess::all;

namespace {

using Files = QMap<QString, QByteArray>;

// Every file below dir by relative path, with its bytes.
Files readTree(const QString& dir) {
    Files files;
    // Hidden files are included so dot-named part files and journals take part in comparisons.
    // Directories themselves are not listed, so an empty subdirectory is invisible.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        files.insert(QDir(dir).relativeFilePath(path), f.readAll());
    }
    return files;
}

// Equal trees, or a failure naming the files that differ.
testing::AssertionResult sameFiles(const Files& actual, const Files& expected) {
    QStringList differ;
    // Keys are joined and deduplicated so each name is classified once. Example: actual {a, b},
    // expected {b, c} with b differing gives "unexpected a, changed b, missing c".
    QStringList keys = actual.keys() + expected.keys();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        if (!actual.contains(key))
            differ << QStringLiteral("missing ") + key;
        else if (!expected.contains(key))
            differ << QStringLiteral("unexpected ") + key;
        else if (actual.value(key) != expected.value(key))
            differ << QStringLiteral("changed ") + key;
    }
    if (differ.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differ.join(QStringLiteral(", ")).toStdString();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, so comparing a file that was never written
    // against content fails instead of aborting.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A ZIP archive with the given entries, written with libzip.
void writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    // libzip reads the buffers only in zip_close; entries outlives it, so no copy is needed.
    for (const auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // ZIP_FL_OVERWRITE lets a later entry with the same name replace an earlier one instead of
        // failing.
        if (zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(za);
            FAIL() << "cannot add " << name.toStdString();
        }
    }
    if (zip_close(za) != 0) {
        // A failed zip_close leaves the handle open, so it is discarded here before the test
        // fails.
        zip_discard(za);
        FAIL() << "cannot write " << path.toStdString();
    }
}

QStringList zipNames(const QString& path) {
    QStringList names;
    int code = 0;
    // An archive that cannot be opened yields an empty list, which makes each contains expectation
    // fail.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_discard(za);
    return names;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    // The mask keeps only the permission bits and drops the file-type bits. A failed stat gives 0,
    // which fails every mode expectation. stat follows links, so a link reports its target's mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A data directory "<root>/DB" with the shipped files, categories, records and base documents.
struct Store {
    // The DB path is a member initialised after root, so the fresh root exists before DB/ is built
    // inside it.
    Store() : root(FreshTestDir(QStringLiteral("data"))), db(root + QStringLiteral("/DB")) {
        QDir().mkpath(db + QStringLiteral("/ModelFiles"));
        for (const QString& name : QDir(ShippedDbDir()).entryList(QDir::Files))
            QFile::copy(ShippedDbDir() + name, db + u'/' + name);
        // Opening a TDM on the copy runs UpgradeStore, so the store has every later table before
        // the test data goes in.
        TDM dm(db + u'/');
        dm.db().exec(
            QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) values "
                           "('0001', '租赁合同', '', 0), ('0002', '借款合同', '', 0)"));
        dm.db().exec(
            QStringLiteral("Insert into TContractMain (MainTypeCode, Data1) values ('0001', '甲公司'), "
                           "('0002', '乙公司')"));
        dm.db().exec(QStringLiteral("Insert into TPara (NetName, MoneyUnit) values ('合同室', '元')"));
        writeFile(db + QStringLiteral("/ModelFiles/1.docx"), QByteArray("docx one"));
        // The second model file is 70000 bytes, large enough that the size-limit case below
        // rejects the archive.
        writeFile(db + QStringLiteral("/ModelFiles/2.xlsx"), QByteArray(70000, 'x'));
        writeFile(db + QStringLiteral(u"/列表ColWidth.Txt"), QByteArray("80\n120\n"));
    }
    QString records() {
        // A fresh connection per call reads only committed rows. Example result:
        // "0001:甲公司,0002:乙公司".
        TDM dm(db + u'/');
        QStringList rows;
        Statement st =
            dm.db().prepare(QStringLiteral("Select MainTypeCode, Data1 from TContractMain order by ID"));
        while (st.step())
            rows << st.text(0) + u':' + st.text(1);
        return rows.join(u',');
    }
    void changeEverything() {
        // Changes rows, the TPara row and a model file, so a restore must bring back both database
        // content and files.
        TDM dm(db + u'/');
        dm.db().exec(QStringLiteral("Delete from TContractMain"));
        dm.db().exec(QStringLiteral("Update TPara set NetName = '改过了'"));
        writeFile(db + QStringLiteral("/ModelFiles/1.docx"), QByteArray("changed"));
    }
    QString root;
    QString db;
};

QString backupOf(Store& store, const QString& name = QStringLiteral("backup.ZIP")) {
    // Each archive goes to a fresh directory outside the store, so it never ends up inside the
    // data directory it saves.
    const QString zip = FreshTestDir(QStringLiteral("zips")) + u'/' + name;
    ZipDataDir(zip, store.db);
    return zip;
}

QString messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const BackupError& e) {
        // Only BackupError is caught; any other exception escapes and fails the test. Returns
        // empty when the action does not throw.
        return e.message();
    }
    return QString();
}

} // namespace

TEST(Backup, RelPathOfNamesEntriesBelowTheBase) {
    struct Case {
        const char* base;
        const char* full;
        const char* expected;
    } cases[] = {
        {"/data/DB", "/data/DB/ZYDB.db", "ZYDB.db"},
        {"/data/DB/", "/data/DB/ModelFiles/12.docx", "ModelFiles/12.docx"},
        {"/data/db", "/data/DB/AreaSF.txt", "AreaSF.txt"}, // letter case ignored
        {"/data/DB//", "/data/DB/", "."},
        {"/data/DB", "/elsewhere/x/y.txt", "y.txt"},
        {"/data/DB", "/data/DB2/ModelFiles/1.docx", "1.docx"}, // a longer name is not below
    };
    // Cases cover a trailing slash on the base, letter case, the base itself giving ".", a path
    // outside the base reduced to its file name, and DB2, which does not count as below DB.
    for (const Case& c : cases)
        EXPECT_EQ(RelPathOf(QString::fromUtf8(c.base), QString::fromUtf8(c.full)),
                  QString::fromUtf8(c.expected))
            << c.base << " " << c.full;
    // The date is written as yyyyMMdd, so 2024-05-06 gives the suffix 20240506.
    EXPECT_EQ(DefaultBackupName(QDate(2024, 5, 6)), QStringLiteral(u"Tessarin备份20240506.ZIP"));
}

TEST(Backup, RoundTripRestoresEveryFileAndRecordAndKeepsThePreviousDirectory) {
    Store store;
    const Files before = readTree(store.db);
    const QString recordsBefore = store.records();

    // Backed up while the program holds an open write transaction: the uncommitted row and the
    // hot journal stay out of the archive.
    QString zip;
    {
        TDM live(store.db + u'/');
        // The open transaction with an uncommitted insert creates a hot journal next to the
        // database, which the ASSERT below confirms before the backup runs.
        Transaction pending(live.db());
        live.db().exec(
            QStringLiteral("Insert into TContractMain (MainTypeCode, Data1) values ('0001', '未提交')"));
        ASSERT_TRUE(QFile::exists(store.db + QStringLiteral("/ZYDB.db-journal")));
        zip = backupOf(store);
    }
    const QStringList entries = zipNames(zip);
    EXPECT_TRUE(entries.contains(QStringLiteral("ModelFiles/1.docx")));
    EXPECT_TRUE(entries.contains(QStringLiteral("AreaSF.txt")));
    EXPECT_FALSE(entries.contains(QStringLiteral("ZYDB.db-journal")));
    // Exactly one entry containing "ZYDB.db" means neither the journal nor any other file sharing
    // that prefix was archived.
    EXPECT_EQ(entries.filter(QStringLiteral("ZYDB.db")), QStringList{QStringLiteral("ZYDB.db")});
    EXPECT_EQ(modeOf(zip), 0600u);

    store.changeEverything();
    writeFile(store.db + QStringLiteral("/ModelFiles/9.docx"), QByteArray("added after the backup"));
    const Files changed = readTree(store.db);

    RestoreOptions options;
    // A fixed time makes the set-aside name predictable: 2026-01-02 03:04:05 becomes
    // ".before-restore-20260102-030405".
    options.now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    const RestoreResult result = RestoreDataDir(zip, store.db, options);
    EXPECT_EQ(result.keptAs, store.db + QStringLiteral(".before-restore-20260102-030405"));
    EXPECT_TRUE(result.skipped.isEmpty());

    EXPECT_EQ(store.records(), recordsBefore);
    const Files after = readTree(store.db);
    for (auto it = before.begin(); it != before.end(); ++it) {
        // Every file except the database must come back byte for byte; the database is compared
        // through records() instead.
        if (it.key() != QStringLiteral("ZYDB.db")) {
            EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString();
        }
    }
    // A file the archive lacks is carried over; the previous directory is kept as it was.
    EXPECT_EQ(after.value(QStringLiteral("ModelFiles/9.docx")), QByteArray("added after the backup"));
    // The set-aside directory must equal the tree as it was just before the restore, including
    // 9.docx.
    EXPECT_TRUE(sameFiles(readTree(result.keptAs), changed));
    EXPECT_EQ(modeOf(store.db), 0700u);
    EXPECT_EQ(modeOf(store.db + QStringLiteral("/ModelFiles")), 0700u);
    EXPECT_EQ(modeOf(store.db + QStringLiteral("/ModelFiles/1.docx")), 0600u);
    EXPECT_EQ(modeOf(store.db + QStringLiteral("/ZYDB.db")), 0600u);
    // No hidden staging directory ".DB.restore-*" may remain beside the store once the restore has
    // returned.
    EXPECT_TRUE(QDir(store.root)
                    .entryList({QStringLiteral(".DB.restore-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

TEST(Backup, ArchiveInsideTheDirectoryLeavesItselfOutAndAFailedBackupKeepsTheEarlierOne) {
    Store store;
    const QString zip = store.db + QStringLiteral("/inside.ZIP");
    ZipDataDir(zip, store.db);
    ZipDataDir(zip, store.db); // replaces the first one, still without itself
    // Checked after the second run, so the earlier archive inside the directory is not picked up
    // as an entry either.
    EXPECT_FALSE(zipNames(zip).contains(QStringLiteral("inside.ZIP")));
    EXPECT_TRUE(zipNames(zip).contains(QStringLiteral("ModelFiles/2.xlsx")));
    const QByteArray good = readFile(zip);

    // A damaged database is not backed up: the earlier archive stays and no part file is left.
    QFile db(store.db + QStringLiteral("/ZYDB.db"));
    ASSERT_TRUE(db.open(QIODevice::ReadWrite));
    db.seek(4096);
    // Overwrites a span inside the database file so that it no longer reads as a valid database.
    db.write(QByteArray(8192, '\xff'));
    db.close();
    EXPECT_FALSE(messageOf([&] { ZipDataDir(zip, store.db); }).isEmpty());
    EXPECT_EQ(readFile(zip), good);
    // Neither the archive nor a hidden part file named after it may change or remain after the
    // refused backup.
    EXPECT_EQ(QDir(store.db).entryList({QStringLiteral(".inside.ZIP*")}, QDir::Files | QDir::Hidden),
              QStringList());

    // A backup never replaces a file of the store it saves.
    for (const char* name : {"ZYDB.db", "ModelFiles/1.docx"}) {
        // Each target is an existing file of the store; the backup must refuse it and leave its
        // bytes unchanged.
        const QString path = store.db + u'/' + QString::fromLatin1(name);
        const QByteArray kept = readFile(path);
        EXPECT_TRUE(messageOf([&] {
                        ZipDataDir(path, store.db);
                    }).startsWith(QStringLiteral(u"备份文件不能覆盖数据目录中的文件")))
            << name;
        EXPECT_TRUE(readFile(path) == kept) << name;
    }

    // A missing source directory is reported with its full path appended to the message.
    EXPECT_EQ(messageOf([&] { ZipDataDir(zip, store.root + QStringLiteral("/missing")); }),
              QStringLiteral(u"源目录不存在: ") + store.root + QStringLiteral("/missing"));
}

TEST(Backup, RefusedArchivesLeaveTheStoreByteIdentical) {
    Store store;
    const QString good = backupOf(store);
    const QString dir = FreshTestDir(QStringLiteral("bad"));
    const QByteArray shippedDb = readFile(store.db + QStringLiteral("/ZYDB.db"));
    QByteArray corruptDb = shippedDb;
    // A span of the copied database is replaced with filler bytes, for the "corrupt database"
    // case.
    corruptDb.replace(4096, 8192, QByteArray(8192, '\x5a'));
    QByteArray truncated = readFile(good);
    // Removing the last 40 bytes leaves an archive that cannot be read as a complete ZIP.
    truncated.chop(40);
    writeFile(dir + QStringLiteral("/truncated.ZIP"), truncated);
    const QByteArray area("110000 北京市\n");

    struct Case {
        const char* label;
        std::vector<std::pair<QString, QByteArray>> entries; // empty: the file is already there
        QString file;
        QString expected; // a text the message begins with
        ZipLimits limits{};
    };
    std::vector<Case> cases;
    cases.push_back({"arbitrary zip",
                     {{QStringLiteral("readme.txt"), "hello"}},
                     QString(),
                     QStringLiteral(u"选定的文件不是Tessarin软件备份的压缩文件！")});
    cases.push_back({"marker but no database",
                     {{QStringLiteral("old/AreaSF.txt"), area}},
                     QString(),
                     QStringLiteral(u"备份文件中没有数据库文件")});
    cases.push_back({"corrupt database",
                     {{QStringLiteral("AreaSF.txt"), area}, {QStringLiteral("ZYDB.db"), corruptDb}},
                     QString(),
                     QStringLiteral(u"备份中的数据库")});
    cases.push_back({"database without tables",
                     {{QStringLiteral("AreaSF.txt"), area}, {QStringLiteral("ZYDB.db"), QByteArray()}},
                     QString(),
                     QStringLiteral(u"备份中的数据库缺少数据表 TContractClass")});
    // Twenty mebibytes of zeros compress to a tiny size, which trips the compression-ratio check.
    cases.push_back({"zip bomb",
                     {{QStringLiteral("AreaSF.txt"), area},
                      {QStringLiteral("ZYDB.db"), shippedDb},
                      {QStringLiteral("ModelFiles/bomb.docx"), QByteArray(20 * 1024 * 1024, '\0')}},
                     QString(),
                     QStringLiteral(u"备份文件中的条目压缩比异常")});
    ZipLimits small;
    small.maxTotalUncompressed = 100000;
    cases.push_back({"too large in total", {}, good, QStringLiteral(u"备份文件解压后过大"), small});
    ZipLimits few;
    // The good archive holds at least ZYDB.db, 1.docx, 2.xlsx and the column-width file, which is
    // more than three entries.
    few.maxEntries = 3;
    cases.push_back({"too many entries", {}, good, QStringLiteral(u"备份文件的条目过多"), few});
    cases.push_back({"truncated",
                     {},
                     dir + QStringLiteral("/truncated.ZIP"),
                     QStringLiteral(u"备份文件无法打开或已损坏")});
    cases.push_back(
        {"missing file", {}, dir + QStringLiteral("/none.ZIP"), QStringLiteral(u"ZIP文件不存在: ")});

    const Files before = readTree(store.db);
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.file.isEmpty()) {
            // Cases with entries get their own archive named after the label. Cases without
            // entries use the file given in the case.
            c.file = dir + u'/' + QString::fromUtf8(c.label) + QStringLiteral(".ZIP");
            writeZip(c.file, c.entries);
        }
        RestoreOptions options;
        options.limits = c.limits;
        const QString message = messageOf([&] { RestoreDataDir(c.file, store.db, options); });
        EXPECT_TRUE(message.startsWith(c.expected)) << message.toStdString();
        EXPECT_TRUE(sameFiles(readTree(store.db), before));
        // Besides an unchanged tree, the root must contain only DB: no staging or set-aside
        // directory from a refused restore.
        EXPECT_EQ(QDir(store.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("DB")});
    }
}

TEST(Backup, UnsafeEntriesAreNeverWritten) {
    Store store;
    const QString zip = FreshTestDir(QStringLiteral("unsafe")) + QStringLiteral("/unsafe.ZIP");
    // The marker may sit in a subdirectory.
    writeZip(zip, {{QStringLiteral("old/AreaSF.txt"), "area"},
                   {QStringLiteral("ZYDB.db"), readFile(store.db + QStringLiteral("/ZYDB.db"))},
                   {QStringLiteral("../escaped.txt"), "out"},
                   {QStringLiteral("ModelFiles/../../escaped2.txt"), "out"},
                   {QStringLiteral("/tmp/absolute.txt"), "out"},
                   {QStringLiteral("ZYDB.db-journal"), QByteArray(1024, 'j')},
                   {QStringLiteral("ZYDB.db-wal"), QByteArray(1024, 'w')},
                   {QStringLiteral("ModelFiles/3.docx"), "three"}});
    // Unsafe names are reported in skipped, not thrown, and the safe entries are still written.
    const RestoreResult result = RestoreDataDir(zip, store.db);
    QStringList skipped = result.skipped;
    skipped.sort();
    EXPECT_EQ(skipped, (QStringList{QStringLiteral("../escaped.txt"), QStringLiteral("/tmp/absolute.txt"),
                                    QStringLiteral("ModelFiles/../../escaped2.txt"),
                                    QStringLiteral("ZYDB.db-journal"), QStringLiteral("ZYDB.db-wal")}));
    EXPECT_FALSE(QFile::exists(store.root + QStringLiteral("/escaped.txt")));
    EXPECT_FALSE(QFile::exists(QFileInfo(store.root).absolutePath() + QStringLiteral("/escaped2.txt")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/absolute.txt")));
    EXPECT_FALSE(QFile::exists(store.db + QStringLiteral("/ZYDB.db-journal")));
    EXPECT_FALSE(QFile::exists(store.db + QStringLiteral("/ZYDB.db-wal")));
    EXPECT_EQ(readFile(store.db + QStringLiteral("/ModelFiles/3.docx")), QByteArray("three"));
    // The marker found in old/ is restored under that same subdirectory.
    EXPECT_EQ(readFile(store.db + QStringLiteral("/old/AreaSF.txt")), QByteArray("area"));
}

// A restore stopped by SIGKILL at each step leaves the store's name holding either the whole
// previous directory or the whole restored one once start-up has tidied up.
TEST(Backup, KilledRestoreLeavesTheOldOrTheNewDirectoryComplete) {
    struct Point {
        RestoreStep step;
        // Step points use 0, so stepHook kills only when entry is 0 and entryHook handles the
        // entry point alone.
        int entry; // > 0: killed after this many entries were unpacked
        bool expectNew;
    };
    const Point points[] = {{RestoreStep::Staging, 0, false}, {RestoreStep::Staging, 2, false},
                            {RestoreStep::Staged, 0, false},  {RestoreStep::Checked, 0, false},
                            {RestoreStep::Swapped, 0, true},  {RestoreStep::Done, 0, true}};
    for (const bool twoStep : {false, true}) {
        for (const Point& point : points) {
            SCOPED_TRACE(testing::Message() << "two-step " << twoStep << " step " << int(point.step)
                                            << " entry " << point.entry);
            Store store;
            const QString zip = backupOf(store);
            // Expected new content: the archive's files plus what the archive lacks.
            const QString unpacked = FreshTestDir(QStringLiteral("unpacked"));
            // Unpacking the same archive elsewhere gives the expected content of a completed
            // restore.
            UnzipDataDir(zip, unpacked);
            store.changeEverything();
            writeFile(store.db + QStringLiteral("/ModelFiles/9.docx"), "extra");
            const Files oldFiles = readTree(store.db);
            Files newFiles = readTree(unpacked);
            // 9.docx is missing from the archive but exists in the store, so a completed restore
            // must carry it over.
            newFiles.insert(QStringLiteral("ModelFiles/9.docx"), "extra");

            // The restore runs in a child so that SIGKILL stops it with no cleanup or destructors.
            // Exit code 3 means it threw and 0 means it finished, and either fails the WIFSIGNALED
            // check below.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                RestoreOptions options;
                options.twoStepSwap = twoStep;
                options.stepHook = [&](RestoreStep at) {
                    if (point.entry == 0 && at == point.step)
                        ::raise(SIGKILL);
                };
                options.entryHook = [&](int entry) {
                    if (entry == point.entry)
                        ::raise(SIGKILL);
                };
                try {
                    RestoreDataDir(zip, store.db, options);
                } catch (...) {
                    ::_exit(3);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);

            // Recovery must report success at every kill point, including before any rename.
            EXPECT_TRUE(RecoverInterruptedRestore(store.db));
            const Files now = readTree(store.db);
            // With two renames a stop between them is undone: the previous directory returns.
            if (point.expectNew && !(twoStep && point.step == RestoreStep::Swapped)) {
                EXPECT_TRUE(sameFiles(now, newFiles));
                // A completed swap must leave exactly one set-aside directory, and it must equal
                // the tree from before the restore.
                ASSERT_EQ(
                    QDir(store.root).entryList({QStringLiteral("DB.before-restore-*")}, QDir::Dirs).size(),
                    1);
                const QString kept =
                    store.root + u'/' +
                    QDir(store.root).entryList({QStringLiteral("DB.before-restore-*")}, QDir::Dirs).first();
                EXPECT_TRUE(sameFiles(readTree(kept), oldFiles));
            } else {
                EXPECT_TRUE(sameFiles(now, oldFiles));
            }
            EXPECT_TRUE(QDir(store.root)
                            .entryList({QStringLiteral(".DB.restore-*")}, QDir::AllEntries | QDir::Hidden)
                            .isEmpty());
        }
    }
}

// A backup killed half-way leaves its snapshot in the temporary directory and its partial
// archive beside the target; the next backup removes them, but never what a backup still
// running (a process that is alive) is writing.
TEST(Backup, LeftoversOfAKilledBackupAreRemovedByTheNext) {
    Store store;
    const QString targetDir = FreshTestDir(QStringLiteral("zips"));
    const QString zip = targetDir + QStringLiteral("/backup.ZIP");
    const auto leftovers = [&] {
        // Snapshots are looked for in the system temporary directory and part files beside the
        // target, both matched by name pattern.
        QStringList found = QDir(QDir::tempPath())
                                .entryList({QStringLiteral("tessarin-backup-*")}, QDir::Dirs | QDir::Hidden);
        found +=
            QDir(targetDir).entryList({QStringLiteral(".backup.ZIP.part-*")}, QDir::Files | QDir::Hidden);
        return found;
    };
    ASSERT_TRUE(leftovers().isEmpty());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child kills itself once progress passes 10 percent, so it has begun writing but not
        // finished.
        ZipDataDir(zip, store.db, [](int percent) {
            if (percent > 10)
                ::raise(SIGKILL);
        });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList left = leftovers();
    // The killed backup must have left exactly one snapshot and at least one part file for the
    // next backup to clean up.
    ASSERT_EQ(left.filter(QStringLiteral("tessarin-backup-")).size(), 1) << left.join(u' ').toStdString();
    ASSERT_FALSE(left.filter(QStringLiteral(".part-")).isEmpty()) << left.join(u' ').toStdString();
    EXPECT_FALSE(QFile::exists(zip));

    // What a running backup (this process) writes looks the same and stays.
    const QString running = targetDir + QStringLiteral("/.other.ZIP.part-%1-abc123").arg(::getpid());
    writeFile(running, "in progress");
    ZipDataDir(zip, store.db);
    // The child has been reaped, so its id names no live process and both of its leftovers must be
    // gone.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(zipNames(zip).contains(QStringLiteral("ZYDB.db")));
}

// The target of a backup follows the rules of every output: a link is followed, a pipe and a
// read-only file stay as they are.
TEST(Backup, TargetsFollowTheRulesOfEveryOutput) {
    Store store;
    const QString dir = FreshTestDir(QStringLiteral("targets"));
    const QString fifo = dir + QStringLiteral("/pipe.ZIP");
    // A named pipe as the target must be refused and stay a pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString readOnly = dir + QStringLiteral("/readonly.ZIP");
    writeFile(readOnly, "keep");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    EXPECT_EQ(messageOf([&] { ZipDataDir(fifo, store.db); }),
              QStringLiteral(u"目标不是普通文件，未覆盖: ") + fifo);
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    EXPECT_EQ(messageOf([&] { ZipDataDir(readOnly, store.db); }),
              QStringLiteral(u"目标文件只读，未覆盖: ") + readOnly);
    EXPECT_EQ(readFile(readOnly), QByteArray("keep"));

    const QString real = dir + QStringLiteral("/real.ZIP");
    const QString link = dir + QStringLiteral("/link.ZIP");
    // The link points at a file that does not exist yet; the backup must create it through the
    // link and leave the link itself in place.
    ASSERT_TRUE(QFile::link(real, link));
    ZipDataDir(link, store.db);
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    EXPECT_TRUE(zipNames(real).contains(QStringLiteral("ZYDB.db")));
    EXPECT_EQ(modeOf(real), mode_t(0600));
}

// A store without the program's tables (an empty file, another program's database) is refused.
TEST(Backup, StoreWithoutTheProgramsTablesIsNotBackedUp) {
    for (const char* schema : {"", "CREATE TABLE Other (A TEXT);"}) {
        SCOPED_TRACE(schema);
        Store store;
        const QString dbFile = store.db + QStringLiteral("/ZYDB.db");
        // Replaces the store's database with a file built from the given schema: an empty one, or
        // one holding only another program's table.
        Database::createFile(dbFile, QString::fromLatin1(schema));
        const QString zip = FreshTestDir(QStringLiteral("zips")) + QStringLiteral("/b.ZIP");
        const QString message = messageOf([&] { ZipDataDir(zip, store.db); });
        EXPECT_TRUE(message.contains(QStringLiteral(u"缺少数据表"))) << message.toStdString();
        // The refusal message must name the database file as well as the missing tables, and no
        // archive may be written.
        EXPECT_TRUE(message.contains(dbFile)) << message.toStdString();
        EXPECT_FALSE(QFile::exists(zip));
    }
}

// Restores set the previous directory aside each time; only the newest three stay, and the
// message says where they are.
TEST(Backup, OnlyTheNewestThreeSetAsideDirectoriesStay) {
    Store store;
    const QString zip = backupOf(store);
    const QDateTime first(QDate(2026, 1, 2), QTime(3, 4, 5));
    RestoreResult last;
    // Five restores one minute apart set aside 030405 through 030805. The fourth removes 030405
    // and the fifth removes 030505, which leaves only 030505 in last.removed.
    for (int i = 0; i < 5; ++i) {
        RestoreOptions options;
        options.now = first.addSecs(60 * i);
        last = RestoreDataDir(zip, store.db, options);
    }
    const QStringList kept =
        QDir(store.root).entryList({QStringLiteral("DB.before-restore-*")}, QDir::Dirs, QDir::Name);
    EXPECT_EQ(kept, (QStringList{QStringLiteral("DB.before-restore-20260102-030605"),
                                 QStringLiteral("DB.before-restore-20260102-030705"),
                                 QStringLiteral("DB.before-restore-20260102-030805")}));
    EXPECT_EQ(last.removed, QStringList{store.root + QStringLiteral("/DB.before-restore-20260102-030505")});
    const QString message = RestoreDoneMessage(last);
    EXPECT_TRUE(message.contains(last.keptAs)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral(u"只保留最近 3 次"))) << message.toStdString();
}
