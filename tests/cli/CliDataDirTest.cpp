// tessarin-cli on a data directory: what each command checks and refuses before it works, in
// the program's words, the lock that keeps a restore from swapping the store under another
// program, and `list`, which shows the codes and ids the other commands take.
#include "CliRun.h"
#include "app/AppTestSupport.h"
#include "common/DataDirLock.h"
#include "support/DamagedStore.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tess::all;

namespace {

// A data directory "<root>/DB" with two categories of two fields, records and base documents.
class CliDataDir : public ::testing::Test {
protected:
    // Builds root/DB/ from the shipped database files plus a ModelFiles folder, then lets
    // AddTwoOfEverything fill it. db keeps its trailing slash, so later paths are appended without
    // one. A failed ASSERT_TRUE in SetUp is fatal, and the test body is then not run.
    void SetUp() override {
        root = FreshTestDir(QStringLiteral("data"));
        db = root + QStringLiteral("/DB/");
        QDir().mkpath(db + QStringLiteral("ModelFiles"));
        for (const QString& name : QDir(ShippedDbDir()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(ShippedDbDir() + name, db + name));
        TDM dm(db);
        AddTwoOfEverything(dm, db + QStringLiteral("ModelFiles/"));
    }
    // Ids of a category's records or base documents, in id order.
    QList<qint64> ids(const char* table, const char* category) {
        TDM dm(db);
        QList<qint64> found;
        // The table name is put into the SQL text with arg, because it cannot be a bound
        // parameter; the category is bound. Results are ordered by ID, so index 0 is the lowest id
        // of that category.
        Statement st = dm.db().prepare(QStringLiteral("SELECT ID FROM %1 WHERE MainTypeCode=? ORDER BY ID")
                                           .arg(QString::fromLatin1(table)));
        st.bind(1, QString::fromLatin1(category));
        while (st.step())
            found << st.integer(0);
        return found;
    }
    // Counts records of every category; after SetUp this is 4, which the refusal and lock tests
    // use as their unchanged value.
    int recordCount() {
        TDM dm(db);
        return dm.GetDataBySQL(QStringLiteral("SELECT count(*) FROM TContractMain")).toInt();
    }
    QString xlsx() {
        // Each call rewrites root/rows.xlsx and returns its path. The workbook uses shared
        // strings: cell A1 refers to shared string 0 and A2 to shared string 1, giving a header
        // row and one value row.
        const QString path = root + QStringLiteral("/rows.xlsx");
        const QStringList shared{QStringLiteral("<t>客户</t>"), QStringLiteral("<t>丙公司</t>")};
        WriteBytes(path, MakeXlsx(&shared, {{1, {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>")}},
                                            {2, {QStringLiteral("<c r=\"A2\" t=\"s\"><v>1</v></c>")}}}));
        return path;
    }

    // root is the data directory and db is root/DB/ with a trailing slash; commands are given
    // either, since --data-dir accepts both.
    QString root, db;
};

} // namespace

// Every failure: exit status 1 (2 for wrong usage), the reason in Chinese naming what is
// missing, nothing on stdout, nothing written.
TEST_F(CliDataDir, RefusalsNameWhatIsMissing) {
    const QList<qint64> records = ids("TContractMain", "0001");
    // Ids from category 0002 let the cases name a record or a base document that exists but
    // belongs to another category, which must still be refused for 0001.
    const QList<qint64> otherRecords = ids("TContractMain", "0002");
    const QList<qint64> otherDocs = ids("TDataModel", "0002");
    const QString out = root + QStringLiteral("/out");
    const QString fifo = root + QStringLiteral("/pipe.xlsx");
    // A named pipe with the workbook's extension, which import must refuse as not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QStringList produce{QStringLiteral("produce"), QStringLiteral("--data-dir"), root,
                              QStringLiteral("--out"), out};
    const QStringList cat1{QStringLiteral("--category"), QStringLiteral("0001")};
    struct Case {
        QStringList args;
        int status;
        QString says;
    };
    // Each case pairs arguments with the expected status and a fragment of stderr. Status 2 marks
    // what the argument parser rejects (a non-numeric record id, an unknown option, an unknown
    // command); status 1 marks a well-formed request that the data refuses. In the 999999 case
    // records[0] is valid, so the message lists only the missing id.
    const Case cases[] = {
        {produce + QStringList{QStringLiteral("--category"), QStringLiteral("0009")}, 1,
         QStringLiteral(u"分类不存在：0009")},
        {produce + cat1 +
             QStringList{QStringLiteral("--records"), QStringLiteral("%1,999999").arg(records[0])},
         1, QStringLiteral(u"分类 0001 中没有这些记录：999999")},
        {produce + cat1 + QStringList{QStringLiteral("--records"), QString::number(otherRecords[1])}, 1,
         QStringLiteral(u"分类 0001 中没有这些记录：%1").arg(otherRecords[1])},
        {produce + cat1 + QStringList{QStringLiteral("--prefix"), QStringLiteral(u"客户,无此指标")}, 1,
         QStringLiteral(u"分类 0001 没有指标“无此指标”")},
        {produce + cat1 + QStringList{QStringLiteral("--documents"), QString::number(otherDocs[0])}, 1,
         QStringLiteral(u"分类 0001 中没有这些底版：%1").arg(otherDocs[0])},
        {produce + cat1 + QStringList{QStringLiteral("--records"), QStringLiteral("abc")}, 2,
         QStringLiteral(u"不是记录编号：abc")},
        {produce + cat1 + QStringList{QStringLiteral("--bogus")}, 2, QStringLiteral(u"未知选项：--bogus")},
        {{QStringLiteral("produce"), QStringLiteral("--data-dir"), root + QStringLiteral("/nowhere"),
          QStringLiteral("--category"), QStringLiteral("0001"), QStringLiteral("--out"), out},
         1,
         QStringLiteral(u"数据库文件不存在：") + root + QStringLiteral("/nowhere/ZYDB.db")},
        {{QStringLiteral("check"), QStringLiteral("--data-dir"), root, QStringLiteral("--category"),
          QStringLiteral("0009")},
         1,
         QStringLiteral(u"分类不存在：0009")},
        {{QStringLiteral("list"), QStringLiteral("--data-dir"), root, QStringLiteral("--category"),
          QStringLiteral("0009")},
         1,
         QStringLiteral(u"分类不存在：0009")},
        {{QStringLiteral("import"), QStringLiteral("--data-dir"), root, QStringLiteral("--category"),
          QStringLiteral("0001"), QStringLiteral("--xlsx"), fifo},
         1,
         QStringLiteral(u"不是普通文件，未读取：") + fifo},
        {{QStringLiteral("import"), QStringLiteral("--data-dir"), root, QStringLiteral("--category"),
          QStringLiteral("0009"), QStringLiteral("--xlsx"), xlsx()},
         1,
         QStringLiteral(u"分类不存在：0009")},
        {{QStringLiteral("nosuch")}, 2, QStringLiteral(u"未知的命令：nosuch")},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure inside the loop with the joined arguments of the case.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // Checked once, after all cases: no output directory was created and the record count is still
    // 4, so no refused command wrote anything.
    EXPECT_FALSE(QFileInfo::exists(out)) << "nothing was produced";
    EXPECT_EQ(recordCount(), 4) << "nothing was imported";

    // A missing output directory is made, as fill --out-dir does.
    const CliResult made = RunCli(produce + cat1);
    EXPECT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 6) << "two records, three base documents";
}

// A damaged or empty store is named and refused by every command, as at the program's start;
// nothing is imported into it.
TEST_F(CliDataDir, EveryCommandRunsTheStartChecks) {
    const QString dbFile = db + QStringLiteral("ZYDB.db");
    const QString workbook = xlsx();
    const QStringList at{QStringLiteral("--data-dir"), root};
    const QList<QStringList> commands{
        QStringList{QStringLiteral("list")} + at,
        QStringList{QStringLiteral("check"), QStringLiteral("--category"), QStringLiteral("0001")} + at,
        QStringList{QStringLiteral("produce"), QStringLiteral("--category"), QStringLiteral("0001"),
                    QStringLiteral("--out"), root + QStringLiteral("/out")} +
            at,
        QStringList{QStringLiteral("import"), QStringLiteral("--category"), QStringLiteral("0001"),
                    QStringLiteral("--xlsx"), workbook} +
            at,
        QStringList{QStringLiteral("backup"), QStringLiteral("--out"), root + QStringLiteral("/b.ZIP")} + at};
    // The root page of TContractMain is damaged first. The loop then runs every command on the
    // damaged file, and runs them all again after truncating the file to zero bytes.
    DamageTableRootPage(dbFile, QStringLiteral("TContractMain"));
    for (const QString& which : {QStringLiteral("damaged"), QStringLiteral("empty")}) {
        if (which == QStringLiteral("empty"))
            QFile(dbFile).open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QStringList& args : commands) {
            SCOPED_TRACE((which + u' ' + args.first()).toStdString());
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.status, 1);
            // A damaged file and an empty file both get the same damaged-database message, and
            // both name the file path.
            EXPECT_TRUE(r.err.contains(QStringLiteral(u"数据库文件已损坏"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(dbFile)) << r.err.toStdString();
        }
    }
    // Size 0 shows that no command, import included, wrote into the empty store; the absent
    // archive shows the backup wrote nothing either.
    EXPECT_EQ(QFileInfo(dbFile).size(), 0) << "the empty store stays as it was";
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/b.ZIP")));
}

// While another program holds the data directory (the desktop program, an import), a restore
// and an import are refused in the program's words; reading commands go on.
TEST_F(CliDataDir, ASecondProgramCannotRestoreOrImportWhileTheDirectoryIsInUse) {
    const QString zip = root + QStringLiteral("/b.ZIP");
    const CliResult backup =
        RunCli({QStringLiteral("backup"), QStringLiteral("--data-dir"), root, QStringLiteral("--out"), zip});
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    // Backup's stdout is exactly one message line followed by the archive path and a newline.
    EXPECT_EQ(backup.out, QStringLiteral(u"数据库备份完成：\n") + zip + u'\n');
    {
        QString failure;
        // A non-null holder means the lock is taken. The holder lives until the end of this block,
        // and the restore after the block succeeds once it is gone.
        const auto held = DataDirLock::Acquire(db, &failure); // this process is the other program
        ASSERT_NE(held, nullptr) << failure.toStdString();
        // The expected message names the directory through QDir::cleanPath, which drops db's
        // trailing slash.
        const QString busy = QStringLiteral(u"数据目录正被另一个程序使用：") + QDir::cleanPath(db);
        const CliResult restore =
            RunCli({QStringLiteral("restore"), QStringLiteral("--data-dir"), root, zip});
        EXPECT_EQ(restore.status, 1);
        EXPECT_EQ(restore.err.trimmed(), busy);
        const CliResult import =
            RunCli({QStringLiteral("import"), QStringLiteral("--data-dir"), root,
                    QStringLiteral("--category"), QStringLiteral("0001"), QStringLiteral("--xlsx"), xlsx()});
        EXPECT_EQ(import.status, 1);
        EXPECT_EQ(import.err.trimmed(), busy);
        // list only reads, so it still succeeds while the lock is held.
        EXPECT_EQ(RunCli({QStringLiteral("list"), QStringLiteral("--data-dir"), root}).status, 0);
        // No DB.before-restore-* folder and an unchanged count of 4 show that the refused restore
        // and import changed nothing.
        EXPECT_TRUE(QDir(root).entryList({QStringLiteral("DB.before-restore-*")}, QDir::Dirs).isEmpty());
        EXPECT_EQ(recordCount(), 4);
    }
    // Released (the other program ended): the restore goes through and says where the previous
    // directory is.
    const CliResult restore = RunCli({QStringLiteral("restore"), QStringLiteral("--data-dir"), root, zip});
    EXPECT_EQ(restore.status, 0) << restore.err.toStdString();
    const QStringList kept = QDir(root).entryList({QStringLiteral("DB.before-restore-*")}, QDir::Dirs);
    // Exactly one kept directory, and the restore's stdout names it by its full path under root.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(
        restore.out.contains(QStringLiteral(u"还原前的数据目录已保留为：") + root + u'/' + kept.first()))
        << restore.out.toStdString();
}

// A backup's target follows the rules of every output, as fill's does.
TEST_F(CliDataDir, BackupTargetsFollowTheOutputRules) {
    const QString fifo = root + QStringLiteral("/pipe.ZIP");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString readOnly = root + QStringLiteral("/readonly.ZIP");
    // A read-only file with known contents; after the refusal it must still read "keep".
    WriteBytes(readOnly, "keep");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    const std::pair<QString, QString> refused[] = {
        {fifo, QStringLiteral(u"目标不是普通文件，未覆盖: ") + fifo},
        {readOnly, QStringLiteral(u"目标文件只读，未覆盖: ") + readOnly},
    };
    // Each target is refused with status 1, and stderr, trimmed, must be exactly the expected
    // line.
    for (const auto& [target, says] : refused) {
        const CliResult r = RunCli(
            {QStringLiteral("backup"), QStringLiteral("--data-dir"), root, QStringLiteral("--out"), target});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.trimmed(), says);
    }
    // The pipe is still not a regular file, so the backup did not replace it.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    QFile kept(readOnly);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
}

TEST_F(CliDataDir, ListShowsTheCodesAndIdsTheCommandsTake) {
    {
        TDM dm(db);
        // Adds subcategory 00010001 under 0001 at level 1, so the tree shows it beneath its
        // parent.
        dm.db().exec(
            QStringLiteral("INSERT INTO TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) "
                           "VALUES ('00010001', '房屋租赁', '0001', 1)"));
    }
    // Here --data-dir is the DB directory itself; the category listing below is given root.
    const CliResult tree = RunCli({QStringLiteral("list"), QStringLiteral("--data-dir"), db});
    EXPECT_EQ(tree.status, 0) << tree.err.toStdString();
    // One line per category gives the code, a tab and the name. A child is indented by two spaces,
    // and the order is the parent, its child, then 0002.
    EXPECT_EQ(tree.out, QStringLiteral(u"0001\t租赁合同\n  00010001\t房屋租赁\n0002\t借款合同\n"));

    const QList<qint64> docs = ids("TDataModel", "0002");
    const QList<qint64> records = ids("TContractMain", "0002");
    const CliResult one = RunCli({QStringLiteral("list"), QStringLiteral("--data-dir"), root,
                                  QStringLiteral("--category"), QStringLiteral("0002")});
    EXPECT_EQ(one.status, 0) << one.err.toStdString();
    // The category listing gives a header line, then the base documents as id, type, title and
    // default flag, then the records as id and two field values. docs and records come from ids in
    // ID order, which matches the listing's order.
    EXPECT_EQ(one.out, QStringLiteral(u"分类：0002\t借款合同\n"
                                      u"底版（编号\t类型\t名称\t默认生成）：\n"
                                      u"%1\tDOCX\t借据\t是\n"
                                      u"%2\tXLSX\t台账\t是\n"
                                      u"记录（编号\t客户\t金额）：\n"
                                      u"%3\t甲公司\t100\n"
                                      u"%4\t乙公司\t100\n")
                           .arg(docs[0])
                           .arg(docs[1])
                           .arg(records[0])
                           .arg(records[1]));
    // The ids listed are the ones produce takes.
    const QString out = root + QStringLiteral("/out");
    // Ids taken from the listing are passed to produce: one record, one document and a --prefix
    // field. The single file is therefore named by that record's field value, an underscore and
    // the document's title.
    const CliResult produced =
        RunCli({QStringLiteral("produce"), QStringLiteral("--data-dir"), root, QStringLiteral("--category"),
                QStringLiteral("0002"), QStringLiteral("--records"), QString::number(records[1]),
                QStringLiteral("--documents"), QString::number(docs[1]), QStringLiteral("--prefix"),
                QStringLiteral(u"客户"), QStringLiteral("--out"), out});
    EXPECT_EQ(produced.status, 0) << produced.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral(u"乙公司_台账.xlsx")});
}
