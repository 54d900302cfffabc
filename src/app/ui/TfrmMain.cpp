#include "app/ui/TfrmMain.h"

#include "app/Backup.h"
#include "app/LoginPassword.h"
#include "app/ParaSettings.h"
#include "app/Startup.h"
#include "app/ui/TfrmPassInput.h"
#include "app/ui/TfrmPassReset.h"
#include "app/ui/ToolbarIcons.h"
#include "catalogue/ui/TfrmContractModel.h"
#include "common/Choices.h"
#include "common/DataDirLock.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "import/ui/TfrmExcelLoadIn.h"
#include "records/ui/TfrmContractMag.h"
#include "records/ui/TfrmLongTxtBase.h"
#include "storage/TDM.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tess::app::ui {

TfrmMain::TfrmMain(Session& session, UserPrompt& prompt, const QString& appDir, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_prompt(prompt) {
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(CaptionFor(QString()));
    setWindowIcon(ProgramIcon());

    // Paths and data directory.
    m_session.ClientVer = QString::fromUtf16(kClientVersion);
    InitSessionPaths(m_session, appDir);
    if (IsInstalledCopy(m_session.AppPath)) {
        // Nothing of the data directory is touched while another program uses it (a restore of
        // that program may be half-way); the start then ends with FormActivate.
        const QString dbDir = DataFiles::DatabaseDir(DataDirPath(m_session));
        QDir().mkpath(m_session.RootPath);
        MakePrivateDir(DataDirPath(m_session));
        m_lock = DataDirLock::Acquire(dbDir, &m_lockFailure);
        if (m_lock) {
            // A restore stopped half-way (power cut, killed) is finished or undone before the store is used.
            RecoverInterruptedRestore(dbDir);
            if (!CreateNewDataBaseInit(m_session))
                m_prompt.warning(DataDirFailureMessage());
        }
    } else {
        // Run from a development tree: use the build's installation directory.
        m_session.AppPath = QStringLiteral(TESS_DEV_DIR "/");
        m_session.DBPath = DataFiles::DatabaseDir(m_session.AppPath);
    }

    // Toolbar.
    auto* toolbar = addToolBar(QStringLiteral(u"工具栏"));
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(32, 32));
    auto* cmdHome =
        addToolButton(QStringLiteral("cmdHome"), QStringLiteral(u"主页"), int(ToolbarPicture::Home));
    auto* cmdMod =
        addToolButton(QStringLiteral("cmdMod"), QStringLiteral(u"模板设计"), int(ToolbarPicture::Model));
    auto* imagePara =
        addToolButton(QStringLiteral("ImagePara"), QStringLiteral(u"参数设置"), int(ToolbarPicture::Para));
    auto* imageDataBase = addToolButton(QStringLiteral("ImageDataBase"), QStringLiteral(u"数据维护"),
                                        int(ToolbarPicture::DataBase));
    auto* cmdHelp =
        addToolButton(QStringLiteral("cmdHelp"), QStringLiteral(u"帮助"), int(ToolbarPicture::Help));
    auto* cmdClose =
        addToolButton(QStringLiteral("cmdCLose"), QStringLiteral(u"关闭"), int(ToolbarPicture::Close));
    for (QToolButton* button : {cmdHome, cmdMod, imagePara, imageDataBase, cmdHelp, cmdClose})
        toolbar->addWidget(button);
    // Every toolbar button has a key, named in its tooltip.
    const std::pair<QToolButton*, QKeySequence> keys[] = {{cmdHome, QKeySequence(Qt::CTRL | Qt::Key_1)},
                                                          {cmdMod, QKeySequence(Qt::CTRL | Qt::Key_2)},
                                                          {imagePara, QKeySequence(Qt::CTRL | Qt::Key_3)},
                                                          {imageDataBase, QKeySequence(Qt::CTRL | Qt::Key_4)},
                                                          {cmdHelp, QKeySequence(Qt::Key_F1)},
                                                          {cmdClose, QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    for (const auto& [button, key] : keys)
        SetKey(button, key);
    connect(cmdHome, &QToolButton::clicked, this, &TfrmMain::cmdHomeClick);
    connect(cmdMod, &QToolButton::clicked, this, &TfrmMain::cmdModClick);
    connect(cmdClose, &QToolButton::clicked, this, &TfrmMain::cmdCLoseClick);

    // Pop-up menus; an entry is offered only when the window it opens is part of the program.
    ReadyMenus();
    connect(imagePara, &QToolButton::clicked, this,
            [this, imagePara] { popupBelow(m_popupPara, imagePara); });
    connect(imageDataBase, &QToolButton::clicked, this,
            [this, imageDataBase] { popupBelow(m_popupData, imageDataBase); });
    connect(cmdHelp, &QToolButton::clicked, this, [this, cmdHelp] { popupBelow(m_popupHelp, cmdHelp); });

    // The two pages; pages are switched only by the toolbar.
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("TabControl1"));
    auto makePage = [this](const QString& pageName, const QString& layoutName, QWidget*& layoutWidget) {
        auto* page = new QWidget(m_pages);
        page->setObjectName(pageName);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        layoutWidget = new QWidget(page);
        layoutWidget->setObjectName(layoutName);
        auto* inner = new QVBoxLayout(layoutWidget);
        inner->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(layoutWidget);
        m_pages->addWidget(page);
    };
    makePage(QStringLiteral("TabItem1"), QStringLiteral("LayoutData"), m_layoutData);
    makePage(QStringLiteral("TabItem2"), QStringLiteral("LayoutModel"), m_layoutModel);
    setCentralWidget(m_pages);
    m_pages->setCurrentIndex(0);
    m_statusCategory = new QLabel(this);
    m_statusCategory->setObjectName(QStringLiteral("lblStatusCategory"));
    statusBar()->addPermanentWidget(m_statusCategory);
    ResizeWithinScreen(this, QSize(1200, 760));
    // The size and place of the last session.
    restoreGeometry(Choices::MainGeometry.value());
}

TfrmMain::~TfrmMain() = default;

QToolButton* TfrmMain::addToolButton(const QString& name, const QString& caption, int picture) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(ToolbarIcon(static_cast<ToolbarPicture>(picture)));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(72);
    return button;
}

void TfrmMain::popupBelow(QMenu* menu, QToolButton* button) {
    if (menu->isEmpty())
        return;
    // Just below the button, wherever the window has been moved to.
    menu->popup(button->mapToGlobal(QPoint(5, button->height())));
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    Choices::MainGeometry.set(saveGeometry());
    QMainWindow::closeEvent(event);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_activated && !m_activationQueued) {
        m_activationQueued = true;
        // Run after the window is on screen, inside the event loop, so that the program can end
        // with a status from there.
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    }
}

bool TfrmMain::FormActivate() {
    if (m_activated)
        return true;
    m_activated = true;
    try {
        if (!m_dm) {
            // A second program on the same data directory would write into a store that a
            // restore of the first may set aside.
            if (!m_lock && m_lockFailure.isEmpty())
                m_lock = DataDirLock::Acquire(m_session.DBPath, &m_lockFailure);
            QString failure = m_lockFailure;
            if (m_lock)
                m_dm = OpenCheckedStore(m_session.DBPath, &failure);
            if (!m_dm) {
                m_prompt.warning(failure);
                m_lock.reset();
                emit quitRequested(1);
                return false;
            }
            // What a backup killed half-way left behind.
            RemoveBackupLeftovers(Choices::BackupDir.value(m_session.RootPath));
        }
        LoadRegPara(m_session, *m_dm);
        m_session.HomePage = ReadHomePage(*m_dm);
    } catch (const std::exception& e) {
        m_prompt.warning(StoreOpenFailureMessage(DataFiles::Database(m_session.DBPath), ErrorText(e)));
        m_dm.reset();
        emit quitRequested(1);
        return false;
    }
    const QString caption = CaptionFor(m_session.SoftName);
    QApplication::setApplicationDisplayName(caption);
    setWindowTitle(caption);
    updateHomepageEntry();

    if (!m_session.LogPass.isEmpty() && !Login()) {
        m_dm->close();
        emit quitRequested(1);
        return false;
    }
    cmdHomeClick();
    return true;
}

bool TfrmMain::Login() {
    const QString caption = QStringLiteral(u"请输入登陆密码：");
    for (int attempt = 1; attempt <= kLoginAttempts; ++attempt) {
        const std::optional<QString> typed = PassInput(m_prompt, caption, caption, this);
        if (!typed)
            return false; // "退出"
        if (CheckLoginPass(m_session.LogPass, *typed))
            return true;
        // A typo is worth another try; the third wrong password ends the program.
        m_prompt.information(
            attempt < kLoginAttempts
                ? QStringLiteral(u"密码错误！请重新输入（还可输入 %1 次）。").arg(kLoginAttempts - attempt)
                : QStringLiteral(u"密码错误！"));
    }
    return false;
}

void TfrmMain::cmdHomeClick() {
    m_pages->setCurrentIndex(0);
    if (!m_dm)
        return;
    if (!m_recordList) {
        m_recordList = new TfrmContractMag(*m_dm, m_session, m_prompt, m_layoutData);
        m_recordList->setExcelImporter([this](const QString& typeCode, const QString&) {
            return OpenExcelImport(*m_dm, m_session, m_prompt, typeCode, this);
        });
        connect(m_recordList, &TfrmContractMag::statusChanged, m_statusCategory, &QLabel::setText);
        connect(m_recordList, &TfrmContractMag::statusMessage, this,
                [this](const QString& text) { statusBar()->showMessage(text, 5000); });
        connect(m_recordList, &TfrmContractMag::designRequested, this, &TfrmMain::cmdModClick);
        m_layoutData->layout()->addWidget(m_recordList);
        m_recordList->ReadyTreeDesign();
    } else if (m_session.JGChangeStu) {
        // The flag stays set: after the first category change every visit rebuilds the tree.
        m_recordList->ReadyTreeDesign();
    }
}

void TfrmMain::cmdModClick() {
    m_pages->setCurrentIndex(1);
    if (!m_dm)
        return;
    if (!m_templateWindow) {
        m_templateWindow = new TfrmContractModel(*m_dm, m_session, m_prompt, m_layoutModel);
        m_layoutModel->layout()->addWidget(m_templateWindow);
        // The count in the status bar may name a category that was just renamed or deleted; the
        // data page says it again once it has rebuilt its tree.
        connect(m_templateWindow, &TfrmContractModel::categoriesChanged, this, [this] {
            m_session.JGChangeStu = true;
            m_statusCategory->clear();
        });
        m_templateWindow->setLongTextClassPicker(
            [this]() { return PickLongTxtClass(*m_dm, m_prompt, m_templateWindow); });
    }
    m_templateWindow->ReadyTreeDesign();
}

void TfrmMain::cmdCLoseClick() {
    close();
}

void TfrmMain::MenuItem2Click() {
    if (!m_dm)
        return;
    TfrmPassReset dialog(*m_dm, m_session, m_prompt, this);
    m_prompt.execDialog(dialog);
}

} // namespace tess::app::ui
