// The production window: remembered choices, base-document toggles, output names and messages.
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "produce/PdfConverter.h"
#include "produce/ui/ProductChoices.h"
#include "produce/ui/TfrmProduct.h"
#include "support/DataPageFixture.h"
#include "support/FakePrograms.h"
#include "support/PackageFixture.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestEnv.h"
#include "support/WidgetLookup.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace tess::all;

namespace {
using Spec = DataPageStore::FieldSpec;

// The prefix choices are held as one line per category code, in the form "code:first<TAB>second".
// Lookup and storing go by the code before the first ":". Storing replaces a matching line in
// place and keeps the order; it appends a new line at the end when no line matches.
TEST(ProductChoicesTest, PrefixLinesPerCategory) {
    QStringList lines{QStringLiteral(u"0001:编号\t客户"), QStringLiteral(u"00010001:名称\t"),
                      QStringLiteral(u"0002:甲:乙")};
    // "0001" finds its own line, not the longer "00010001" line after it; the text after the colon
    // is split at the tab into the two names.
    const PrefixChoice a = FindPrefixChoice(lines, QStringLiteral("0001"));
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.first, QStringLiteral(u"编号"));
    EXPECT_EQ(a.second, QStringLiteral(u"客户"));
    // Only the text after the first ":" counts; no tab leaves the second name empty.
    const PrefixChoice b = FindPrefixChoice(lines, QStringLiteral("0002"));
    EXPECT_EQ(b.first, QStringLiteral(u"甲:乙"));
    EXPECT_TRUE(b.second.isEmpty());
    // A code with no line reports found as false rather than empty names.
    EXPECT_FALSE(FindPrefixChoice(lines, QStringLiteral("0003")).found);

    // "00010001" exists and is rewritten where it stands; "0003" does not, so it is appended, and
    // empty names still give the form "0003:" plus a tab.
    StorePrefixChoice(lines, QStringLiteral("00010001"), QStringLiteral(u"新"), QStringLiteral(u"二"));
    StorePrefixChoice(lines, QStringLiteral("0003"), QString(), QString());
    EXPECT_EQ(lines, QStringList({QStringLiteral(u"0001:编号\t客户"), QStringLiteral(u"00010001:新\t二"),
                                  QStringLiteral(u"0002:甲:乙"), QStringLiteral(u"0003:\t")}));

    // Both a fresh config home and a fresh directory are used, so the first ReadLastPath cannot
    // see a path left by an earlier test.
    FreshConfigHome();
    const QString dir = FreshTestDir(QStringLiteral("choices")) + u'/';
    EXPECT_TRUE(DataFiles::ReadLastPath(dir).isEmpty());
    // WriteLastPath takes no directory, yet ReadLastPath(dir) returns the written path unchanged,
    // including the Chinese segment and the trailing slash.
    ASSERT_TRUE(DataFiles::WriteLastPath(QStringLiteral(u"/data/输出/")));
    EXPECT_EQ(DataFiles::ReadLastPath(dir), QStringLiteral(u"/data/输出/"));
    // The prefix lines round-trip through the directory exactly, in order, including the line with
    // two empty names.
    ASSERT_TRUE(DataFiles::WritePrefixLines(dir, lines));
    EXPECT_EQ(DataFiles::ReadPrefixLines(dir), lines);
}

// Fixture with one category, 0001, holding three fields and two records. 客户 (Data1) and 编号 (Data3)
// are type 0; 租金 (Data2) is type 1 with the format "99999999999.99". 张三 has rent 1200 and 编号
// "A/1"; 李四 has no rent and 编号 "A2". There are three base documents: a DOCX and an XLSX both
// titled 租赁合同 with DefaultSelect 0, and a DOCX 收据 with DefaultSelect 1. The tests show the two
// 租赁合同 documents chosen and 收据 not.
class ProductWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString c = QStringLiteral("0001");
        store.addCategory(c, QStringLiteral(u"租赁"));
        store.addField(c, Spec{QStringLiteral(u"客户"), 0, QStringLiteral("Data1")});
        store.addField(
            c, Spec{QStringLiteral(u"租金"), 1, QStringLiteral("Data2"), QStringLiteral("99999999999.99")});
        store.addField(c, Spec{QStringLiteral(u"编号"), 0, QStringLiteral("Data3")});
        ids << store.addRecord(c, {{QStringLiteral("Data1"), QStringLiteral(u"张三")},
                                   {QStringLiteral("Data2"), QStringLiteral("1200")},
                                   {QStringLiteral("Data3"), QStringLiteral("A/1")}});
        ids << store.addRecord(c, {{QStringLiteral("Data1"), QStringLiteral(u"李四")},
                                   {QStringLiteral("Data3"), QStringLiteral("A2")}});
        addDoc(0, QStringLiteral(u"租赁合同"), 0);
        addDoc(1, QStringLiteral(u"租赁合同"), 0);
        addDoc(0, QStringLiteral(u"收据"), 1);
    }

    // Inserts a TDataModel row for category 0001 with one print copy. Its template is written
    // under ModelFiles, named by the new row's id: docx for type 0, xlsx for any other type. Each
    // template holds the 客户 and 租金 placeholders and one that names no field.
    void addDoc(int type, const QString& title, int defaultSelect) {
        store.dm->db().exec(
            QStringLiteral("Insert into TDataModel (MainTypeCode,DocType,DocTitle,DefaultSelect,PrintCopys)"
                           " values ('0001',?,?,?,1)"),
            {type, title, defaultSelect});
        // lastInsertId is read straight after the insert, so the file name matches the row just
        // added; another statement in between would change it.
        const QString file =
            store.dir + QStringLiteral("ModelFiles/%1.%2")
                            .arg(store.dm->db().lastInsertId())
                            .arg(type == 0 ? QStringLiteral("docx") : QStringLiteral("xlsx"));
        const QString text = QStringLiteral(u"[<客户>]|[<租金>]|[<未知>]");
        if (type == 0) {
            WriteBytes(file, MakeDocx(Para({text})));
        } else {
            // In the workbook the placeholder text is a shared string, and cell A1 refers to its
            // index 0. toHtmlEscaped turns the placeholder's angle brackets into entities so the
            // XML stays well formed.
            const QStringList shared{QStringLiteral("<t>") + text.toHtmlEscaped() + QStringLiteral("</t>")};
            WriteBytes(file, MakeXlsx(&shared, {{1, {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>")}}}));
        }
    }

    // Clicks the button and lets the window's event loop run until a message more is shown:
    // programs are started without waiting for them.
    bool clickForMessage(QPushButton* button, int ms = 10'000) {
        // Counted before the click, so a message shown synchronously inside the click also
        // satisfies the wait.
        const qsizetype before = prompt.messages().size();
        button->click();
        return QTest::qWaitFor([&] { return prompt.messages().size() > before; }, ms);
    }

    // Owns the test database, its data model and the session paths; each test gets a fresh one
    // from SetUp.
    DataPageStore store;
    // Hands out queued answers to questions and file dialogs, and records every message the window
    // shows.
    ScriptedUserPrompt prompt;
    // Record ids in insertion order: 张三 first, then 李四.
    QList<qint64> ids;
};

TEST_F(ProductWindowTest, RunNamesOutputsInFieldOrderAndKeepsStoredText) {
    // The window works on the fixture's data model and session, and sends every question and
    // message to the scripted prompt.
    TfrmProduct window(*store.dm, store.session, prompt);
    QStringList opened;
    // Replaces the real directory opener, so no program starts; each call is recorded to check it
    // happens once per run.
    window.setDirectoryOpener([&](const QString& dir) { opened << dir; });
    ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), ids));

    auto* records = Child<QTableView>(window, "GridData");
    // Fatal mode checks the records model's consistency on every change for as long as the tester
    // lives, ending the test on any violation.
    QAbstractItemModelTester tester(records->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(records->model()->rowCount(), 2);
    // Column 4 shows 租金 through its "99999999999.99" format, so the stored "1200" is displayed as
    // "1200.00".
    EXPECT_EQ(records->model()->index(0, 4).data().toString(), QStringLiteral("1200.00"));
    EXPECT_TRUE(records->isColumnHidden(2));

    auto* mods = Child<QTableWidget>(window, "GridMod");
    // All three base documents are listed. Row 0 is 收据, shown as not chosen; column 2 holds the
    // file type, xlsx for the workbook.
    ASSERT_EQ(mods->rowCount(), 3);
    EXPECT_EQ(mods->item(0, 3)->text(), QStringLiteral(u"收据"));
    EXPECT_EQ(mods->item(0, 4)->text(), QStringLiteral("No"));
    EXPECT_EQ(mods->item(2, 2)->text(), QStringLiteral("xlsx"));

    // Prefix boxes name 编号 then 客户; the prefix follows field order: 客户 first.
    Child<QComboBox>(window, "cmbTitleFields")->setCurrentText(QStringLiteral(u"编号"));
    Child<QComboBox>(window, "cmbTitleFields2")->setCurrentText(QStringLiteral(u"客户"));
    // FreshTestDir gives the path without a trailing slash; the window adds one, as checked after
    // the run.
    const QString out = FreshTestDir(QStringLiteral("run"));
    Child<QLineEdit>(window, "EditPath")->setText(out);
    // The chosen base documents hold a placeholder that names no field: asked before the run.
    prompt.questionAnswers.push_back(true);
    Child<QPushButton>(window, "TextStartProduct")->click();
    // The single queued answer was used up, so exactly one question was asked before writing.
    ASSERT_TRUE(prompt.questionAnswers.empty());
    // The question names the document title in 【】 brackets followed by the placeholder that has no
    // field.
    EXPECT_TRUE(prompt.shown.back().text.contains(QStringLiteral(u"【租赁合同】[<未知>]")))
        << prompt.shown.back().text.toStdString();
    // The run normalises the output path by appending "/".
    EXPECT_EQ(Child<QLineEdit>(window, "EditPath")->text(), out + u'/');

    auto* list = Child<QListWidget>(window, "ListBoxSuccess");
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    // Sorted because the list's order is not what is tested here.
    names.sort();
    for (const ProducedDocument& d : window.LastRun())
        EXPECT_TRUE(d.Ok) << d.FileName.toStdString() << ": " << d.Error.toStdString();
    // A "/" in a value does not lead out of the output directory.
    ASSERT_EQ(names.size(), 4);
    // Two records times two chosen documents gives four names, and the directory holds exactly
    // four files, so nothing was written outside it.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 4);
    // An output name is the first prefix field's value, then the second's, then "_", the title and
    // the extension: 李四 + A2 + "_租赁合同".
    EXPECT_TRUE(names.contains(QStringLiteral(u"李四A2_租赁合同.docx")));
    EXPECT_TRUE(names.contains(QStringLiteral(u"李四A2_租赁合同.xlsx")));
    for (const QString& n : names)
        EXPECT_FALSE(n.contains(u'/')) << n.toStdString();
    // The directory opener runs once per run and receives the path with its trailing slash.
    EXPECT_EQ(opened, QStringList({out + u'/'}));

    // Stored text, not the grid's display, fills the document; an empty value becomes a space;
    // an unknown placeholder stays.
    EXPECT_EQ(
        ParagraphTexts(ReadEntries(out + QStringLiteral(u"/李四A2_租赁合同.docx"))["word/document.xml"]),
        QStringList({QStringLiteral(u"李四| |[<未知>]")}));
    // The "/" of "A/1" is dropped from the name.
    const QStringList zhang = names.filter(QRegularExpression(QStringLiteral(u"^张三A1_租赁合同\\.docx$")));
    // Matching with an anchored expression makes sure there is exactly one such name and that the
    // slash was not swapped for another character.
    ASSERT_EQ(zhang.size(), 1) << names.join(u' ').toStdString();
    EXPECT_EQ(ParagraphTexts(ReadEntries(out + u'/' + zhang.first())["word/document.xml"]),
              QStringList({QStringLiteral(u"张三|1200|[<未知>]")}));

    // Toggling a base document in and out.
    window.GridModCellDblClick(0, 3);
    EXPECT_EQ(mods->item(0, 4)->text(), QStringLiteral("Yes"));
    EXPECT_EQ(mods->item(0, 3)->background().style(), Qt::NoBrush);
    // A double-click in another column of the same row toggles it back, so any cell of the row
    // toggles the choice.
    window.GridModCellDblClick(0, 1);
    EXPECT_EQ(mods->item(0, 4)->text(), QStringLiteral("No"));

    // The prefix choice comes back in the next window of this category.
    window.reject();
    TfrmProduct again(*store.dm, store.session, prompt);
    ASSERT_TRUE(again.ReadyData(QStringLiteral("0001"), ids));
    EXPECT_EQ(Child<QComboBox>(again, "cmbTitleFields")->currentText(), QStringLiteral(u"编号"));
    EXPECT_EQ(Child<QComboBox>(again, "cmbTitleFields2")->currentText(), QStringLiteral(u"客户"));
}

TEST_F(ProductWindowTest, MessagesAndPrinting) {
    // The workbook is printed three times.
    store.dm->db().exec(QStringLiteral("Update TDataModel set PrintCopys=3 where DocType=1"));
    TfrmProduct window(*store.dm, store.session, prompt);
    QStringList printed;
    // This fake printer records the file, W or L for the tool, and the copy count, then reports
    // success at once through done.
    window.setPrinter([&](const QString& file, PrintTool tool, int copies, const LaunchDone& done) {
        printed << file + (tool == PrintTool::Wps ? u'W' : u'L') + QString::number(copies);
        done(LaunchResult{true, 0, QString()});
    });
    window.setDirectoryOpener([](const QString&) {});
    ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), {ids.first()}));

    // Before any run the list is empty: printing one file asks the user to select one, and
    // printing all says there is nothing to print.
    Child<QPushButton>(window, "TextPrintOne")->click();
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"请先选择要打印的文件。"));
    Child<QPushButton>(window, "TextPrintAll")->click();
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"没有可打印的文件。"));
    // An empty output path stops a run with a message before anything else is checked.
    Child<QLineEdit>(window, "EditPath")->clear();
    Child<QPushButton>(window, "TextStartProduct")->click();
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"目标输出路径未指定。"));

    // No base document chosen: said before anything is written.
    auto* mods = Child<QTableWidget>(window, "GridMod");
    QList<int> toggled;
    // Each chosen row is unchosen and remembered, so the same rows can be chosen again afterwards.
    for (int row = 0; row < mods->rowCount(); ++row)
        if (mods->item(row, 4)->text() == QStringLiteral("Yes")) {
            window.GridModCellDblClick(row, 4);
            toggled << row;
        }
    const QString nowhere = FreshTestDir(QStringLiteral("none"));
    Child<QLineEdit>(window, "EditPath")->setText(nowhere);
    Child<QPushButton>(window, "TextStartProduct")->click();
    EXPECT_TRUE(prompt.lastMessage().startsWith(QStringLiteral(u"没有选中要生成的底版")))
        << prompt.lastMessage().toStdString();
    // The run stops at the "nothing chosen" check, so the output directory stays empty.
    EXPECT_TRUE(QDir(nowhere).isEmpty());
    for (int row : toggled)
        window.GridModCellDblClick(row, 4);

    // No prefix field: outputs are "_" + title.
    Child<QComboBox>(window, "cmbTitleFields")->setCurrentIndex(-1);
    const QString out = FreshTestDir(QStringLiteral("print")) + u'/';
    // TextEditRec asks for a directory; the queued answer is taken, put into the path, and saved
    // as the last path under TempPath.
    prompt.fileAnswers.push_back(out);
    Child<QPushButton>(window, "TextEditRec")->click();
    EXPECT_EQ(DataFiles::ReadLastPath(store.session.TempPath), out);
    // The templates still hold the unknown placeholder, so the run asks first; true lets it go on.
    prompt.questionAnswers.push_back(true);
    Child<QPushButton>(window, "TextStartProduct")->click();
    ASSERT_EQ(Child<QListWidget>(window, "ListBoxSuccess")->count(), 2);
    Child<QPushButton>(window, "TextPrintAll")->click();
    // The default tool is WPS (W). Copies come from PrintCopys: 1 for the document, 3 for the
    // workbook.
    EXPECT_EQ(printed, QStringList({out + QStringLiteral(u"_租赁合同.docxW1"),
                                    out + QStringLiteral(u"_租赁合同.xlsxW3")}));

    // A print program that is not installed is said once, and printing all stops there.
    printed.clear();
    const int shownBefore = int(prompt.messages().size());
    // Now the printer fails on the first file with the message a missing program gives.
    window.setPrinter([&](const QString& file, PrintTool, int, const LaunchDone& done) {
        printed << file;
        done(LaunchResult{false, -1, QStringLiteral(u"找不到程序 wps，请先安装。")});
    });
    Child<QPushButton>(window, "TextPrintAll")->click();
    // Only the first file reached the printer, and exactly one message was added for the whole
    // print-all.
    EXPECT_EQ(printed.size(), 1);
    ASSERT_EQ(prompt.messages().size(), shownBefore + 1);
    EXPECT_TRUE(prompt.lastMessage().contains(QStringLiteral(u"找不到程序 wps，请先安装。")))
        << prompt.lastMessage().toStdString();
}

// Printing through the real launchers: a print program that is missing or fails is named with
// its reason; a print that went through lists each file with its copies and the program.
TEST_F(ProductWindowTest, PrintingSaysWhatWentToThePrinterOrWhyNot) {
    // Puts back PATH and the LibreOffice program path when the test leaves, even when an ASSERT
    // ends it early.
    struct Restore {
        QByteArray path = qgetenv("PATH");
        ~Restore() {
            SetLibreOfficeProgram(QStringLiteral("/usr/bin/libreoffice"));
            qputenv("PATH", path);
        }
    } restore;
    store.dm->db().exec(QStringLiteral("Update TDataModel set PrintCopys=2 where DocType=1"));
    TfrmProduct window(*store.dm, store.session, prompt);
    ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), {ids.first()}));
    // Chooses LibreOffice as the print tool for this window.
    Child<QRadioButton>(window, "rbLibre")->setChecked(true);
    Child<QComboBox>(window, "cmbTitleFields")->setCurrentIndex(-1);
    Child<QLineEdit>(window, "EditPath")->setText(FreshTestDir(QStringLiteral("printed")));
    // The run opens its directory with the desktop's file manager, which fails here, saying so
    // at length; the clerk reads one line.
    const QString bin = FreshTestDir(QStringLiteral("fakebin"));
    // A fake xdg-open whose failure the window reports as error code 3. The expected message has
    // none of the fourteen lines the fake writes.
    WriteFakeProgram(bin, QStringLiteral("xdg-open"), 3,
                     QStringLiteral("xdg-open: no method available\n").repeated(14));
    // PATH holds only the fake directory, so the fake xdg-open is found instead of any real one.
    qputenv("PATH", QFile::encodeName(bin));
    prompt.questionAnswers.push_back(true);
    // The opener is started without waiting, so the message appears later and the wait is needed.
    ASSERT_TRUE(clickForMessage(Child<QPushButton>(window, "TextStartProduct")));
    auto* list = Child<QListWidget>(window, "ListBoxSuccess");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"文档已生成，但无法打开输出目录：\r\n"
                                                   u"系统缺少打开它所需的程序（xdg-open 错误代码 3）。"));

    // A program path that does not exist gives a warning naming that exact path.
    SetLibreOfficeProgram(bin + QStringLiteral("/nowhere"));
    ASSERT_TRUE(clickForMessage(Child<QPushButton>(window, "TextPrintAll")));
    EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("warning"));
    EXPECT_TRUE(
        prompt.lastMessage().contains(QStringLiteral(u"找不到程序 ") + bin + QStringLiteral("/nowhere")))
        << prompt.lastMessage().toStdString();

    // The second file fails: the first is named as sent, the second with the program's reason.
    const QString fake = WriteFakeProgram(bin, QStringLiteral("office"), 0);
    const QString failing = bin + QStringLiteral("/failing");
    // This script fails only when its arguments contain ".xlsx", writing a reason to stderr and
    // exiting with 3. The docx prints, and the xlsx fails.
    WriteBytes(failing,
               QStringLiteral("#!/bin/sh\n"
                              "case \"$*\" in *.xlsx*) echo 'no printer named Office' >&2; exit 3;; esac\n")
                   .toUtf8());
    // Made executable for its owner; without this the start itself would fail and the message
    // would differ.
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetLibreOfficeProgram(failing);
    ASSERT_TRUE(clickForMessage(Child<QPushButton>(window, "TextPrintAll")));
    EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("warning"));
    const QString failure = prompt.lastMessage();
    EXPECT_TRUE(failure.contains(QStringLiteral(u"打印“_租赁合同.xlsx”失败"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("no printer named Office"))) << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral(u"返回错误代码 3"))) << failure.toStdString();
    // Files already sent before a failure are listed with their copies, so the user knows what did
    // print.
    EXPECT_TRUE(failure.contains(QStringLiteral(u"此前已送往打印机：\r\n_租赁合同.docx × 1 份")))
        << failure.toStdString();

    SetLibreOfficeProgram(fake);
    ASSERT_TRUE(clickForMessage(Child<QPushButton>(window, "TextPrintAll")));
    EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("information"));
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"已送往打印机（打印程序：LibreOffice（%1））：\r\n"
                                                   u"_租赁合同.docx × 1 份\r\n_租赁合同.xlsx × 2 份")
                                        .arg(fake));
    // The workbook's PrintCopys is 2 here, and each copy is a separate start: 1 + 2 = 3 STARTs.
    EXPECT_EQ(FakeProgramLog(fake).count(QStringLiteral("START")), 3) << "the workbook twice";
    // The hint sums the files and the copies: 2 files, 3 copies.
    EXPECT_TRUE(Child<QLabel>(window, "LabelHint")->text().contains(QStringLiteral(u"2 个文件，共 3 份")));
}

// A file manager or print program that does not answer never holds the window: the click
// returns at once, the window's loop goes on, and the program is reported when its time is up
// (a print program stopped, the file manager left running, as it may be what shows the
// directory). "停止" during printing sends nothing after the file under way.
TEST_F(ProductWindowTest, AProgramThatDoesNotAnswerNeverHoldsTheWindow) {
    // Also restores the launch timeouts, since SetLaunchTimeouts changes them for every later
    // launch.
    struct Restore {
        QByteArray path = qgetenv("PATH");
        LaunchTimeouts timeouts = CurrentLaunchTimeouts();
        ~Restore() {
            SetLaunchTimeouts(timeouts);
            SetLibreOfficeProgram(QStringLiteral("/usr/bin/libreoffice"));
            qputenv("PATH", path);
        }
    } restore;
    // Both launch timeouts are set to 1000, which the messages below render as "1 秒", so each hang
    // ends within about a second.
    SetLaunchTimeouts({1000, 1000});
    const QString bin = FreshTestDir(QStringLiteral("slowbin"));
    // Each start appends the program's process id to <path>.pids, then sleeps.
    const auto script = [&](const QString& name, const QString& sleep) {
        const QString path = bin + u'/' + name;
        // exec keeps the shell's process id, so the recorded id belongs to the sleeping process
        // that is later checked or killed.
        WriteBytes(path,
                   QStringLiteral("#!/bin/sh\necho $$ >> \"$0.pids\"\nexec sleep %1\n").arg(sleep).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // Reads the ids back, one per non-empty line, in start order.
    const auto pids = [](const QString& path) {
        QList<pid_t> list;
        for (const QString& line :
             QString::fromLatin1(ReadBytes(path + QStringLiteral(".pids"))).split(u'\n'))
            if (!line.isEmpty())
                list << pid_t(line.toInt());
        return list;
    };
    const QString opener = script(QStringLiteral("xdg-open"), QStringLiteral("60"));
    // The fake directory comes first, and the old PATH stays after it so sh and sleep are still
    // found.
    qputenv("PATH", QFile::encodeName(bin) + ':' + restore.path);

    TfrmProduct window(*store.dm, store.session, prompt);
    ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), {ids.first()}));
    Child<QRadioButton>(window, "rbLibre")->setChecked(true);
    Child<QComboBox>(window, "cmbTitleFields")->setCurrentIndex(-1);
    Child<QLineEdit>(window, "EditPath")->setText(FreshTestDir(QStringLiteral("slow")));
    prompt.questionAnswers.push_back(true);
    QElapsedTimer clock;
    clock.start();
    Child<QPushButton>(window, "TextStartProduct")->click();
    // The fake opener sleeps 60 s, yet the click returns in well under a second.
    EXPECT_LT(clock.elapsed(), 800) << "the run waited for the file manager";
    bool ticked = false;
    // A 100 ms timer on the window fires only if the event loop runs while the opener hangs.
    QTimer::singleShot(100, &window, [&] { ticked = true; });
    const qsizetype before = prompt.messages().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.messages().size() > before; }, 10'000));
    EXPECT_TRUE(ticked) << "the window's loop went on meanwhile";
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"文档已生成，但无法打开输出目录：\r\n"
                                                   u"桌面打开程序 xdg-open 在 1 秒内没有响应。"));
    ASSERT_EQ(pids(opener).size(), 1);
    // Signal 0 only checks that the process exists. The opener is still alive after its timeout,
    // and SIGTERM then ends it so it does not outlive the test.
    EXPECT_EQ(::kill(pids(opener).first(), 0), 0) << "the file manager is left running";
    ::kill(pids(opener).first(), SIGTERM);

    // A print program that hangs: the click returns at once, only "停止" answers while it runs,
    // and when its time is up it is stopped and named; the second file is never sent.
    const QString hanging = script(QStringLiteral("hanging"), QStringLiteral("60"));
    SetLibreOfficeProgram(hanging);
    auto* printAll = Child<QPushButton>(window, "TextPrintAll");
    auto* stop = Child<QPushButton>(window, "TextStopProduct");
    clock.restart();
    printAll->click();
    EXPECT_LT(clock.elapsed(), 800) << "printing held the window";
    // Printing two files shows progress "1/2" while the first one hangs.
    EXPECT_EQ(Child<QLabel>(window, "LabelHint")->text(), QStringLiteral(u"正在打印：1/2"));
    EXPECT_FALSE(printAll->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(window, "TextStartProduct")->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    const qsizetype beforePrint = prompt.messages().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.messages().size() > beforePrint; }, 10'000));
    EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("warning"));
    EXPECT_EQ(prompt.lastMessage(),
              QStringLiteral(u"打印“_租赁合同.docx”失败（打印程序：LibreOffice（%1））。\r\n"
                             u"程序 %1 在 1 秒内没有结束，已将其停止。")
                  .arg(hanging));
    ASSERT_EQ(pids(hanging).size(), 1);
    // After the timeout the print program's process no longer exists.
    EXPECT_NE(::kill(pids(hanging).first(), 0), 0) << "the print program was stopped";
    // Once the failure is reported, printing can be started again, and the stop button is
    // disabled.
    EXPECT_TRUE(printAll->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    // "停止" while the first file prints: it is finished and said, the second never sent.
    const QString slow = script(QStringLiteral("slow"), QStringLiteral("0.3"));
    SetLibreOfficeProgram(slow);
    const qsizetype beforeStop = prompt.messages().size();
    // Stop is clicked straight after the start, while the 0.3 s print of the first file is under
    // way.
    printAll->click();
    stop->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.messages().size() > beforeStop; }, 10'000));
    EXPECT_EQ(
        prompt.lastMessage(),
        QStringLiteral(u"已送往打印机（打印程序：LibreOffice（%1））：\r\n_租赁合同.docx × 1 份").arg(slow));
    // Only one process was started: the workbook was never sent.
    EXPECT_EQ(pids(slow).size(), 1);
    EXPECT_TRUE(Child<QLabel>(window, "LabelHint")->text().endsWith(QStringLiteral(u"（已停止）")));
}

TEST_F(ProductWindowTest, DocumentsThatCannotBeWrittenAreReported) {
    TfrmProduct window(*store.dm, store.session, prompt);
    window.setDirectoryOpener([](const QString&) {});
    ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), {ids.first()}));
    // One base document's template file is gone: the other is still written, and the run says so.
    auto* mods = Child<QTableWidget>(window, "GridMod");
    int row = 0;
    // Finds the first chosen base document, so removing its template affects the run.
    while (row < mods->rowCount() && mods->item(row, 4)->text() != QStringLiteral("Yes"))
        ++row;
    ASSERT_LT(row, mods->rowCount());
    // The template is found from the id in column 0 and the type in column 2, under the session's
    // database path.
    const QString missing = store.session.DBPath + QStringLiteral("ModelFiles/") +
                            mods->item(row, 0)->text() + u'.' + mods->item(row, 2)->text();
    ASSERT_TRUE(QFile::remove(missing));
    Child<QLineEdit>(window, "EditPath")->setText(FreshTestDir(QStringLiteral("partial")));
    prompt.questionAnswers.push_back(true);
    Child<QPushButton>(window, "TextStartProduct")->click();
    // Only the other chosen document was written.
    EXPECT_EQ(Child<QListWidget>(window, "ListBoxSuccess")->count(), 1);
    EXPECT_TRUE(prompt.lastMessage().startsWith(QStringLiteral(u"以下文档未能生成：\n")))
        << prompt.lastMessage().toStdString();

    // Many failures: the first twenty by name and their number, a message that fits the screen.
    QList<qint64> many;
    // Each new record also needs the removed template, so 25 documents fail.
    for (int i = 0; i < 25; ++i)
        many << store.addRecord(QStringLiteral("0001"),
                                {{QStringLiteral("Data1"), QStringLiteral(u"客户%1").arg(i)}});
    TfrmProduct second(*store.dm, store.session, prompt);
    second.setDirectoryOpener([](const QString&) {});
    ASSERT_TRUE(second.ReadyData(QStringLiteral("0001"), many));
    Child<QLineEdit>(second, "EditPath")->setText(FreshTestDir(QStringLiteral("manyFailed")));
    prompt.questionAnswers.push_back(true);
    Child<QPushButton>(second, "TextStartProduct")->click();
    const QStringList lines = prompt.lastMessage().split(u'\n');
    // One header line, twenty names and one summary line make 22 lines, however many more failed.
    ASSERT_EQ(lines.size(), 22) << prompt.lastMessage().toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral(u"……共 25 个文档未能生成。"));
}

TEST_F(ProductWindowTest, PdfOutputAndSystemPrintingWithCopies) {
    const QString bin = FreshTestDir(QStringLiteral("bin"));
    // A fake converter stands in for LibreOffice's PDF conversion, so the test counts its starts.
    const QString converter = WriteFakePdfConverter(bin);
    SetPdfConverterProgram(converter);
    // The DOCX base documents now print two copies each; the workbook keeps one.
    store.dm->db().exec(QStringLiteral("Update TDataModel set PrintCopys=2 where DocType=0"));
    const QString out = FreshTestDir(QStringLiteral("pdf")) + u'/';
    {
        // Each window lives in its own scope, so it is destroyed before the checks that follow the
        // scope.
        TfrmProduct window(*store.dm, store.session, prompt);
        window.setDirectoryOpener([](const QString&) {});
        ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), {ids.first()}));
        Child<QLineEdit>(window, "EditPath")->setText(out);
        Child<QComboBox>(window, "cmbTitleFields")->setCurrentIndex(-1);

        // Declining the warning about unknown placeholders writes nothing.
        prompt.questionAnswers.push_back(false);
        Child<QPushButton>(window, "TextStartProduct")->click();
        // Answering false ends the run before any file is created.
        EXPECT_TRUE(QDir(out).isEmpty());

        // Both outputs (same name, two types) get a PDF from one LibreOffice start.
        Child<QCheckBox>(window, "chkPdf")->setChecked(true);
        prompt.questionAnswers.push_back(true);
        Child<QPushButton>(window, "TextStartProduct")->click();
        EXPECT_EQ(QDir(out).entryList(QDir::Files),
                  QStringList({QStringLiteral(u"_租赁合同.docx"), QStringLiteral(u"_租赁合同.docx.pdf"),
                               QStringLiteral(u"_租赁合同.xlsx"), QStringLiteral(u"_租赁合同.xlsx.pdf")}));
        // Both outputs are converted in one start of the converter, not one per file.
        EXPECT_EQ(FakeProgramLog(converter).count(QStringLiteral("START")), 1);
        // The hint shows the PDF conversion progress: 2 of 2.
        EXPECT_EQ(Child<QLabel>(window, "LabelHint")->text(), QStringLiteral(u"PDF转换进度：2/2"));

        // The system print tool prints the PDFs with each base document's copies.
        QStringList printed;
        window.setPrinter([&](const QString& file, PrintTool tool, int copies, const LaunchDone& done) {
            EXPECT_EQ(tool, PrintTool::SystemPdf);
            printed << QFileInfo(file).fileName() + u'x' + QString::number(copies);
            done(LaunchResult{true, 0, QString()});
        });
        Child<QRadioButton>(window, "rbSystem")->setChecked(true);
        Child<QPushButton>(window, "TextPrintAll")->click();
        // With the system tool the PDFs are printed rather than the source files: the document
        // twice, the workbook once.
        EXPECT_EQ(printed, QStringList({QStringLiteral(u"_租赁合同.docx.pdfx2"),
                                        QStringLiteral(u"_租赁合同.xlsx.pdfx1")}));

        // A PDF that is gone is made again before printing.
        ASSERT_TRUE(QFile::remove(out + QStringLiteral(u"_租赁合同.xlsx.pdf")));
        printed.clear();
        auto* outputs = Child<QListWidget>(window, "ListBoxSuccess");
        // Row 1 of the list is the workbook's output, whose PDF was just removed.
        outputs->setCurrentRow(1);
        Child<QPushButton>(window, "TextPrintOne")->click();
        EXPECT_EQ(printed, QStringList{QStringLiteral(u"_租赁合同.xlsx.pdfx1")});
        // The PDF is created again before printing, so it exists once more afterwards.
        EXPECT_TRUE(QFile::exists(out + QStringLiteral(u"_租赁合同.xlsx.pdf")));
    }
    // The print tool is remembered for the next window.
    EXPECT_EQ(DataFiles::ReadPrintTool(store.session.TempPath), QStringLiteral("lp"));
    {
        TfrmProduct again(*store.dm, store.session, prompt);
        // A new window starts with the saved tool chosen.
        EXPECT_TRUE(Child<QRadioButton>(again, "rbSystem")->isChecked());
    }

    // Without LibreOffice the run's documents stay and the clerk is told what to install.
    SetPdfConverterProgram(bin + QStringLiteral("/none"));
    TfrmProduct window(*store.dm, store.session, prompt);
    window.setDirectoryOpener([](const QString&) {});
    ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), {ids.first()}));
    Child<QLineEdit>(window, "EditPath")->setText(FreshTestDir(QStringLiteral("nolo")));
    Child<QCheckBox>(window, "chkPdf")->setChecked(true);
    prompt.questionAnswers.push_back(true);
    Child<QPushButton>(window, "TextStartProduct")->click();
    // The converter is missing, yet both documents are still written and listed.
    EXPECT_EQ(Child<QListWidget>(window, "ListBoxSuccess")->count(), 2);
    EXPECT_EQ(prompt.lastMessage(), LibreOfficeMissingText());
    // Puts back the converter program name for later tests.
    SetPdfConverterProgram(QStringLiteral("soffice"));
}

// "停止" during a run: the run ends early, what was written is listed, and while it ran only
// "停止" could be pressed.
TEST_F(ProductWindowTest, StopEndsARunAndKeepsWhatWasWritten) {
    // Two fixture records plus forty more, so the run lasts long enough to stop partway.
    QList<qint64> many = ids;
    for (int i = 0; i < 40; ++i)
        many << store.addRecord(QStringLiteral("0001"),
                                {{QStringLiteral("Data1"), QStringLiteral(u"客户%1").arg(i)},
                                 {QStringLiteral("Data3"), QStringLiteral("B%1").arg(i)}});
    TfrmProduct window(*store.dm, store.session, prompt);
    window.setDirectoryOpener([](const QString&) {});
    ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), many));
    Child<QComboBox>(window, "cmbTitleFields")->setCurrentText(QStringLiteral(u"编号"));
    const QString out = FreshTestDir(QStringLiteral("stop"));
    Child<QLineEdit>(window, "EditPath")->setText(out);
    auto* start = Child<QPushButton>(window, "TextStartProduct");
    auto* stop = Child<QPushButton>(window, "TextStopProduct");
    auto* close = Child<QPushButton>(window, "TextClose");
    EXPECT_FALSE(stop->isEnabled());
    bool seen = false;
    // The handler is tied to the window, so it is dropped when the window goes away. It acts only
    // once, on the first progress value 1, when the first record is done.
    QObject::connect(Child<QProgressBar>(window, "ProgressBar"), &QProgressBar::valueChanged, &window,
                     [&](int v) {
                         if (v != 1 || seen)
                             return;
                         seen = true;
                         // The first record's documents are listed as soon as they are written.
                         EXPECT_GE(Child<QListWidget>(window, "ListBoxSuccess")->count(), 1);
                         EXPECT_TRUE(stop->isEnabled());
                         EXPECT_FALSE(start->isEnabled());
                         EXPECT_FALSE(Child<QLineEdit>(window, "EditPath")->isEnabled());
                         close->setEnabled(true); // even a close that gets through only stops the run
                         close->click();
                         stop->click();
                     });
    prompt.questionAnswers.push_back(true); // the fixture's templates name an unknown field
    // The run happens inside this click, and the handler above runs during it; by the time the
    // click returns, the run has ended.
    start->click();
    ASSERT_TRUE(seen);
    // The close pressed during the run only stopped it, and the dialog was not accepted.
    EXPECT_NE(window.result(), int(QDialog::Accepted)); // the close did not go through
    EXPECT_TRUE(Child<QLabel>(window, "LabelHint")->text().endsWith(QStringLiteral(u"（已停止）")));
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(window, "EditPath")->isEnabled());

    const QList<ProducedDocument>& run = window.LastRun();
    // At least the first record's two documents were written, and fewer than all 84.
    EXPECT_GE(run.size(), 2);
    EXPECT_LT(run.size(), many.size() * 2);
    QStringList listed;
    for (const ProducedDocument& d : run) {
        EXPECT_TRUE(d.Ok) << d.Error.toStdString();
        listed << d.FileName;
    }
    // Hidden files are listed too, so the comparison below would also catch a temporary file left
    // on disk.
    QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    listed.sort();
    // Every file on disk appears in LastRun and nothing else does, so a stopped run leaves no
    // partial output.
    EXPECT_EQ(files, listed);
    EXPECT_EQ(Child<QListWidget>(window, "ListBoxSuccess")->count(), run.size());
    // The label tells how far the run came, however seldom it was shown during the run.
    QSet<qint64> records;
    for (const ProducedDocument& d : run)
        records.insert(d.RecordId);
    EXPECT_EQ(Child<QLabel>(window, "LabelHint")->text(),
              QStringLiteral(u"处理进度：%1/%2（已停止）").arg(records.size()).arg(many.size()));
}
} // namespace

TEST_F(ProductWindowTest, ValuesAFormDoesNotFitAreListedAfterTheRun) {
    TfrmProduct window(*store.dm, store.session, prompt);
    window.setDirectoryOpener([](const QString&) {});
    ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), ids));
    auto* mods = Child<QTableWidget>(window, "GridMod");
    // Each chosen base document gets a DOCX under its id in which both fields ask for the 大写 form.
    for (int row = 0; row < mods->rowCount(); ++row) {
        if (mods->item(row, 4)->text() == QStringLiteral("Yes"))
            WriteBytes(store.session.DBPath + QStringLiteral("ModelFiles/") + mods->item(row, 0)->text() +
                           QStringLiteral(".docx"),
                       MakeDocx(Para({QStringLiteral(u"[<客户:大写>]|[<租金:大写>]")})));
    }
    const QString out = FreshTestDir(QStringLiteral("forms"));
    Child<QLineEdit>(window, "EditPath")->setText(out);
    prompt.questionAnswers.push_back(true);
    Child<QPushButton>(window, "TextStartProduct")->click();
    // Two records, each with the rewritten DOCX and the untouched XLSX.
    ASSERT_EQ(Child<QListWidget>(window, "ListBoxSuccess")->count(), 4);
    const QStringList lines = prompt.lastMessage().split(u'\n');
    // One summary line and two detail lines: two values could not be given the 大写 form.
    ASSERT_EQ(lines.size(), 3) << prompt.lastMessage().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral(u"共 2 处值不能写成底版要求的格式，已按原值填写："));
    // The detail names the placeholder and the value, and the value is written as it is.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(u"：[<客户:大写>]：值“张三”不能写成“大写”，已按原值填写")))
        << lines[1].toStdString();
    const QString first = out + u'/' +
                          Child<QListWidget>(window, "ListBoxSuccess")
                              ->findItems(QStringLiteral(".docx"), Qt::MatchEndsWith)[0]
                              ->text();
    // The first DOCX in the list is 张三's. 客户 keeps its value, while 1200 takes the 大写 form.
    EXPECT_EQ(ParagraphTexts(ReadEntries(first).at("word/document.xml")),
              QStringList{QStringLiteral(u"张三|壹仟贰佰元")});
}
