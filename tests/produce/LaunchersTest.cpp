/*
 * Checks the launchers that print files, open directories and open links through external
 * programs. Each test puts executable shell scripts in a fresh directory at the front of PATH.
 * Every script records its arguments in a file beside itself, so a test reads back exactly what
 * the launcher passed. LaunchResult tells whether the program started, how it exited and what went
 * wrong. The fixture restores PATH and the configured office program after each test, because both
 * are process-wide.
 */
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "produce/Launchers.h"

#include <QFile>
#include <QStringListModel>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// A stand-in program that writes its arguments, one per line, to <dir>/<name>.args.
void fakeProgram(const QString& dir, const QString& name, int exitCode = 0) {
    // The script's own path is written into it, so its .args file lands next to it. Its loop
    // prints each argument on its own line, keeping spaces and quotes inside one argument.
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.args\"\nexit %2\n")
            .arg(path)
            .arg(exitCode)
            .toUtf8());
    f.close();
    // Without the owner execute bit, a PATH lookup could not run the script.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList argsOf(const QString& dir, const QString& name) {
    QString text = QString::fromUtf8(ReadBytes(dir + QLatin1Char('/') + name + QStringLiteral(".args")));
    // The trailing newline is dropped before splitting, so N arguments give N entries with no
    // empty last one.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

class Launchers : public ::testing::Test {
protected:
    void SetUp() override {
        m_bin = FreshTestDir(QStringLiteral("bin"));
        m_oldPath = qgetenv("PATH");
        // Prepending makes these scripts shadow any real programs of the same names.
        qputenv("PATH", QFile::encodeName(m_bin) + ":" + m_oldPath);
    }
    void TearDown() override {
        qputenv("PATH", m_oldPath);
        // Tests below point the office program at their own script, so it is set back to a fixed
        // path here.
        SetLibreOfficeProgram(QStringLiteral("/usr/bin/libreoffice"));
    }
    QString m_bin;
    QByteArray m_oldPath;
};

} // namespace

TEST_F(Launchers, WpsGetsTheProgramByTypeAndThePathAsOneArgument) {
    for (const char* name : {"wps", "et", "wpp"})
        fakeProgram(m_bin, QString::fromLatin1(name));
    const QString docs = FreshTestDir(QStringLiteral("docs"));
    // This file name starts with a dash and holds quotes, $, backquotes and spaces. It must reach
    // the program as one unchanged argument, which shows no shell is interpreting it.
    const QString odd = docs + QStringLiteral("/-合同 \"甲\" $HOME `x` 'y'.DOCX");
    WriteBytes(odd, "x");
    WriteBytes(docs + QStringLiteral("/表.xls"), "x");
    WriteBytes(docs + QStringLiteral("/list.csv"), "x");

    const LaunchResult r = PrintWithWps(odd);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    // The program is chosen by file extension, and the capital .DOCX still selects wps. It
    // receives -p and then the path.
    EXPECT_EQ(argsOf(m_bin, QStringLiteral("wps")), (QStringList{QStringLiteral("-p"), odd}));
    EXPECT_TRUE(PrintWithWps(docs + QStringLiteral("/表.xls")).ok());
    // An .xls file goes to et. at(1) is the path that follows the print flag.
    EXPECT_EQ(argsOf(m_bin, QStringLiteral("et")).at(1), docs + QStringLiteral("/表.xls"));

    // A .csv has no program, and a missing file is refused before anything starts.
    EXPECT_FALSE(PrintWithWps(docs + QStringLiteral("/list.csv")).started);
    EXPECT_FALSE(PrintWithWps(docs + QStringLiteral("/missing.docx")).started);
}

TEST_F(Launchers, ExitStatusAndMissingProgramsAreReported) {
    const QString docs = FreshTestDir(QStringLiteral("docs"));
    WriteBytes(docs + QStringLiteral("/a.pptx"), "x");
    // wpp is not on PATH yet, so nothing starts and the error names the program that was looked
    // for.
    const LaunchResult missing = PrintWithWps(docs + QStringLiteral("/a.pptx"));
    EXPECT_FALSE(missing.started);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("wpp"))) << missing.error.toStdString();

    fakeProgram(m_bin, QStringLiteral("wpp"), 3);
    const LaunchResult failing = PrintWithWps(docs + QStringLiteral("/a.pptx"));
    // ok() needs both a start and a zero exit code, so exit 3 counts as started but failed.
    EXPECT_TRUE(failing.started);
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_FALSE(failing.ok());
}

TEST_F(Launchers, LibreOfficePrintsHeadless) {
    fakeProgram(m_bin, QStringLiteral("soffice"));
    SetLibreOfficeProgram(m_bin + QStringLiteral("/soffice"));
    const QString docs = FreshTestDir(QStringLiteral("docs"));
    const QString file = docs + QStringLiteral("/a b.xlsx");
    WriteBytes(file, "x");
    EXPECT_TRUE(PrintWithLibreOffice(file).ok());
    // The print call passes four options that keep the program headless, then -p and the path as
    // its last argument.
    EXPECT_EQ(
        argsOf(m_bin, QStringLiteral("soffice")),
        (QStringList{QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
                     QStringLiteral("--nofirststartwizard"), QStringLiteral("-p"), file}));
    EXPECT_FALSE(PrintWithLibreOffice(docs + QStringLiteral("/none.xlsx")).started);
}

TEST_F(Launchers, CopiesReachThePrintCommands) {
    // Office programs have no copies option: one start per copy, each logged.
    for (const char* name : {"wps", "soffice", "lp"}) {
        const QString path = m_bin + u'/' + QString::fromLatin1(name);
        // These scripts append "$*" to a log rather than overwrite a file, so repeated starts
        // leave one line each.
        WriteBytes(path, QStringLiteral("#!/bin/sh\necho \"$*\" >> \"%1.log\"\n").arg(path).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    SetLibreOfficeProgram(m_bin + QStringLiteral("/soffice"));
    auto log = [&](const char* name) {
        return QString::fromUtf8(ReadBytes(m_bin + u'/' + QString::fromLatin1(name) + QStringLiteral(".log")))
            .split(u'\n', Qt::SkipEmptyParts);
    };
    const QString docs = FreshTestDir(QStringLiteral("docs"));
    WriteBytes(docs + QStringLiteral("/a.docx"), "x");
    WriteBytes(docs + QStringLiteral("/a.pdf"), "%PDF");

    EXPECT_TRUE(PrintWithWps(docs + QStringLiteral("/a.docx"), 3).ok());
    // Three identical lines show three separate starts for three copies.
    EXPECT_EQ(log("wps"), QStringList(3, QStringLiteral("-p ") + docs + QStringLiteral("/a.docx")));
    EXPECT_TRUE(PrintWithLibreOffice(docs + QStringLiteral("/a.docx"), 2).ok());
    EXPECT_EQ(log("soffice").size(), 2);

    // The print service takes the count in one command; no copies still prints one.
    EXPECT_TRUE(PrintPdfWithLp(docs + QStringLiteral("/a.pdf"), 4).ok());
    // A count of 0 still sends -n 1, so the log ends with a -n 4 line and a -n 1 line.
    EXPECT_TRUE(PrintPdfWithLp(docs + QStringLiteral("/a.pdf"), 0).ok());
    EXPECT_EQ(log("lp"), QStringList({QStringLiteral("-n 4 ") + docs + QStringLiteral("/a.pdf"),
                                      QStringLiteral("-n 1 ") + docs + QStringLiteral("/a.pdf")}));
    EXPECT_FALSE(PrintPdfWithLp(docs + QStringLiteral("/none.pdf"), 1).started);

    // Every tool survives a round trip through its key, and an unknown key falls back to Wps.
    for (PrintTool tool : {PrintTool::Wps, PrintTool::LibreOffice, PrintTool::SystemPdf})
        EXPECT_EQ(PrintToolFromKey(PrintToolKey(tool)), tool);
    EXPECT_EQ(PrintToolFromKey(QStringLiteral("??")), PrintTool::Wps);
}

TEST_F(Launchers, DesktopOpening) {
    fakeProgram(m_bin, QStringLiteral("xdg-open"));
    const QString dir = FreshTestDir(QStringLiteral("out dir"));
    EXPECT_TRUE(OpenDirectory(dir).ok());
    EXPECT_EQ(argsOf(m_bin, QStringLiteral("xdg-open")), QStringList{dir});
    const LaunchResult missing = OpenDirectory(dir + QStringLiteral("/nope"));
    EXPECT_FALSE(missing.started);
    // A missing directory is refused without starting anything, and the message ends with the full
    // path.
    EXPECT_EQ(missing.error, QStringLiteral(u"目录不存在: ") + dir + QStringLiteral("/nope"));
    // The link reaches xdg-open as one argument, & and $ included.
    EXPECT_TRUE(OpenWithDesktop(QStringLiteral("https://example.org/?a=1&b=$x")).ok());
    EXPECT_EQ(argsOf(m_bin, QStringLiteral("xdg-open")),
              QStringList{QStringLiteral("https://example.org/?a=1&b=$x")});
}

TEST(ListHelpers, FindRowInGridAndJoinWithCommas) {
    QStringListModel model(
        {QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("13"), QStringLiteral("8")});
    // The search starts at the given row. From row 0 the first 8 is at row 1, and from row 2 it is
    // at row 3.
    EXPECT_EQ(FindRowInGrid(&model, 0, QStringLiteral("8"), 0), 1);
    EXPECT_EQ(FindRowInGrid(&model, 0, QStringLiteral("8"), 2), 3);
    // Starting past the last match, asking for an absent value, or asking for column 1 of this
    // one-column model all give -1.
    EXPECT_EQ(FindRowInGrid(&model, 0, QStringLiteral("8"), 4), -1);
    EXPECT_EQ(FindRowInGrid(&model, 0, QStringLiteral("9"), 0), -1);
    EXPECT_EQ(FindRowInGrid(&model, 1, QStringLiteral("8"), 0), -1);
    EXPECT_EQ(JoinWithCommas({QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("13")}),
              QStringLiteral("5,8,13"));
    // An empty list joins to an empty string.
    EXPECT_EQ(JoinWithCommas({}), QString());
}
