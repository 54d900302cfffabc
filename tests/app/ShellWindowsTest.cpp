/*
 * Drives the main window's shell through its menus, keys, manual and homepage links, backup and
 * restore, settings and about dialog, each test starting from a fresh installation and home
 * directory. The Shell fixture points the current Session at its own session for its lifetime. It
 * also passes in a ScriptedUserPrompt whose queued file answers, question answers and dialog
 * handlers stand in for the user, while an opener lambda collects addresses instead of handing
 * them to the desktop. addData seeds two categories, and filesOf snapshots the data directory as
 * path-to-bytes so a test can compare the store before and after an action. Actions are found by
 * object name and triggered directly, so each test queues its answers before the trigger.
 */
#include "AppTestSupport.h"
#include "app/Backup.h"
#include "app/ui/TfrmMain.h"
#include "catalogue/ui/TfrmContractModel.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "convert/ChnMoney.h"
#include "records/ui/TfrmContractMag.h"
#include "storage/TDM.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestText.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// Members are built in declaration order, so install and home exist before the constructor body
// registers the session and makes the first window.
struct Shell {
    Shell() : install(MakeInstallDir()), home(UseFreshHome()) {
        Session::setCurrent(&session);
        auto first = make(); // creates the data directory
    }
    // Clears the current session so that no pointer to this fixture's session outlives it.
    ~Shell() { Session::setCurrent(nullptr); }
    std::unique_ptr<TfrmMain> make() {
        auto w = std::make_unique<TfrmMain>(session, prompt, install);
        // Addresses the window would open are recorded here, and tests compare them instead of
        // launching anything.
        w->setOpener([this](const QString& address) { opened << address; });
        return w;
    }
    std::unique_ptr<TfrmMain> started() {
        auto w = make();
        // Uses EXPECT rather than ASSERT, so a failed start is reported and the window is still
        // returned.
        EXPECT_TRUE(w->FormActivate());
        return w;
    }
    QString dbDir() const { return home + QStringLiteral("MerrowLinuxV5Data/DB/"); }
    QString install;
    QString home;
    Session session;
    ScriptedUserPrompt prompt;
    QStringList opened;
};

// Two categories, each with two fields, two records and two base-document files.
void addData(const QString& dbDir) {
    // The TDM lives only for this call. Tests call addData before starting the window under test.
    TDM dm(dbDir);
    auto& db = dm.db();
    db.exec(QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) values "
                           "('0001', '租赁合同', '', 0), ('0002', '借款合同', '', 0)"));
    for (const char* code : {"0001", "0002"}) {
        const QString c = QString::fromLatin1(code);
        db.exec(QStringLiteral(
                    "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA) "
                    "values (?, 1, '客户', 0, 'Data1'), (?, 2, '金额', 1, 'Data2')"),
                {c, c});
        db.exec(QStringLiteral(
                    "Insert into TContractMain (MainTypeCode, Data1, Data2) values (?, '甲公司', '100'), "
                    "(?, '乙公司', '200')"),
                {c, c});
        for (const char* title : {"合同", "清单"}) {
            db.exec(QStringLiteral(
                        "Insert into TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, PrintCopys) "
                        "values (?, 0, ?, 0, 1)"),
                    {c, QString::fromUtf8(title)});
            // Each base document is named by its TDataModel row id, so the four rows give four
            // files, with 1.docx the first. The backup test overwrites that one.
            QFile file(dbDir + QStringLiteral("ModelFiles/%1.docx").arg(db.lastInsertId()));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("base document " + QByteArray(title));
        }
    }
    // This is the single settings row. The restore test expects NetName as the window caption and
    // MoneyUnit as the session's unit.
    db.exec(QStringLiteral("Insert into TPara (NetName, MoneyUnit) values ('合同室', '元')"));
}

QMap<QString, QByteArray> filesOf(const QString& dir) {
    QMap<QString, QByteArray> files;
    // Hidden files and subdirectories are included, keyed by path relative to dir, so two
    // snapshots compare equal only when the same files hold the same bytes.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        files.insert(QDir(dir).relativeFilePath(f.fileName()), f.readAll());
    }
    return files;
}

// Menu texts in order, "-" for a separator and "(hidden)" after an invisible entry.
QStringList entries(TfrmMain& w, const char* menu) {
    QStringList texts;
    for (QAction* a : w.findChild<QMenu*>(QString::fromLatin1(menu))->actions())
        texts << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + (a->isVisible() ? QString() : QStringLiteral("(hidden)")));
    return texts;
}

void trigger(TfrmMain& w, const char* action) {
    auto* a = w.findChild<QAction*>(QString::fromLatin1(action));
    // An ASSERT in a void helper only leaves the helper. The calling test carries on after the
    // reported failure.
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
}

int treeSize(QWidget* window, const char* tree) {
    return window->findChild<QTreeWidget*>(QString::fromLatin1(tree))->topLevelItemCount();
}

} // namespace

TEST(ShellWindows, MenusOfferTheirEntriesAndTheManualOpensFromTheInstallation) {
    Shell f;
    auto w = f.started();
    // 官方网站 is hidden while no homepage is stored. The settings test finds it unmarked after one is
    // saved.
    EXPECT_EQ(entries(*w, "PopupMenu1"), (QStringList{QStringLiteral(u"数据库备份"), QStringLiteral("-"),
                                                      QStringLiteral(u"数据库还原")}));
    EXPECT_EQ(entries(*w, "PopupMenu2"), (QStringList{QStringLiteral(u"基本参数设置"), QStringLiteral("-"),
                                                      QStringLiteral(u"设定/修改登录密码"),
                                                      QStringLiteral("-"), QStringLiteral(u"长文本字典")}));
    EXPECT_EQ(entries(*w, "PopupMenu3"),
              (QStringList{QStringLiteral(u"官方网站(hidden)"), QStringLiteral("-"),
                           QStringLiteral(u"使用说明"), QStringLiteral(u"关于...")}));

    trigger(*w, "mnuManual");
    // With no manual in the installation, the window reports the missing path and opens nothing.
    EXPECT_EQ(f.prompt.lastMessage(),
              QStringLiteral(u"找不到使用说明文件：") + f.install + QStringLiteral(u"使用说明.html"));
    EXPECT_TRUE(f.opened.isEmpty());
    // The build ships the manual with the other shipped files.
    const QString shipped = QStringLiteral(TESS_SHARE_DIR) + QStringLiteral(u"/使用说明.html");
    QFile manual(shipped);
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(manual.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral(u"数据库还原")));
    ASSERT_TRUE(QFile::copy(shipped, f.install + QStringLiteral(u"使用说明.html")));
    trigger(*w, "mnuManual");
    // Once the file is in place, the opener receives it as a file URL.
    EXPECT_EQ(f.opened,
              QStringList{QUrl::fromLocalFile(f.install + QStringLiteral(u"使用说明.html")).toString()});
}

// Every command of the main window, its hosted pages included, has a key of its own: menu
// entries name theirs, no two commands share one, and none is a key of the record editor.
TEST(ShellWindows, EveryCommandHasAKeyOfItsOwn) {
    Shell f;
    addData(f.dbDir());
    auto w = f.started();
    // Visiting the template page and returning home makes both hosted pages exist, so their
    // actions and shortcuts are found as children below.
    w->cmdModClick();
    w->cmdHomeClick();
    ASSERT_NE(w->recordList(), nullptr);
    ASSERT_NE(w->templateWindow(), nullptr);

    for (const char* menu : {"PopupMenu1", "PopupMenu2", "PopupMenu3"})
        for (QAction* a : w->findChild<QMenu*>(QString::fromLatin1(menu))->actions()) {
            if (a->isSeparator())
                continue;
            EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
            EXPECT_TRUE(a->toolTip().contains(a->shortcut().toString(QKeySequence::NativeText)))
                << a->toolTip().toStdString();
            // Being an action of the window itself lets its key fire while the menu is closed.
            EXPECT_TRUE(w->actions().contains(a)) << "works while the menu is closed";
        }

    QMap<QString, QString> owners; // key -> who has it
    // Records each non-empty key by its portable text, and a second owner of the same text fails
    // the check, naming both. Empty keys are skipped, as a button without a shortcut reports one.
    auto claim = [&](const QList<QKeySequence>& keys, const QString& owner) {
        for (const QKeySequence& key : keys) {
            if (key.isEmpty())
                continue;
            const QString text = key.toString(QKeySequence::PortableText);
            EXPECT_FALSE(owners.contains(text))
                << text.toStdString() << ": " << owners.value(text).toStdString() << " and "
                << owner.toStdString();
            owners.insert(text, owner);
        }
    };
    for (QAction* a : w->findChildren<QAction*>())
        claim(a->shortcuts(), a->objectName() + a->text());
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        claim({b->shortcut()}, b->objectName());
    for (QShortcut* s : w->findChildren<QShortcut*>())
        claim(s->keys(), s->parent()->objectName());
    // At least 21 distinct keys: 6 toolbar, 8 menu and 7 record-list commands.
    EXPECT_GE(owners.size(), 6 + 8 + 7); // toolbar, menus, record list
    // These keys belong to the record editor, so no main-window command may claim them.
    for (const QKeySequence& editorKey :
         {QKeySequence(QKeySequence::Save), QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_Tab),
          QKeySequence(Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::Key_Backtab)})
        EXPECT_FALSE(owners.contains(editorKey.toString(QKeySequence::PortableText)))
            << editorKey.toString().toStdString();

    // A menu entry's key works with its menu closed.
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    f.prompt.dialogHandlers.push_back([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"关于Tessarin"));
        return int(QDialog::Rejected);
    });
    // Ctrl+Shift+A goes to whichever widget has focus, or to the window when none does. The about
    // handler being used up shows that the key worked.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_A,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(f.prompt.dialogHandlers.empty());
}

TEST(ShellWindows, BackupAndRestoreFromTheMenusBringBackTheStoreAndReloadTheWindows) {
    Shell f;
    addData(f.dbDir());
    auto w = f.started();
    w->cmdModClick();
    TfrmContractMag* list = w->recordList();
    TfrmContractModel* model = w->templateWindow();
    ASSERT_EQ(treeSize(list, "TreeProduct"), 2);

    // Cancelling the save dialog does nothing; a name without extension gets ".ZIP".
    f.prompt.fileAnswers.push_back(QString());
    trigger(*w, "MenuItemBak");
    EXPECT_TRUE(w->dm()->db().isOpen());
    const QString chosen = FreshTestDir(QStringLiteral("backups")) + QStringLiteral(u"/周一");
    // No extension is given, so the backup is written as 周一.ZIP and the message names that path.
    f.prompt.fileAnswers.push_back(chosen);
    trigger(*w, "MenuItemBak");
    EXPECT_EQ(f.prompt.shown.back().kind, QStringLiteral("information"));
    EXPECT_EQ(f.prompt.lastMessage(),
              QStringLiteral(u"数据库备份完成：\r\n") + chosen + QStringLiteral(".ZIP"));
    // The entry before the final information message is the save dialog itself.
    const auto& save = f.prompt.shown.at(f.prompt.shown.size() - 2);
    EXPECT_EQ(save.title, QStringLiteral(u"请输入Tessarin备份文件名"));
    EXPECT_TRUE(save.text.startsWith(QStringLiteral(u"Tessarin备份LINUX"))) << save.text.toStdString();
    // The dialog is offered in the root path under today's dated default name.
    EXPECT_EQ(f.prompt.fileDirs.last(), f.session.RootPath + DefaultBackupName(QDate::currentDate()));
    // The snapshot is taken right after the backup, because the restore must bring these files
    // back.
    const QMap<QString, QByteArray> backedUp = filesOf(f.dbDir());

    // Change the store behind the windows' backs: a category, records, a file and the settings.
    w->dm()->db().exec(QStringLiteral("Delete from TContractClass where TypeCode = '0002'"));
    w->dm()->db().exec(QStringLiteral("Delete from TContractMain"));
    w->dm()->db().exec(QStringLiteral("Update TPara set NetName = '改名了', MoneyUnit = 'RMB'"));
    QFile doc(f.dbDir() + QStringLiteral("ModelFiles/1.docx"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("overwritten");
    doc.close();
    f.session.MoneyUnit = QStringLiteral("RMB");

    // The window announces a completed restore through storeRestored, exactly once here.
    QSignalSpy restored(w.get(), &TfrmMain::storeRestored);
    f.prompt.fileAnswers.push_back(chosen + QStringLiteral(".ZIP"));
    // The file answer and the confirmation are queued before the trigger, in the order the restore
    // asks for them.
    f.prompt.questionAnswers.push_back(true);
    trigger(*w, "MenuItemResotre");
    EXPECT_EQ(restored.count(), 1);
    EXPECT_TRUE(
        f.prompt.lastMessage().startsWith(QStringLiteral(u"数据库还原完成。\r\n还原前的数据目录已保留为：")))
        << f.prompt.lastMessage().toStdString();
    EXPECT_TRUE(f.prompt.lastMessage().contains(QStringLiteral(u"中只保留最近 3 次还原前的数据目录")))
        << f.prompt.lastMessage().toStdString();
    // All four records are back, two per category.
    EXPECT_EQ(w->dm()->GetDataBySQL(QStringLiteral("Select count(*) from TContractMain")),
              QStringLiteral("4"));
    // Settings are read again from the restored store into the session and the caption.
    EXPECT_EQ(f.session.MoneyUnit, QStringLiteral(u"元"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral(u"合同室"));
    // Both trees show the deleted category again, so each hosted page was reloaded.
    EXPECT_EQ(treeSize(list, "TreeProduct"), 2);
    EXPECT_EQ(treeSize(model, "TreeDesign"), 2);
    const QMap<QString, QByteArray> now = filesOf(f.dbDir());
    for (auto it = backedUp.begin(); it != backedUp.end(); ++it) {
        // ZYDB.db is left out of the byte comparison. Every other file, the overwritten 1.docx
        // included, must match the backup.
        if (it.key() != QStringLiteral("ZYDB.db")) {
            EXPECT_TRUE(now.value(it.key()) == it.value()) << it.key().toStdString();
        }
    }
}

TEST(ShellWindows, RefusedRestoreFromTheMenuLeavesTheStoreAsItWas) {
    Shell f;
    addData(f.dbDir());
    auto w = f.started();
    const QMap<QString, QByteArray> before = filesOf(f.dbDir());
    // 3000 bytes of 'z' are not an archive the restore can accept.
    const QString junk = FreshTestDir(QStringLiteral("junk")) + QStringLiteral("/junk.ZIP");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'z'));
    file.close();

    // Saying no to the question changes nothing and keeps the connection.
    f.prompt.fileAnswers.push_back(junk);
    // Answering no to the confirmation stops before anything is touched.
    f.prompt.questionAnswers.push_back(false);
    trigger(*w, "MenuItemResotre");
    EXPECT_TRUE(w->dm()->db().isOpen());

    f.prompt.fileAnswers.push_back(junk);
    f.prompt.questionAnswers.push_back(true);
    trigger(*w, "MenuItemResotre");
    // Answering yes still has the file refused: a warning ending in the unchanged-data notice,
    // identical files and the same four records.
    EXPECT_EQ(f.prompt.shown.back().kind, QStringLiteral("warning"));
    EXPECT_TRUE(f.prompt.lastMessage().endsWith(QStringLiteral(u"当前数据未作任何改动。")));
    EXPECT_TRUE(filesOf(f.dbDir()) == before);
    EXPECT_EQ(w->dm()->GetDataBySQL(QStringLiteral("Select count(*) from TContractMain")),
              QStringLiteral("4"));
}

TEST(ShellWindows, SettingsSaveIntoAnEmptyParameterTableAndApplyAtOnce) {
    Shell f;
    addData(f.dbDir());
    {
        TDM dm(f.dbDir());
        // The settings table is emptied, so saving must insert its row rather than update one.
        dm.db().exec(QStringLiteral("Delete from TPara"));
    }
    auto w = f.started();
    const QString caption = w->windowTitle();
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"基本参数设置"));
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("EditSoftName"));
        auto* unit = dialog.findChild<QComboBox*>(QStringLiteral("cmbMoneyUnit"));
        auto* homepage = dialog.findChild<QLineEdit*>(QStringLiteral("EditHomePage"));
        EXPECT_TRUE(name->text().isEmpty());
        // The name field starts empty and is limited to 150 characters, and three money units are
        // offered.
        EXPECT_EQ(name->maxLength(), 150);
        EXPECT_EQ(unit->count(), 3);
        EXPECT_EQ(unit->itemText(0), QStringLiteral(u"圆"));
        EXPECT_EQ(unit->itemText(2), QStringLiteral("RMB"));
        // Spaces around the name are kept as typed. The stored value and the session name are
        // checked with them.
        name->setText(QStringLiteral(u" 某某律所 "));
        unit->setCurrentText(QStringLiteral(u"人民币元"));
        // Only web addresses are handed to the desktop.
        for (const char* bad : {"file:///etc/passwd", "www.example.com", "https://"}) {
            homepage->setText(QString::fromLatin1(bad));
            dialog.findChild<QPushButton*>(QStringLiteral("TextSave"))->click();
            EXPECT_NE(dialog.result(), QDialog::Accepted) << bad;
        }
        homepage->setText(QStringLiteral("https://example.com/tessarin"));
        dialog.findChild<QPushButton*>(QStringLiteral("TextSave"))->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        return -1;
    });
    trigger(*w, "MenuItem1");
    // Exactly three messages were shown during the whole dialog, matching the three refused
    // addresses.
    EXPECT_EQ(f.prompt.messages().size(), 3);
    // Saving into the empty table yields exactly one row.
    EXPECT_EQ(w->dm()->GetDataBySQL(QStringLiteral("Select count(*) from TPara")), QStringLiteral("1"));
    EXPECT_EQ(w->dm()->GetDataBySQL(
                  QStringLiteral("Select NetName || '|' || MoneyUnit || '|' || HomePage from TPara")),
              QStringLiteral(u" 某某律所 |人民币元|https://example.com/tessarin"));
    EXPECT_EQ(f.session.SoftName, QStringLiteral(u" 某某律所 "));
    EXPECT_EQ(w->windowTitle(), caption) << "the running window keeps its caption";
    // The new unit applies at once to amounts written out in Chinese.
    EXPECT_TRUE(MoneyToChnBig(QStringLiteral("100"), false).contains(QStringLiteral(u"人民币元")))
        << MoneyToChnBig(QStringLiteral("100"), false).toStdString();

    // The homepage entry is no longer marked hidden, and it opens the saved address.
    EXPECT_EQ(entries(*w, "PopupMenu3").first(), QStringLiteral(u"官方网站"));
    trigger(*w, "mnuHomepage");
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("https://example.com/tessarin")});
}

TEST(ShellWindows, SettingsAddTheAddressColumnToAnOlderStore) {
    Shell f;
    {
        TDM dm(f.dbDir());
        // Dropping HomePage makes the store look older. Saving the settings must bring the column
        // back for the select below to work.
        dm.db().execScript(QStringLiteral("ALTER TABLE TPara DROP COLUMN HomePage"));
    }
    auto w = f.started();
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("EditHomePage"))
            ->setText(QStringLiteral("http://example.org"));
        dialog.findChild<QPushButton*>(QStringLiteral("TextSave"))->click();
        return -1;
    });
    trigger(*w, "MenuItem1");
    EXPECT_EQ(w->dm()->GetDataBySQL(QStringLiteral("Select HomePage from TPara")),
              QStringLiteral("http://example.org"));
}

TEST(ShellWindows, AboutShowsTheVersionCentredAndOpensTheAddress) {
    Shell f;
    addData(f.dbDir());
    {
        TDM dm(f.dbDir());
        dm.db().exec(QStringLiteral("Update TPara set HomePage = 'https://example.com'"));
    }
    auto w = f.started();
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"关于Tessarin"));
        auto* version = dialog.findChild<QLabel*>(QStringLiteral("TextVer"));
        EXPECT_EQ(version->text(), QStringLiteral("V 05.02.0005"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Text3"))->text(), QStringLiteral(u"LINUX专版"));
        dialog.show();
        // At a narrow and a wide size, the centre of the version text must sit within 12 pixels of
        // the dialog's centre.
        for (const int width : {420, 900}) {
            dialog.resize(width, 320);
            // Lets the layout apply the new size before anything is measured.
            QCoreApplication::processEvents();
            const QRect text = version->contentsRect();
            // The centre of the label's content rectangle is mapped into dialog coordinates to
            // compare it with half the dialog width.
            const int textCentre = version->mapTo(&dialog, text.center()).x();
            EXPECT_LE(std::abs(textCentre - dialog.width() / 2), 12) << width;
            EXPECT_TRUE(version->alignment() & Qt::AlignHCenter);
        }
        auto* homepage = dialog.findChild<QPushButton*>(QStringLiteral("cmdHomepage"));
        EXPECT_EQ(homepage->text(), QStringLiteral(u"官方网站：https://example.com"));
        // The button passes the stored address to the opener. A click on the Label78 header then
        // closes the dialog.
        homepage->click();
        QTest::mouseClick(dialog.findChild<QLabel*>(QStringLiteral("Label78")), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << "a click on the header closes the window";
        return -1;
    });
    trigger(*w, "MenuItem8");
    // The about handler ran, and the homepage address was the only one opened.
    EXPECT_TRUE(f.prompt.dialogHandlers.empty());
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("https://example.com")});
}
