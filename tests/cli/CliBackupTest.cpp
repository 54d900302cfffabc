/*
 * Drives the command-line program through a full backup and restore of a data directory built from
 * the shipped database files plus one inserted category. It then checks two refusals: an archive
 * that is not a zip leaves the directory as it was, and a data directory without a database stops
 * a backup. A second test checks that backup and restore each print their usage on --help with
 * status 0, and exit 2 when their required arguments are missing. The helper count reads the
 * category count back as text, so the assertions compare against strings such as "1".
 */
#include "CliRun.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

using Result = CliResult;
// Opens the store in dbDir plus a trailing slash, as every other TDM here is opened, and returns
// the count as the text GetDataBySQL gives; one restored row reads "1".
QString count(const QString& dbDir) {
    TDM dm(dbDir + u'/');
    return dm.GetDataBySQL(QStringLiteral("Select count(*) from TContractClass"));
}

} // namespace

TEST(CliBackup, BackupAndRestoreADataDirectory) {
    const QString root = FreshTestDir(QStringLiteral("clidata"));
    const QString db = root + QStringLiteral("/DB");
    QDir().mkpath(db + QStringLiteral("/ModelFiles"));
    for (const QString& name : QDir(ShippedDbDir()).entryList(QDir::Files))
        QFile::copy(ShippedDbDir() + name, db + u'/' + name);
    {
        // The block ends this TDM before the backup runs, so the insert is finished before another
        // process reads the database file.
        TDM dm(db + u'/');
        dm.db().exec(
            QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) "
                           "values ('0001', '租赁合同', '', 0)"));
    }
    // The archive name mixes non-ASCII characters with an upper-case extension.
    const QString zip = root + QStringLiteral(u"/备份.ZIP");
    // --data-dir may name the data directory that holds DB/.
    const CliResult backup =
        RunCli({QStringLiteral("backup"), QStringLiteral("--data-dir"), root, QStringLiteral("--out"), zip});
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    EXPECT_TRUE(QFile::exists(zip));

    {
        TDM dm(db + u'/');
        dm.db().exec(QStringLiteral("Delete from TContractClass"));
    }
    // Restore is given the DB directory itself, while the backup was given its parent, so both
    // forms of --data-dir are exercised.
    const CliResult restore = RunCli({QStringLiteral("restore"), QStringLiteral("--data-dir"), db, zip});
    ASSERT_EQ(restore.status, 0) << restore.err.toStdString();
    EXPECT_EQ(count(db), QStringLiteral("1"));
    // The program's message, naming where the previous directory was kept.
    const QString keptLine = QStringLiteral(u"还原前的数据目录已保留为：");
    const qsizetype at = restore.out.indexOf(keptLine);
    ASSERT_GE(at, 0) << restore.out.toStdString();
    // Takes the rest of that line after the message, which is the kept directory's path. It must
    // be the DB path followed by ".before-restore-", and it still holds the emptied table, so its
    // count is "0".
    const QString kept = restore.out.mid(at + keptLine.size()).section(u'\n', 0, 0);
    EXPECT_TRUE(kept.startsWith(db + QStringLiteral(".before-restore-"))) << kept.toStdString();
    EXPECT_EQ(count(kept), QStringLiteral("0"));

    // A refused archive: status 1 with the reason, the directory unchanged.
    QFile junk(root + QStringLiteral("/junk.ZIP"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip at all");
    junk.close();
    const CliResult refused =
        RunCli({QStringLiteral("restore"), QStringLiteral("--data-dir"), db, junk.fileName()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral(u"备份文件无法打开或已损坏：不是 ZIP 格式的文件")))
        << refused.err.toStdString();
    // The count is still "1", so the refused restore left the previously restored contents in
    // place.
    EXPECT_EQ(count(db), QStringLiteral("1"));

    // root/nope holds no DB directory, so the backup fails with status 1 and names the missing
    // database file.
    const CliResult missing = RunCli({QStringLiteral("backup"), QStringLiteral("--data-dir"),
                                      root + QStringLiteral("/nope"), QStringLiteral("--out"), zip});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral(u"数据库文件不存在"))) << missing.err.toStdString();
}

TEST(CliBackup, HelpAndUsage) {
    for (const char* command : {"backup", "restore"}) {
        const CliResult help = RunCli({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.contains(QStringLiteral("tessarin-cli ") + QString::fromLatin1(command)))
            << command;
        // With no arguments, each command exits 2, the status for wrong usage.
        EXPECT_EQ(RunCli({QString::fromLatin1(command)}).status, 2) << command;
    }
}
