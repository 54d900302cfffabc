// The main window's menus and the commands behind them: backup and restore, settings, the
// web address, the manual and the about window.
#include "app/Backup.h"
#include "app/ParaSettings.h"
#include "app/Startup.h"
#include "app/ui/TfrmAbout.h"
#include "app/ui/TfrmMain.h"
#include "app/ui/TfrmParaSet.h"
#include "catalogue/ui/TfrmContractModel.h"
#include "common/Choices.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "records/ui/TfrmContractMag.h"
#include "records/ui/TfrmLongTxtBase.h"
#include "storage/TDM.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QUrl>

namespace tess::app::ui {

namespace {

// The manual shipped beside the program.
constexpr char16_t kManualFileName[] = u"使用说明.html";

// A progress bar for a long backup or restore that keeps the window painted meanwhile.
class ProgressBar {
public:
    // The range runs from 0 to 100 percent. WindowModal blocks only the parent window. The dialog
    // appears only if the work is expected to last longer than 300 ms. Because auto-close is off,
    // reaching 100 does not hide the dialog; it closes when the bar is destroyed.
    ProgressBar(QWidget* parent, const QString& label) : m_dialog(label, QString(), 0, 100, parent) {
        m_dialog.setWindowTitle(QStringLiteral("Tessarin"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(300);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }
    // The callback captures this, so it may run only while the bar exists; here it is used only
    // inside the try block that owns the bar. processEvents repaints the window after each update.
    BackupProgress callback() {
        return [this](int percent) {
            m_dialog.setValue(percent);
            QCoreApplication::processEvents();
        };
    }

private:
    QProgressDialog m_dialog;
};

// A name without any suffix gets ".ZIP" appended, for example "备份" becomes "备份.ZIP". Any existing
// suffix is kept, so "a.zip" and "a.tar" stay unchanged.
QString withZipSuffix(const QString& fileName) {
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + QStringLiteral(".ZIP") : fileName;
}

} // namespace

// The opener is assigned unconditionally here, so an opener set through setOpener before this call
// is replaced.
void TfrmMain::ReadyMenus() {
    m_opener = [this](const QString& address) {
        // Detached, so a browser that stays open never holds the program.
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), {address}))
            m_prompt.warning(QStringLiteral(u"无法打开：") + address);
    };
    // Every entry has a key of its own, beside the toolbar's Ctrl+1…4, F1 and Ctrl+Q and the
    // record list's keys; it works while the menu is closed, so the action belongs to the window too.
    const auto add = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                            void (TfrmMain::*slot)()) {
        // The action is added to the window as well as to the menu, so its shortcut works while
        // the menu is closed. The action is returned so that the homepage entry can be kept and
        // hidden later.
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        SetKey(action, key);
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };
    m_popupData = new QMenu(this);
    m_popupData->setObjectName(QStringLiteral("PopupMenu1"));
    add(m_popupData, "MenuItemBak", QStringLiteral(u"数据库备份"), ctrlShift(Qt::Key_B),
        &TfrmMain::MenuItemBakClick);
    m_popupData->addSeparator();
    add(m_popupData, "MenuItemResotre", QStringLiteral(u"数据库还原"), ctrlShift(Qt::Key_R),
        &TfrmMain::MenuItemResotreClick);

    m_popupPara = new QMenu(this);
    m_popupPara->setObjectName(QStringLiteral("PopupMenu2"));
    add(m_popupPara, "MenuItem1", QStringLiteral(u"基本参数设置"), ctrlShift(Qt::Key_P),
        &TfrmMain::MenuItem1Click);
    m_popupPara->addSeparator();
    add(m_popupPara, "MenuItem2", QStringLiteral(u"设定/修改登录密码"), ctrlShift(Qt::Key_L),
        &TfrmMain::MenuItem2Click);
    m_popupPara->addSeparator();
    add(m_popupPara, "MenuItem3", QStringLiteral(u"长文本字典"), ctrlShift(Qt::Key_D),
        &TfrmMain::MenuItem3Click);

    m_popupHelp = new QMenu(this);
    m_popupHelp->setObjectName(QStringLiteral("PopupMenu3"));
    m_homepageAction = add(m_popupHelp, "mnuHomepage", QStringLiteral(u"官方网站"), ctrlShift(Qt::Key_W),
                           &TfrmMain::mnuHomepageClick);
    m_popupHelp->addSeparator();
    add(m_popupHelp, "mnuManual", QStringLiteral(u"使用说明"), QKeySequence(Qt::SHIFT | Qt::Key_F1),
        &TfrmMain::mnuManualClick);
    add(m_popupHelp, "MenuItem8", QStringLiteral(u"关于..."), ctrlShift(Qt::Key_A),
        &TfrmMain::MenuItem8Click);
    // The homepage entry starts hidden when the session has no address.
    updateHomepageEntry();
}

void TfrmMain::updateHomepageEntry() {
    // The null check allows this to be called before ReadyMenus has created the entry.
    if (m_homepageAction)
        m_homepageAction->setVisible(!m_session.HomePage.isEmpty());
}

void TfrmMain::MenuItemBakClick() {
    if (!m_dm)
        return;
    // A server store cannot be backed up here; only a local data directory is zipped.
    if (m_dm->db().isServer()) {
        m_prompt.warning(ServerStoreBackupText());
        return;
    }
    // The directory of the last backup or restore, else the home directory.
    const QString dir = Choices::BackupDir.value(m_session.RootPath);
    const QString chosen =
        m_prompt.saveFileName(QStringLiteral(u"请输入Tessarin备份文件名"),
                              DataFiles::JoinPath(dir, DefaultBackupName(QDate::currentDate())),
                              QStringLiteral(u"Tessarin备份LINUX (*.ZIP *.zip)"));
    if (chosen.isEmpty())
        return;
    const QString file = withZipSuffix(chosen);
    // The chosen directory is remembered before the backup runs, so it is kept even if the backup
    // then fails.
    Choices::BackupDir.set(QFileInfo(file).absolutePath());
    // The database is closed before its directory is zipped.
    m_dm->close();
    try {
        ProgressBar bar(this, QStringLiteral(u"正在备份数据……"));
        // The bar is destroyed when the try block ends, so the progress dialog is gone before
        // either message box appears.
        ZipDataDir(file, m_session.DBPath, bar.callback());
    } catch (const BackupError& e) {
        m_prompt.warning(e.message());
        return;
    }
    m_prompt.information(QStringLiteral(u"数据库备份完成：\r\n") + file);
}

void TfrmMain::MenuItemResotreClick() {
    if (!m_dm)
        return;
    if (m_dm->db().isServer()) {
        m_prompt.warning(ServerStoreBackupText());
        return;
    }
    const QString file = m_prompt.openFileName(QStringLiteral(u"选择用于还原的Tessarin备份文件"),
                                               Choices::BackupDir.value(m_session.RootPath),
                                               QStringLiteral(u"Tessarin备份文件 (*.ZIP *.zip)"));
    if (file.isEmpty())
        return;
    // The directory is remembered even if the user then declines the confirmation.
    Choices::BackupDir.set(QFileInfo(file).absolutePath());
    if (!m_prompt.question(
            QStringLiteral(u"还原将用备份中的数据替换当前的全部数据，当前的数据目录会另行保留。\r\n"
                           u"确定要还原吗？")))
        return;
    m_dm->close();
    RestoreResult result;
    try {
        ProgressBar bar(this, QStringLiteral(u"正在还原数据……"));
        // A BackupError from the restore reaches the catch below, which tells the user that the
        // current data was left unchanged.
        result = RestoreDataDir(file, m_session.DBPath, {bar.callback()});
    } catch (const BackupError& e) {
        m_prompt.warning(e.message() + QStringLiteral(u"\r\n当前数据未作任何改动。"));
        return;
    }
    // The store and the windows are reloaded only after a restore that succeeded.
    reloadAfterRestore();
    m_prompt.information(RestoreDoneMessage(result));
}

void TfrmMain::reloadAfterRestore() {
    RunGuarded(
        m_prompt,
        [&] {
            // The store is upgraded before the parameters and the web address are read from it.
            // Errors inside this block are reported through RunGuarded with the given prefix.
            m_dm->UpgradeStore(); // a backup made by an older version
            LoadRegPara(m_session, *m_dm);
            m_session.HomePage = ReadHomePage(*m_dm);
        },
        QStringLiteral(u"读取数据文件发生错误！\r\n错误原因："));
    const QString caption = CaptionFor(m_session.SoftName);
    QApplication::setApplicationDisplayName(caption);
    setWindowTitle(caption);
    updateHomepageEntry();
    // Only hosted windows that already exist are rebuilt, because each one is created on the first
    // visit of its page.
    if (m_recordList)
        m_recordList->ReadyTreeDesign();
    if (m_templateWindow)
        m_templateWindow->ReadyTreeDesign();
    emit storeRestored();
}

void TfrmMain::MenuItem1Click() {
    if (!m_dm)
        return;
    TfrmParaSet dialog(*m_dm, m_session, m_prompt, this);
    m_prompt.execDialog(dialog);
    // The entry is refreshed after the dialog closes, because a successful save may have changed
    // or cleared the address.
    updateHomepageEntry();
}

void TfrmMain::mnuHomepageClick() {
    if (!m_session.HomePage.isEmpty() && m_opener)
        m_opener(m_session.HomePage);
}

void TfrmMain::mnuManualClick() {
    // The file name is joined to AppPath without a separator, so the path is correct only when
    // AppPath already ends with one.
    const QString path = m_session.AppPath + QString::fromUtf16(kManualFileName);
    if (!QFileInfo(path).isFile()) {
        m_prompt.warning(QStringLiteral(u"找不到使用说明文件：") + path);
        return;
    }
    // The manual is passed as a file URL rather than a bare path.
    if (m_opener)
        m_opener(QUrl::fromLocalFile(path).toString());
}

void TfrmMain::MenuItem3Click() {
    if (m_dm)
        OpenLongTxtBase(*m_dm, m_prompt, this);
}

void TfrmMain::MenuItem8Click() {
    // The about window receives the same opener, so any address it opens also goes through the
    // replaceable opener.
    TfrmAbout dialog(m_session, m_opener, this);
    m_prompt.execDialog(dialog);
}

} // namespace tess::app::ui
