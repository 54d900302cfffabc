/*
 * Drives the real TfrmMain from start-up to its pages. FormActivate runs the start checks on the
 * database file, the data-directory lock and the login password; when start-up must end it returns
 * false and emits quitRequested with an exit status. ScriptedUserPrompt plays the user: queued
 * dialogHandlers receive each modal dialog in turn, fileAnswers, questionAnswers and inputAnswers
 * answer simpler prompts, and shown and messages() record what was said. Many tests make a
 * throwaway window first so the data directory exists, seed it through a separate TDM closed
 * before the window under test is made, then make that window.
 */
#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/LoginPassword.h"
#include "app/ui/TfrmMain.h"
#include "app/ui/TfrmPassInput.h"
#include "catalogue/ui/TfrmContractModel.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "produce/ui/TfrmProduct.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmContractMag.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"
#include "support/DamagedStore.h"
#include "support/PackageFixture.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// Types into the live password prompt and presses the given button.
std::function<int(QDialog&)> typePassword(const QString& text, const char* button = "TextSave") {
    // text and button are captured by value, so the handler stays valid after typePassword
    // returns; button must point to a string that lives as long, such as a literal.
    return [text, button](QDialog& dialog) {
        // Checking the title and hint on every call proves each queued handler really received the
        // password prompt.
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"请输入登陆密码："));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblHint"))->text(),
                  QStringLiteral(u"请输入登陆密码："));
        dialog.findChild<QLineEdit*>(QStringLiteral("EditPass"))->setText(text);
        dialog.findChild<QPushButton*>(QString::fromLatin1(button))->click();
        return -1;
    };
}
} // namespace

TEST(MainWindow, StartsOnTheDataPageAndSwitchesPagesFromTheToolbar) {
    MainFixture f;
    auto w = f.make();
    EXPECT_TRUE(QFile::exists(f.dbDir() + QStringLiteral("ZYDB.db")));
    // With no password stored, start-up shows no dialog or message at all.
    ASSERT_TRUE(w->FormActivate());
    EXPECT_TRUE(f.prompt.shown.empty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tessarin"));
    QStringList captions;
    for (const char* name : {"cmdHome", "cmdMod", "ImagePara", "ImageDataBase", "cmdHelp", "cmdCLose"}) {
        auto* button = w->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->icon().isNull());
        captions << button->text();
    }
    // The captions are compared as one list, so the order of the six buttons counts too.
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral(u"主页"), QStringLiteral(u"模板设计"), QStringLiteral(u"参数设置"),
                           QStringLiteral(u"数据维护"), QStringLiteral(u"帮助"), QStringLiteral(u"关闭")}));
    auto* pages = w->findChild<QStackedWidget*>(QStringLiteral("TabControl1"));
    ASSERT_NE(pages, nullptr);
    // TabItem1 is the data page shown at start; TabItem2 is the template page.
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabItem1"));
    w->findChild<QToolButton*>(QStringLiteral("cmdMod"))->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabItem2"));
    w->findChild<QToolButton*>(QStringLiteral("cmdHome"))->click();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabItem1"));
    // Every toolbar button has a key, named in its tooltip; Ctrl+2 and Ctrl+1 switch pages.
    for (const char* name : {"cmdHome", "cmdMod", "ImagePara", "ImageDataBase", "cmdHelp", "cmdCLose"}) {
        auto* button = w->findChild<QToolButton*>(QString::fromLatin1(name));
        EXPECT_FALSE(button->shortcut().isEmpty()) << name;
        // The tooltip must name the key in the platform's own text form, which is why NativeText
        // is used.
        EXPECT_TRUE(button->toolTip().contains(button->shortcut().toString(QKeySequence::NativeText)))
            << name;
    }
    // Key shortcuts reach only a shown, active window, so the test shows it and waits for the
    // window manager to activate it.
    w->show();
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Focus sits inside the record list, so the shortcut must work from a child widget and not
    // only from the window itself.
    QWidget* focus = w->recordList()->findChild<QWidget*>(QStringLiteral("TreeProduct"));
    focus->setFocus();
    // A button's key presses it visibly: the click follows a moment later.
    auto onPage = [&](const char* page) {
        // qWaitFor keeps processing events until the page matches, giving up after 2000 ms, so the
        // delayed click has time to land.
        return QTest::qWaitFor([&] { return pages->currentWidget()->objectName() == QLatin1String(page); },
                               2000);
    };
    QTest::keyClick(focus, Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(onPage("TabItem2"));
    // After the page switch the focused widget may have changed or vanished, hence the fallback to
    // the window.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_1,
                    Qt::ControlModifier);
    EXPECT_TRUE(onPage("TabItem1"));
    // The password action MenuItem2 must sit in the PopupMenu2 menu.
    auto* menu = w->findChild<QMenu*>(QStringLiteral("PopupMenu2"));
    ASSERT_NE(menu, nullptr);
    auto* passAction = w->findChild<QAction*>(QStringLiteral("MenuItem2"));
    ASSERT_NE(passAction, nullptr);
    EXPECT_TRUE(menu->actions().contains(passAction));
    EXPECT_EQ(passAction->text(), QStringLiteral(u"设定/修改登录密码"));
}

TEST(MainWindow, DisplayNameBecomesTheCaption) {
    MainFixture f;
    {
        auto first = f.make(); // creates the data directory
    }
    {
        // This TDM closes at the end of its scope, before the window under test opens the store.
        TDM dm(f.dbDir());
        dm.db().exec(QStringLiteral("Insert into TPara (NetName) values (?)"),
                     {QStringLiteral(u"某某律所合同室")});
    }
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    // A stored NetName replaces the default title Tessarin.
    EXPECT_EQ(w->windowTitle(), QStringLiteral(u"某某律所合同室"));
}

TEST(MainWindow, LoginGivesThreeTriesAndEndsAfterTheLastOrOnQuit) {
    MainFixture f;
    { auto first = f.make(); }
    {
        TDM dm(f.dbDir());
        // The stored verifier is for "pw", so "nope" fails and "pW" fails on case alone.
        dm.db().exec(QStringLiteral("Insert into TPara (LogPass) values (?)"),
                     {MakePasswordVerifier(QStringLiteral("pw"))});
    }
    {
        // Three wrong passwords end the program with status 1.
        auto w = f.make();
        QSignalSpy quit(w.get(), &TfrmMain::quitRequested);
        // One handler per try; a fourth prompt would find the queue empty.
        for (int i = 0; i < 3; ++i)
            f.prompt.dialogHandlers.push_back(typePassword(QStringLiteral("nope")));
        EXPECT_FALSE(w->FormActivate());
        // Each failure counts down the tries left, and the third says only that the password is
        // wrong.
        EXPECT_EQ(f.prompt.messages(),
                  (QStringList{QStringLiteral(u"密码错误！请重新输入（还可输入 2 次）。"),
                               QStringLiteral(u"密码错误！请重新输入（还可输入 1 次）。"),
                               QStringLiteral(u"密码错误！")}));
        ASSERT_EQ(quit.count(), 1);
        // The status carried by quitRequested is 1.
        EXPECT_EQ(quit.first().first().toInt(), 1);
        // After the failed login the database is closed again.
        EXPECT_FALSE(w->dm()->db().isOpen());
    }
    {
        // A typo, then the right password.
        auto w = f.make();
        QSignalSpy quit(w.get(), &TfrmMain::quitRequested);
        f.prompt.dialogHandlers.push_back(typePassword(QStringLiteral("pW")));
        f.prompt.dialogHandlers.push_back(typePassword(QStringLiteral("pw")));
        // The typo costs one try, the right password then succeeds, and no quit is requested.
        EXPECT_TRUE(w->FormActivate());
        EXPECT_EQ(quit.count(), 0);
    }
    {
        // "退出" ends the program at once, whatever was typed.
        auto w = f.make();
        QSignalSpy quit(w.get(), &TfrmMain::quitRequested);
        // TextCLose is the 退出 button; it ends start-up even though the typed password is right.
        f.prompt.dialogHandlers.push_back(typePassword(QStringLiteral("pw"), "TextCLose"));
        EXPECT_FALSE(w->FormActivate());
        EXPECT_EQ(quit.count(), 1);
    }
}

TEST(MainWindow, LoginWindowWarnsOfCapsLock) {
    TfrmPassInput dialog;
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("EditPass"));
    auto* warning = dialog.findChild<QLabel*>(QStringLiteral("lblCapsLock"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("TextSave"))->text(), QStringLiteral(u"登录"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("TextCLose"))->text(), QStringLiteral(u"退出"));
    // A lowercase letter typed without Shift shows Caps Lock is off, so no warning appears.
    QTest::keyClick(edit, Qt::Key_A, Qt::NoModifier); // typed "a": Caps Lock off
    EXPECT_TRUE(warning->isHidden());
    // Uppercase text without Shift signals Caps Lock, so the warning appears.
    QKeyEvent upperWithoutShift(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
    QApplication::sendEvent(edit, &upperWithoutShift);
    EXPECT_FALSE(warning->isHidden());
    // Uppercase with Shift is ordinary typing, so the warning hides again: it follows the latest
    // key.
    QKeyEvent upperWithShift(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"));
    QApplication::sendEvent(edit, &upperWithShift);
    EXPECT_TRUE(warning->isHidden());
}

TEST(MainWindow, FactoryDefaultPasswordAsksNothing) {
    MainFixture f;
    { auto first = f.make(); }
    {
        TDM dm(f.dbDir());
        // With LogPass holding '888', start-up succeeds without showing anything.
        dm.db().exec(QStringLiteral("Insert into TPara (LogPass) values ('888')"));
    }
    auto w = f.make();
    EXPECT_TRUE(w->FormActivate());
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(MainWindow, UnusableDatabaseIsReportedByNameAndEndsTheProgram) {
    MainFixture f;
    QDir().mkpath(f.dbDir());
    QFile junk(f.dbDir() + QStringLiteral("ZYDB.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 2048 bytes of 'j' are not a database file.
    junk.write(QByteArray(2048, 'j'));
    junk.close();
    auto w = f.make();
    QSignalSpy quit(w.get(), &TfrmMain::quitRequested);
    EXPECT_FALSE(w->FormActivate());
    ASSERT_EQ(quit.count(), 1);
    // The status only has to be nonzero here.
    EXPECT_NE(quit.first().first().toInt(), 0);
    // The message names the database by its full path.
    EXPECT_TRUE(f.prompt.lastMessage().contains(f.dbDir() + QStringLiteral("ZYDB.db")));
    // After the failure the window keeps no TDM.
    EXPECT_EQ(w->dm(), nullptr);
}

TEST(MainWindow, DamagedStoreIsNamedAtStartAndTheProgramEnds) {
    MainFixture f;
    auto w = f.make(); // prepares the data directory
    const QString dbFile = f.dbDir() + QStringLiteral("ZYDB.db");
    // TContractMain is damaged after the first window prepared the store but before FormActivate
    // opens it.
    DamageTableRootPage(dbFile, QStringLiteral("TContractMain"));
    QSignalSpy quit(w.get(), &TfrmMain::quitRequested);
    EXPECT_FALSE(w->FormActivate());
    ASSERT_EQ(quit.count(), 1);
    EXPECT_EQ(quit.first().first().toInt(), 1);
    const QString message = f.prompt.lastMessage();
    EXPECT_TRUE(message.contains(dbFile)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral(u"已损坏"))) << message.toStdString();
    EXPECT_EQ(w->dm(), nullptr);
}

// One program per data directory: a second start on it (another program or command holds its
// lock) says so and ends.
TEST(MainWindow, SecondProgramOnTheDataDirectoryEndsItsStart) {
    MainFixture f;
    { auto first = f.make(); } // prepares the data directory
    {
        // The running window holds the data directory for as long as it lives after a successful
        // start.
        auto running = f.make();
        ASSERT_TRUE(running->FormActivate());
        auto second = f.make();
        QSignalSpy quit(second.get(), &TfrmMain::quitRequested);
        EXPECT_FALSE(second->FormActivate());
        ASSERT_EQ(quit.count(), 1);
        EXPECT_EQ(quit.first().first().toInt(), 1);
        EXPECT_EQ(f.prompt.lastMessage(),
                  QStringLiteral(u"数据目录正被另一个程序使用：") + QDir::cleanPath(f.dbDir()));
        EXPECT_EQ(second->dm(), nullptr);
    }
    // The first one ended: the directory is free again.
    {
        // running and second were destroyed with their scope, so this start finds the directory
        // free.
        auto again = f.make();
        EXPECT_TRUE(again->FormActivate());
    }
}

TEST(MainWindow, PasswordWindowSetsThePasswordThroughItsButtons) {
    MainFixture f;
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    // First a mismatch keeps the window open with the new fields emptied, then a good try.
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"密码重置"));
        auto* oldEdit = dialog.findChild<QLineEdit*>(QStringLiteral("EditOld"));
        auto* newEdit = dialog.findChild<QLineEdit*>(QStringLiteral("EditNew"));
        auto* ensure = dialog.findChild<QLineEdit*>(QStringLiteral("EditNewEnsure"));
        auto* save = dialog.findChild<QPushButton*>(QStringLiteral("TextSave"));
        // Old password empty, new entries different: the new fields are emptied and the dialog is
        // not accepted.
        newEdit->setText(QStringLiteral("a"));
        ensure->setText(QStringLiteral("b"));
        save->click();
        EXPECT_TRUE(newEdit->text().isEmpty());
        EXPECT_TRUE(ensure->text().isEmpty());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // No password is set yet, so a non-empty old password is refused and the old field is
        // emptied.
        oldEdit->setText(QStringLiteral("x"));
        newEdit->setText(QStringLiteral("a"));
        ensure->setText(QStringLiteral("a"));
        save->click();
        EXPECT_TRUE(oldEdit->text().isEmpty());
        // Old empty and matching new entries: the save succeeds and the dialog is accepted.
        newEdit->setText(QStringLiteral("a"));
        ensure->setText(QStringLiteral("a"));
        save->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        return -1;
    });
    w->findChild<QAction*>(QStringLiteral("MenuItem2"))->trigger();
    EXPECT_EQ(f.prompt.messages(), (QStringList{QStringLiteral(u"新密码与确认输入的新密码不一致！"),
                                                QStringLiteral(u"要修改密码，必须输入正确的原密码！"),
                                                QStringLiteral(u"修改密码成功！")}));
    // The session's LogPass now accepts "a".
    EXPECT_TRUE(CheckLoginPass(f.session.LogPass, QStringLiteral("a")));
    EXPECT_TRUE(IsPasswordVerifier(w->dm()->GetDataBySQL(QStringLiteral("Select LogPass from TPara"))));
}

namespace {
// Returns -1 when no such tree exists, so a missing tree is not mistaken for an empty one.
int topLevelCount(QWidget* window, const char* treeName) {
    auto* tree = window->findChild<QTreeWidget*>(QString::fromLatin1(treeName));
    return tree ? tree->topLevelItemCount() : -1;
}
// Writes a top-level category straight into TContractClass, bypassing the windows, so only a
// rebuilt tree shows it. Its name is 分类 followed by the code.
void addCategoryBehindTheWindowsBack(TDM& dm, const QString& code) {
    dm.db().exec(QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) "
                                "values (?, ?, '', 0)"),
                 {code, QStringLiteral(u"分类") + code});
}
} // namespace

TEST(MainWindow, PagesHostTheirWindowsAndRebuildTreesAsTheToolbarSays) {
    MainFixture f;
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = w->recordList();
    ASSERT_NE(list, nullptr) << "the data page is built at start-up";
    // A fresh store has no categories.
    EXPECT_EQ(topLevelCount(list, "TreeProduct"), 0);

    // Without a category change a visit of the data page only switches the page.
    addCategoryBehindTheWindowsBack(*w->dm(), QStringLiteral("0001"));
    // The inserted category is not shown: without a category change the visit only switches page,
    // and the page keeps the same list window.
    w->cmdHomeClick();
    EXPECT_EQ(w->recordList(), list);
    EXPECT_EQ(topLevelCount(list, "TreeProduct"), 0);

    // Every visit of the template page rebuilds its tree.
    w->cmdModClick();
    TfrmContractModel* model = w->templateWindow();
    ASSERT_NE(model, nullptr);
    // The template page rebuilt its tree and shows the category inserted behind its back.
    EXPECT_EQ(topLevelCount(model, "TreeDesign"), 1);
    addCategoryBehindTheWindowsBack(*w->dm(), QStringLiteral("0002"));
    w->cmdModClick();
    EXPECT_EQ(w->templateWindow(), model);
    // The second visit reuses the same template window and shows the second inserted category.
    EXPECT_EQ(topLevelCount(model, "TreeDesign"), 2);

    // A category changed on the template page makes every later data-page visit rebuild.
    f.prompt.inputAnswers.push_back(QStringLiteral(u"租赁合同"));
    model->cmdNewClassClick();
    EXPECT_TRUE(f.session.JGChangeStu);
    w->cmdHomeClick();
    // 3 = the two inserted categories + the one made on the template page.
    EXPECT_EQ(topLevelCount(list, "TreeProduct"), 3);
    addCategoryBehindTheWindowsBack(*w->dm(), QStringLiteral("0009"));
    w->cmdHomeClick();
    // A later insert is picked up too, so data-page visits keep rebuilding after the change.
    EXPECT_EQ(topLevelCount(list, "TreeProduct"), 4);
}

TEST(MainWindow, ProductionWindowOpensFromTheRecordListAndWritesEveryDocument) {
    MainFixture f;
    { auto first = f.make(); }
    {
        TDM dm(f.dbDir());
        AddTwoOfEverything(dm, f.dbDir() + QStringLiteral("ModelFiles/"));
    }
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = w->recordList();
    auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    tree->setCurrentItem(tree->topLevelItem(0));
    // ActSelectClassData returns the code of the current category, here 0001.
    ASSERT_EQ(list->ActSelectClassData(), QStringLiteral("0001"));
    list->SelectAllClick();

    const QString out = FreshTestDir(QStringLiteral("outputs")) + QStringLiteral("/");
    // The print tool an earlier version remembered in the temporary directory is still chosen;
    // a new choice is kept in the configuration directory.
    FreshConfigHome();
    // PrintTool.Txt in the temporary directory names libreoffice, which is why rbLibre starts
    // checked.
    ASSERT_TRUE(
        DataFiles::WriteLines(DataFiles::JoinPath(f.session.TempPath, QStringLiteral("PrintTool.Txt")),
                              {QStringLiteral("libreoffice")}));
    // The file manager shown the outputs does not answer: the window does not wait for it, and
    // says so when its time is up.
    struct Restore {
        QByteArray path = qgetenv("PATH");
        LaunchTimeouts timeouts = CurrentLaunchTimeouts();
        ~Restore() {
            SetLaunchTimeouts(timeouts);
            qputenv("PATH", path);
        }
    } restore;
    // Timeouts of 1000 here appear as "1 秒" in the expected message.
    SetLaunchTimeouts({1000, 1000});
    const QString bin = FreshTestDir(QStringLiteral("bin"));
    // The script sleeps 3 seconds, longer than the timeout, and owner read and execute rights let
    // it run. PATH then lists its directory first.
    WriteBytes(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nexec sleep 3\n");
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ':' + restore.path);
    QStringList listed;
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        auto* window = qobject_cast<TfrmProduct*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (!window)
            return int(QDialog::Rejected);
        auto* mods = window->findChild<QTableWidget*>(QStringLiteral("GridMod"));
        // The selected category has three base documents.
        EXPECT_EQ(mods->rowCount(), 3);
        EXPECT_TRUE(window->findChild<QRadioButton*>(QStringLiteral("rbLibre"))->isChecked());
        window->findChild<QRadioButton*>(QStringLiteral("rbWps"))->setChecked(true);
        window->findChild<QLineEdit*>(QStringLiteral("EditPath"))->setText(out);
        // Choosing 客户 as the title field names each output after the record's 客户 value, e.g.
        // 甲公司_合同.docx.
        window->findChild<QComboBox*>(QStringLiteral("cmbTitleFields"))
            ->setCurrentText(QStringLiteral(u"客户"));
        QElapsedTimer clock;
        clock.start();
        window->findChild<QPushButton*>(QStringLiteral("TextStartProduct"))->click();
        // Although xdg-open sleeps 3 seconds, the click returns within 800 ms.
        EXPECT_LT(clock.elapsed(), 800) << "the window waited for the file manager";
        auto* outputs = window->findChild<QListWidget*>(QStringLiteral("ListBoxSuccess"));
        // outputs is checked for null, so a missing list only shows up as a size mismatch below.
        for (int i = 0; outputs && i < outputs->count(); ++i)
            listed << outputs->item(i)->text();
        // The message about the file manager arrives later, so the test runs the event loop for up
        // to 10 seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.prompt.messages().isEmpty(); }, 10'000));
        EXPECT_EQ(f.prompt.lastMessage(), QStringLiteral(u"文档已生成，但无法打开输出目录：\r\n"
                                                         u"桌面打开程序 xdg-open 在 1 秒内没有响应。"));
        return int(QDialog::Accepted);
    });
    list->findChild<QPushButton*>(QStringLiteral("cmdProduct"))->click();
    EXPECT_TRUE(f.prompt.dialogHandlers.empty()) << "the production window did not open";
    // The new choice, wps, is kept in the configuration directory's print-tool file.
    EXPECT_EQ(DataFiles::ReadLines(DataFiles::PrintToolFile()), QStringList{QStringLiteral("wps")});

    // Two records × three base documents, each filled with its own record.
    const QStringList expected{QStringLiteral(u"甲公司_合同.docx"), QStringLiteral(u"甲公司_附件.docx"),
                               QStringLiteral(u"甲公司_清单.xlsx"), QStringLiteral(u"乙公司_合同.docx"),
                               QStringLiteral(u"乙公司_附件.docx"), QStringLiteral(u"乙公司_清单.xlsx")};
    // Both lists are sorted, so the order in which files were written does not matter.
    QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    written.sort();
    EXPECT_EQ(written, sortedExpected);
    EXPECT_EQ(listed.size(), expected.size());
    // Each document holds its own record's values: the 附件 of 乙公司 and the 清单 of 甲公司.
    const auto body = ReadEntries(out + QStringLiteral(u"乙公司_附件.docx")).at("word/document.xml");
    EXPECT_EQ(ParagraphTexts(body), QStringList{QStringLiteral(u"乙公司:100")});
    const auto sheet = ReadEntries(out + QStringLiteral(u"甲公司_清单.xlsx")).at("xl/sharedStrings.xml");
    EXPECT_EQ(SharedStringTexts(sheet), QStringList{QStringLiteral(u"甲公司:100")});
}

TEST(MainWindow, BaseDocumentCheckOpensFromTheTemplatePage) {
    MainFixture f;
    { auto first = f.make(); }
    {
        TDM dm(f.dbDir());
        AddTwoOfEverything(dm, f.dbDir() + QStringLiteral("ModelFiles/"));
        // One typo in the second category's ledger.
        const QString ledger =
            dm.db().scalar(QStringLiteral("Select ID from TDataModel where DocTitle='台账'"));
        // The shared string holds the escaped placeholder [<客护>], a misspelling of the field 客户.
        const QStringList shared{QStringLiteral(u"<t>[&lt;客护&gt;]</t>")};
        WriteBytes(f.dbDir() + QStringLiteral("ModelFiles/") + ledger + QStringLiteral(".xlsx"),
                   MakeXlsx(&shared, {{1, {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>")}}}));
    }
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    w->cmdModClick();
    TfrmContractModel* model = w->templateWindow();
    ASSERT_NE(model, nullptr);
    auto* tree = model->findChild<QTreeWidget*>(QStringLiteral("TreeDesign"));
    ASSERT_EQ(tree->topLevelItemCount(), 2);

    QStringList reports;
    // Collects each check report; a dialog without MemoReport adds nothing, which the size check
    // below catches.
    auto readReport = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("TfrmCheckReport"));
        if (auto* memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("MemoReport")))
            reports << memo->toPlainText();
        return int(QDialog::Accepted);
    };
    // Each category gets its own check, and a handler is queued before each click.
    for (int i = 0; i < 2; ++i) {
        tree->setCurrentItem(tree->topLevelItem(i));
        f.prompt.dialogHandlers.push_back(readReport);
        model->findChild<QPushButton*>(QStringLiteral("cmdCheckMod"))->click();
    }
    ASSERT_EQ(reports.size(), 2);
    // The first category's three base documents each report no problem.
    EXPECT_EQ(reports[0].count(QStringLiteral(u"未发现问题。")), 3) << reports[0].toStdString();
    // The second report names the misspelled placeholder and suggests the field it resembles.
    EXPECT_TRUE(reports[1].contains(
        QStringLiteral(u"底版【台账】（XLSX）：\n  没有对应字段的占位符：[<客护>]，是否应为 [<客户>]？")))
        << reports[1].toStdString();
}

TEST(MainWindow, FirstStartShowsAGuideAndTheStatusBarCountsRecords) {
    MainFixture f;
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = w->recordList();
    auto* guide = list->findChild<QWidget*>(QStringLiteral("PanelGuide"));
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(guide->isHidden()) << "no category yet: the guide replaces the empty grid";
    EXPECT_TRUE(list->findChild<QWidget*>(QStringLiteral("PanelList"))->isHidden());
    // cmdGoDesign in the guide switches to the template page.
    list->findChild<QPushButton*>(QStringLiteral("cmdGoDesign"))->click();
    EXPECT_EQ(w->findChild<QStackedWidget*>(QStringLiteral("TabControl1"))->currentWidget()->objectName(),
              QStringLiteral("TabItem2"));

    AddTwoOfEverything(*w->dm(), f.dbDir() + QStringLiteral("ModelFiles/"));
    // The records were added directly, so the list rebuilds its tree explicitly and the guide
    // hides.
    list->ReadyTreeDesign();
    EXPECT_TRUE(guide->isHidden());
    auto* status = w->findChild<QLabel*>(QStringLiteral("lblStatusCategory"));
    EXPECT_EQ(status->text(), QStringLiteral(u"租赁合同：共 2 条，选中 0 条"));
    list->SelectAllClick();
    // The status bar follows the selection: 2 of 2 after select all.
    EXPECT_EQ(status->text(), QStringLiteral(u"租赁合同：共 2 条，选中 2 条"));
}

TEST(MainWindow, RecordListWorksFromTheKeyboardAndTheCategoryIsRemembered) {
    MainFixture f;
    {
        auto first = f.make();
        ASSERT_TRUE(first->FormActivate());
        AddTwoOfEverything(*first->dm(), f.dbDir() + QStringLiteral("ModelFiles/"));
        TfrmContractMag* list = first->recordList();
        list->ReadyTreeDesign();
        auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
        // Choosing the second category here is what the next start must remember.
        tree->setCurrentItem(tree->topLevelItem(1));
        ASSERT_EQ(list->ActSelectClassData(), QStringLiteral("0002"));
    }
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = w->recordList();
    // The new window restores 0002, the category chosen in the previous run.
    EXPECT_EQ(list->ActSelectClassData(), QStringLiteral("0002")) << "the category chosen last time";

    w->show();
    QApplication::setActiveWindow(w.get());
    auto* grid = list->findChild<QTableView*>(QStringLiteral("GridData"));
    grid->setFocus();
    grid->selectRow(0);
    // Space checks the current row.
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(list->model()->checkedRows().size(), 1);
    // The queued yes answers the delete confirmation.
    f.prompt.questionAnswers.push_back(true);
    // Delete removes the one checked row: 2 → 1.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral(u"已删除 1 条记录"));
    // Ctrl+F moves focus to the search field cmbValue.
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(list->findChild<QLineEdit*>(QStringLiteral("cmbValue"))->hasFocus());
}

// A goods table on the first category: its base document misspells a column and puts another
// outside any table row. The template page's check says so, and a production run asks first.
TEST(MainWindow, DetailPlaceholdersAreCheckedOnTheTemplatePageAndBeforeAProduction) {
    MainFixture f;
    { auto first = f.make(); }
    {
        TDM dm(f.dbDir());
        AddTwoOfEverything(dm, f.dbDir() + QStringLiteral("ModelFiles/"));
        DetailStore details(dm.db());
        // The 货物 table belongs to category 0001 and has the single column 品名.
        const qint64 table = details.AddTable(QStringLiteral("0001"), QStringLiteral(u"货物"));
        details.AddColumn(table, DetailColumn{-1, QStringLiteral(u"品名")});
        const QString contract =
            dm.db().scalar(QStringLiteral("Select ID from TDataModel where DocTitle='合同'"));
        // The contract's body holds [<货物.品名>] outside any table, while its only table row holds
        // the misspelled [<货物.品明>].
        WriteBytes(f.dbDir() + QStringLiteral("ModelFiles/") + contract + QStringLiteral(".docx"),
                   MakeDocx(Para({QStringLiteral(u"[<客户>]:[<金额>] [<货物.品名>]")}) +
                            QStringLiteral("<w:tbl><w:tr><w:tc>%1</w:tc></w:tr></w:tbl>")
                                .arg(Para({QStringLiteral(u"[<货物.品明>]")}))));
    }
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    w->cmdModClick();
    TfrmContractModel* model = w->templateWindow();
    ASSERT_NE(model, nullptr);
    auto* tree = model->findChild<QTreeWidget*>(QStringLiteral("TreeDesign"));
    tree->setCurrentItem(tree->topLevelItem(0));
    QString report;
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        if (auto* memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("MemoReport")))
            report = memo->toPlainText();
        return int(QDialog::Accepted);
    });
    model->findChild<QPushButton*>(QStringLiteral("cmdCheckMod"))->click();
    // The report names both problems under the contract document.
    EXPECT_TRUE(report.contains(
        QStringLiteral(u"底版【合同】（DOCX）：\n"
                       u"  明细表“货物”中没有对应列的占位符：[<货物.品明>]，是否应为 [<货物.品名>]？\n"
                       u"  不在表格行中、生成时不会按明细行填写的明细占位符（正文）：[<货物.品名>]")))
        << report.toStdString();

    TfrmContractMag* list = w->recordList();
    auto* records = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
    records->setCurrentItem(records->topLevelItem(0));
    list->SelectAllClick();
    const QString out = FreshTestDir(QStringLiteral("outputs")) + QStringLiteral("/");
    // The queued no answers the question asked before the run starts.
    f.prompt.questionAnswers.push_back(false);
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("EditPath"))->setText(out);
        dialog.findChild<QPushButton*>(QStringLiteral("TextStartProduct"))->click();
        // Rejected closes the production window after the refused run.
        return int(QDialog::Rejected);
    });
    list->findChild<QPushButton*>(QStringLiteral("cmdProduct"))->click();
    ASSERT_TRUE(f.prompt.dialogHandlers.empty());
    ASSERT_FALSE(f.prompt.shown.empty());
    // The last thing shown is that question, listing the unknown placeholder with its suggestion
    // and the one outside a table row.
    EXPECT_EQ(f.prompt.shown.back().kind, QStringLiteral("question"));
    EXPECT_EQ(
        f.prompt.shown.back().text,
        QStringLiteral(u"以下底版中的占位符没有对应的字段，生成的文档中将原样保留：\n"
                       u"【合同】[<货物.品明>]（是否应为 [<货物.品名>]？）\n\n"
                       u"以下底版中的明细占位符所在位置不能按明细行重复：\n"
                       u"【合同】不在表格行中、生成时不会按明细行填写的明细占位符（正文）：[<货物.品名>]\n\n"
                       u"是否继续生成？"));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty()) << "answered no: nothing is produced";
}

TEST(MainWindow, FieldsChangedOnTheTemplatePageShowInTheRecordList) {
    MainFixture f;
    { auto first = f.make(); }
    {
        TDM dm(f.dbDir());
        AddTwoOfEverything(dm, f.dbDir() + QStringLiteral("ModelFiles/"));
    }
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = w->recordList();
    auto* dataTree = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
    dataTree->setCurrentItem(dataTree->topLevelItem(0));
    auto headers = [&] {
        QStringList names;
        const QAbstractItemModel* model = list->findChild<QTableView*>(QStringLiteral("GridData"))->model();
        for (int c = 0; c < model->columnCount(); ++c)
            names << model->headerData(c, Qt::Horizontal).toString();
        return names;
    };
    const QStringList before = headers();

    w->cmdModClick();
    TfrmContractModel* model = w->templateWindow();
    auto* tree = model->findChild<QTreeWidget*>(QStringLiteral("TreeDesign"));
    tree->setCurrentItem(tree->topLevelItem(0));
    auto* fields = model->findChild<QTableWidget*>(QStringLiteral("GridParas"));
    ASSERT_GT(fields->rowCount(), 1);
    // Column 2 of GridParas holds the field name, which also appears as a record-list header.
    const QString gone = fields->item(0, 2)->text();
    ASSERT_TRUE(before.contains(gone)) << gone.toStdString();
    fields->setCurrentCell(0, 2);
    // The queued yes confirms the delete.
    f.prompt.questionAnswers.push_back(true);
    model->findChild<QPushButton*>(QStringLiteral("cmdDelPty"))->click();

    // Back on the data page the same category lists its records without the deleted field.
    w->cmdHomeClick();
    // The data page keeps category 0001 selected across the visit.
    EXPECT_EQ(list->ActSelectClassData(), QStringLiteral("0001"));
    const QStringList after = headers();
    EXPECT_FALSE(after.contains(gone)) << after.join(u',').toStdString();
    // Exactly one column fewer: only the deleted field disappears.
    EXPECT_EQ(after.size(), before.size() - 1);
}
