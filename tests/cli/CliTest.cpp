#include "../produce/PackageFixture.h"
#include "support/TestEnv.h"

#include "storage/TDM.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Result {
    int status = -1;
    QString out, err;
};

Result cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TESS_BIN_DIR "/tessarin-cli"), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    Result r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString docxTemplate(const QString& dir) {
    const QString path = dir + QStringLiteral("/合同 模板.docx");
    WriteBytes(path, MakeDocx(Para({QStringLiteral("甲方：[<甲方"), QStringLiteral("名称>]，金额[<金额>]元，[<备注>]")}),
                              {{"word/header1.xml", Para({QStringLiteral("[<"), QStringLiteral("编号>]")})}}));
    return path;
}

} // namespace

TEST(Cli, FillWithValues) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    WriteBytes(dir + QStringLiteral("/v.json"), R"({"甲方名称": "某某 & 公司", "金额": 1200.5, "备注": "", "编号": "HT-1"})");
    const Result r = cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/v.json"),
                          QStringLiteral("--out"), dir + QStringLiteral("/out.docx")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const auto out = ReadEntries(dir + QStringLiteral("/out.docx"));
    EXPECT_EQ(ParagraphTexts(out.at("word/document.xml")), QStringList{QStringLiteral("甲方：某某 & 公司，金额1200.5元， ")});
    EXPECT_EQ(ParagraphTexts(out.at("word/header1.xml")), QStringList{QStringLiteral("HT-1")});

    const QStringList shared = {QStringLiteral("<t>[&lt;编号&gt;]</t>")};
    WriteBytes(dir + QStringLiteral("/t.xlsx"), MakeXlsx(&shared, {{1, {QStringLiteral("<c t=\"s\"><v>0</v></c>")}}}));
    EXPECT_EQ(cli({QStringLiteral("fill"), dir + QStringLiteral("/t.xlsx"), QStringLiteral("--values=") + dir + QStringLiteral("/v.json"),
                   QStringLiteral("--out"), dir + QStringLiteral("/out.xlsx")})
                  .status,
              0);
    EXPECT_EQ(SharedStringTexts(ReadEntries(dir + QStringLiteral("/out.xlsx")).at("xl/sharedStrings.xml")), QStringList{QStringLiteral("HT-1")});
}

// Numbers beyond what an integer holds are written as JSON gives them (and must not pass
// through an integer conversion on the way).
TEST(Cli, FillWritesNumbersOfAnySize) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    WriteBytes(dir + QStringLiteral("/v.json"), R"({"甲方名称": 1e300, "金额": -9.3e18, "备注": 123456789012345, "编号": 0.25})");
    const Result r = cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/v.json"),
                          QStringLiteral("--out"), dir + QStringLiteral("/out.docx")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const auto out = ReadEntries(dir + QStringLiteral("/out.docx"));
    EXPECT_EQ(ParagraphTexts(out.at("word/document.xml")),
              QStringList{QStringLiteral("甲方：1.0000000000000001e+300，金额-9.3e+18元，123456789012345")});
    EXPECT_EQ(ParagraphTexts(out.at("word/header1.xml")), QStringList{QStringLiteral("0.25")});
}

TEST(Cli, FillFailuresAndUsage) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    WriteBytes(dir + QStringLiteral("/v.json"), "{\"a\": 1}");
    WriteBytes(dir + QStringLiteral("/bad.json"), "[1, 2");
    WriteBytes(dir + QStringLiteral("/broken.docx"), "not a package");

    const Result missing = cli({QStringLiteral("fill"), dir + QStringLiteral("/none.docx"), QStringLiteral("--values"),
                                dir + QStringLiteral("/v.json"), QStringLiteral("--out"), dir + QStringLiteral("/o.docx")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("none.docx")));
    const Result broken = cli({QStringLiteral("fill"), dir + QStringLiteral("/broken.docx"), QStringLiteral("--values"),
                               dir + QStringLiteral("/v.json"), QStringLiteral("--out"), dir + QStringLiteral("/o.docx")});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.err.contains(QStringLiteral(u"无法打开 DOCX 文件: "))) << broken.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/o.docx")));
    EXPECT_EQ(cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/bad.json"),
                   QStringLiteral("--out"), dir + QStringLiteral("/o.docx")})
                  .status,
              1);
    EXPECT_EQ(cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/v.json")}).status, 2);
    EXPECT_EQ(cli({QStringLiteral("fill"), templ, QStringLiteral("--bogus"), QStringLiteral("x")}).status, 2);
    EXPECT_EQ(cli({QStringLiteral("nosuchcommand")}).status, 2);
    for (const char* command : {"fill", "placeholders", "produce"}) {
        const Result help = cli({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.contains(QStringLiteral("tessarin-cli ") + QString::fromLatin1(command))) << command;
    }
}

TEST(Cli, FillRecordsOneOutputPerLine) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    WriteBytes(dir + QStringLiteral("/r.jsonl"),
               "{\"编号\": \"A/1\", \"甲方名称\": \"甲\"}\n\n{\"甲方名称\": \"乙\"}\nnot json\n{\"编号\": \"C\"}\n");
    const QString outDir = dir + QStringLiteral("/out/sub");
    const Result r = cli({QStringLiteral("fill"), templ, QStringLiteral("--records"), dir + QStringLiteral("/r.jsonl"),
                          QStringLiteral("--out-dir"), outDir, QStringLiteral("--name-field"), QStringLiteral("编号")});
    EXPECT_EQ(r.status, 1) << "the line that is not JSON fails";
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 4"))) << r.err.toStdString();
    QStringList files = QDir(outDir).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("3_合同 模板.docx"), QStringLiteral("A_1_合同 模板.docx"), QStringLiteral("C_合同 模板.docx")}));
    const auto second = ReadEntries(outDir + QStringLiteral("/3_合同 模板.docx"));
    EXPECT_TRUE(ParagraphTexts(second.at("word/document.xml")).first().startsWith(QStringLiteral("甲方：乙，金额[<金额>]")));
}

TEST(Cli, PlaceholdersListsEveryPartAfterRunRepair) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const Result r = cli({QStringLiteral("placeholders"), docxTemplate(dir)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QStringLiteral("甲方名称\n金额\n备注\n编号\n"));

    const QStringList shared = {QStringLiteral("<t>[&lt;甲&gt;] [&lt;乙&gt;]</t>")};
    WriteBytes(dir + QStringLiteral("/t.xlsx"),
               MakeXlsx(&shared, {{1, {QStringLiteral("<c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>[&lt;丙&gt;]</t></is></c>")}}}));
    EXPECT_EQ(cli({QStringLiteral("placeholders"), dir + QStringLiteral("/t.xlsx")}).out, QStringLiteral("甲\n乙\n丙\n"));

    // Runs of an inline string are joined as written, without the space the sheet text puts between them.
    WriteBytes(dir + QStringLiteral("/split.xlsx"),
               MakeXlsx(nullptr, {{1, {QStringLiteral("<c t=\"inlineStr\"><is><r><t>[&lt;合同</t></r><r><t>编号&gt;]</t></r></is></c>")}}}));
    EXPECT_EQ(cli({QStringLiteral("placeholders"), dir + QStringLiteral("/split.xlsx")}).out, QStringLiteral("合同编号\n"));

    // A package that is neither a document nor a workbook is an error, not an empty list.
    WriteBytes(dir + QStringLiteral("/empty.docx"), MakeZip({{"[Content_Types].xml", QByteArray("<Types/>")}}));
    const Result bad = cli({QStringLiteral("placeholders"), dir + QStringLiteral("/empty.docx")});
    EXPECT_NE(bad.status, 0);
    EXPECT_TRUE(bad.out.isEmpty());
}

TEST(Cli, ProduceFromADataDirectory) {
    const QString data = FreshTestDir(QStringLiteral("data"));
    const QString db = data + QStringLiteral("/DB/");
    QDir().mkpath(db + QStringLiteral("ModelFiles"));
    ASSERT_TRUE(QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), db + QStringLiteral("ZYDB.db")));
    QList<qint64> ids;
    {
        TDM dm(db);
        const QString cat = QStringLiteral("0001");
        dm.db().exec(QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, DataFieldA) VALUES (?,1,'编号','Data1'),(?,2,'甲方名称','Data2')"),
                     {cat, cat});
        for (const char* n : {"1", "2", "3"}) {
            dm.db().exec(QStringLiteral("INSERT INTO TContractMain (MainTypeCode, Data1, Data2) VALUES (?,?,?)"),
                         {cat, QStringLiteral("HT-") + QString::fromLatin1(n), QStringLiteral("客户") + QString::fromLatin1(n)});
            ids.append(dm.db().lastInsertId());
        }
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, PrintCopys) VALUES (?,0,'借款合同',0,1)"), {cat});
        WriteBytes(db + QStringLiteral("ModelFiles/%1.docx").arg(dm.db().lastInsertId()), MakeDocx(Para({QStringLiteral("[<甲方名称>]/[<编号>]")})));
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, PrintCopys) VALUES (?,0,'不选',1,1)"), {cat});
    }
    const QString out = FreshTestDir(QStringLiteral("out"));
    const Result r = cli({QStringLiteral("produce"), QStringLiteral("--data-dir"), data, QStringLiteral("--category"), QStringLiteral("0001"),
                          QStringLiteral("--records"), QStringLiteral("%1,%2").arg(ids[2]).arg(ids[0]), QStringLiteral("--prefix"),
                          QStringLiteral("甲方名称,编号"), QStringLiteral("--out"), out});
    // The prefix follows field order (编号 before 甲方名称), not the order given.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QStringList files = QDir(out).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("HT-1客户1_借款合同.docx"), QStringLiteral("HT-3客户3_借款合同.docx")}));
    EXPECT_EQ(ParagraphTexts(ReadEntries(out + QStringLiteral("/HT-3客户3_借款合同.docx")).at("word/document.xml")),
              QStringList{QStringLiteral("客户3/HT-3")});
    EXPECT_TRUE(r.err.contains(QStringLiteral(u"处理进度：2/2")));

    // All records, all documents: the one without a template file fails and is reported.
    const QString out2 = FreshTestDir(QStringLiteral("out"));
    const Result all = cli({QStringLiteral("produce"), QStringLiteral("--data-dir"), data + QStringLiteral("/DB"), QStringLiteral("--category"),
                            QStringLiteral("0001"), QStringLiteral("--documents"), QStringLiteral("all"), QStringLiteral("--out"), out2});
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(QDir(out2).entryList(QDir::Files).size(), 1) << "no prefix: every record writes the same name";
    EXPECT_TRUE(all.err.contains(QStringLiteral("_不选.docx")));
    EXPECT_EQ(cli({QStringLiteral("produce"), QStringLiteral("--data-dir"), data, QStringLiteral("--category"), QStringLiteral("0001"),
                   QStringLiteral("--out"), out + QStringLiteral("/missing")})
                  .status,
              1);
}
