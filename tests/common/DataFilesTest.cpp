#include "common/DataFiles.h"
#include "common/Choices.h"
#include "common/Namespaces.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tess::all;

using namespace DataFiles;

TEST(DataFiles, PathsAreJoinedWithOneSlash) {
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    };
    for (const Case& c : {Case{"/d/DB", "a.txt", "/d/DB/a.txt"}, Case{"/d/DB/", "a.txt", "/d/DB/a.txt"},
                          Case{"", "a.txt", "a.txt"}, Case{"/", "a.txt", "/a.txt"}})
        EXPECT_EQ(JoinPath(QString::fromLatin1(c.dir), QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.joined))
            << c.dir;
    EXPECT_EQ(Database(QStringLiteral("/d/DB")), QStringLiteral("/d/DB/ZYDB.db"));
    EXPECT_EQ(ModelFile(QStringLiteral("/d/DB/"), 12, QStringLiteral("xlsx")),
              QStringLiteral("/d/DB/ModelFiles/12.xlsx"));
    EXPECT_EQ(ColumnWidthFile(QStringLiteral("/d/DB"), QStringLiteral("0001")),
              QStringLiteral("/d/DB/0001ColWidth.Txt"));
    EXPECT_EQ(DatabaseDir(QStringLiteral("/d/data")), QStringLiteral("/d/data/DB/"));
    EXPECT_EQ(DatabaseDir(QStringLiteral("/d/data/")), QStringLiteral("/d/data/DB/"));
    EXPECT_EQ(DirWithSlash(QStringLiteral("/d")), QStringLiteral("/d/"));
    EXPECT_EQ(DirWithSlash(QStringLiteral("/d/")), QStringLiteral("/d/"));
}

TEST(DataFiles, SideFilesReadBackWhatWasWritten) {
    FreshConfigHome();
    const QString dir = FreshTestDir(QStringLiteral("side"));
    EXPECT_TRUE(ReadLastPath(dir).isEmpty());
    EXPECT_EQ(ReadRowStep(dir), 0);
    ASSERT_TRUE(WriteLastPath(QStringLiteral(u"/data/输出/")));
    EXPECT_EQ(ReadLastPath(dir), QStringLiteral(u"/data/输出/"));
    const QStringList widths{QStringLiteral(u"客户\t120"), QStringLiteral(u"金额\t80")};
    ASSERT_TRUE(WriteColumnWidthLines(dir, QStringLiteral("0001"), widths));
    EXPECT_EQ(ReadColumnWidthLines(dir, QStringLiteral("0001")), widths);
    EXPECT_TRUE(ReadColumnWidthLines(dir, QStringLiteral("0002")).isEmpty());

    // Lines written elsewhere with CR LF and blank lines read the same.
    QFile f(PrefixFile(dir));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0001:\xe7\xbc\x96\xe5\x8f\xb7\t\r\n\r\n0002:a\tb\r\n");
    f.close();
    EXPECT_EQ(ReadPrefixLines(dir),
              (QStringList{QStringLiteral(u"0001:编号\t"), QStringLiteral("0002:a\tb")}));

    // A row step outside 1–3 or not a number is no choice.
    for (const char* text : {"2", "3", "1", "7", "x", "-1"}) {
        QFile step(RowStepFile());
        ASSERT_TRUE(step.open(QIODevice::WriteOnly));
        step.write(text);
        step.close();
        const int expected = QByteArray(text) == "2"   ? 2
                             : QByteArray(text) == "3" ? 3
                             : QByteArray(text) == "1" ? 1
                                                       : 0;
        EXPECT_EQ(ReadRowStep(dir), expected) << text;
    }
    ASSERT_TRUE(WriteRowStep(3));
    EXPECT_EQ(ReadRowStep(dir), 3);
}

// Choices that are not data live in the configuration directory, which survives a reboot; the
// file an earlier version left in the temporary directory is taken over once.
TEST(DataFiles, ChoicesLiveInTheConfigDirectoryAndTheOldPlaceIsReadOnce) {
    const QString config = FreshConfigHome();
    EXPECT_EQ(ConfigDir(), config + QStringLiteral("/tessarin"));
    EXPECT_EQ(LastPathFile(), config + QStringLiteral("/tessarin/LastPath.Txt"));
    EXPECT_EQ(RowStepFile(), config + QStringLiteral("/tessarin/AutoDocRowStep.Txt"));
    EXPECT_EQ(PrintToolFile(), config + QStringLiteral("/tessarin/PrintTool.Txt"));

    const QString temp = FreshTestDir(QStringLiteral("oldtemp"));
    ASSERT_TRUE(WriteLines(temp + QStringLiteral("/LastPath.Txt"), {QStringLiteral(u"/旧/目录/")}));
    ASSERT_TRUE(WriteLines(temp + QStringLiteral("/AutoDocRowStep.Txt"), {QStringLiteral("2")}));
    ASSERT_TRUE(WriteLines(temp + QStringLiteral("/PrintTool.Txt"), {QStringLiteral("libreoffice")}));
    EXPECT_EQ(ReadLastPath(temp), QStringLiteral(u"/旧/目录/"));
    EXPECT_EQ(ReadRowStep(temp), 2);
    EXPECT_EQ(ReadPrintTool(temp), QStringLiteral("libreoffice"));
    EXPECT_EQ(ReadLines(PrintToolFile()), QStringList{QStringLiteral("libreoffice")});
    EXPECT_EQ(ReadLines(LastPathFile()), QStringList{QStringLiteral(u"/旧/目录/")});

    // From then on the configuration file holds: a new choice wins over the old file, and the
    // old file's loss does not matter.
    ASSERT_TRUE(WriteLastPath(QStringLiteral("/new/")));
    ASSERT_TRUE(WriteRowStep(3));
    EXPECT_EQ(ReadLastPath(temp), QStringLiteral("/new/"));
    QFile::remove(temp + QStringLiteral("/AutoDocRowStep.Txt"));
    EXPECT_EQ(ReadRowStep(temp), 3);
    ASSERT_TRUE(WritePrintTool(QStringLiteral("lp")));
    EXPECT_EQ(ReadPrintTool(temp), QStringLiteral("lp"));
    EXPECT_EQ(ReadLines(temp + QStringLiteral("/PrintTool.Txt")), QStringList{QStringLiteral("libreoffice")})
        << "the old file is only read";
}

// A remembered choice reads its default until it is set, and comes back with its type: one
// directory, a list of one header or several, window geometry with any bytes. The keys are the
// ones earlier versions wrote, so their settings files still read.
TEST(DataFiles, TypedChoicesKeepTheirTypeAndKey) {
    FreshConfigHome();
    EXPECT_TRUE(Choices::BackupDir.value().isEmpty());
    EXPECT_EQ(Choices::BackupDir.value(QStringLiteral("/home/x/")), QStringLiteral("/home/x/"));
    Choices::BackupDir.set(QStringLiteral(u"/备份/"));
    EXPECT_EQ(Choices::BackupDir.value(QStringLiteral("/home/x/")), QStringLiteral(u"/备份/"));
    EXPECT_EQ(ReadChoice(QStringLiteral("backup/dir")).toString(), QStringLiteral(u"/备份/"));

    const Choice<QString> withDefault(QStringLiteral("test/default"), QStringLiteral("d"));
    EXPECT_EQ(withDefault.value(), QStringLiteral("d"));

    for (const QStringList& headers :
         {QStringList{QStringLiteral(u"客户")}, QStringList{QStringLiteral("a"), QStringLiteral("b,c")}}) {
        Choices::ColumnOrder(QStringLiteral("0001")).set(headers);
        EXPECT_EQ(Choices::ColumnOrder(QStringLiteral("0001")).value(), headers);
    }
    EXPECT_EQ(Choices::ColumnOrder(QStringLiteral("0001")).key(), ColumnOrderKey(QStringLiteral("0001")));
    Choices::ColumnOrder(QStringLiteral("0001")).remove();
    EXPECT_TRUE(Choices::ColumnOrder(QStringLiteral("0001")).value().isEmpty());

    const QByteArray geometry("\x01\x00\xff=\n", 5);
    Choices::MainGeometry.set(geometry);
    EXPECT_EQ(Choices::MainGeometry.value(), geometry);
}
