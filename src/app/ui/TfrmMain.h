#pragma once

#include "common/Namespaces.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace tess::catalogue::ui {
class TfrmContractModel;
} // namespace tess::catalogue::ui

namespace tess::common {
class DataDirLock;
class UserPrompt;
struct Session;
} // namespace tess::common

namespace tess::records::ui {
class TfrmContractMag;
} // namespace tess::records::ui

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::app::ui {

// The main window: a toolbar and two pages (data page and template page) whose tab strip is
// hidden. Creation fixes the session's paths and prepares the data directory; the first
// activation opens the database, loads the parameters and asks for the login password.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // appDir holds the shipped files (DB/, the manual): ShippedFilesDir of the executable's directory.
    TfrmMain(Session& session, UserPrompt& prompt, const QString& appDir, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The first activation; later calls do nothing. Returns false when the program must end
    // (database unusable, wrong password): quitRequested has then been emitted.
    bool FormActivate();

    // The data module; nullptr before the first activation.
    TDM* dm() const { return m_dm.get(); }
    // The hosted windows; nullptr until the first visit of their page.
    TfrmContractMag* recordList() const { return m_recordList; }
    TfrmContractModel* templateWindow() const { return m_templateWindow; }

    void cmdHomeClick();
    void cmdModClick();
    void cmdCLoseClick();
    void MenuItem2Click();
    void MenuItem3Click(); // the long-text dictionary
    void MenuItemBakClick();
    void MenuItemResotreClick();
    void MenuItem1Click();
    void mnuHomepageClick();
    void mnuManualClick();
    void MenuItem8Click();

    // Hands a web address or a file URL to the desktop; tests replace it so no program starts.
    using Opener = std::function<void(const QString& address)>;
    void setOpener(Opener opener) { m_opener = std::move(opener); }

signals:
    // The program must end with this exit status.
    void quitRequested(int exitCode);
    // A restore replaced the store; the session and the hosted windows have been reloaded.
    void storeRestored();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QToolButton* addToolButton(const QString& name, const QString& caption, int picture);
    void popupBelow(QMenu* menu, QToolButton* button);
    void ReadyMenus();
    void updateHomepageEntry();
    void reloadAfterRestore();
    // Asks for the login password; false after "退出" or the last wrong try.
    bool Login();
    static constexpr int kLoginAttempts = 3;

    Session& m_session;
    UserPrompt& m_prompt;
    std::unique_ptr<DataDirLock> m_lock; // held while the window lives: one program per data directory
    QString m_lockFailure;               // why the lock was not had, shown when the start ends
    std::unique_ptr<TDM> m_dm;
    bool m_activated = false;
    bool m_activationQueued = false;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_statusCategory = nullptr; // category and record counts of the data page
    QWidget* m_layoutData = nullptr;
    QWidget* m_layoutModel = nullptr;
    QMenu* m_popupData = nullptr;
    QMenu* m_popupPara = nullptr;
    QMenu* m_popupHelp = nullptr;
    TfrmContractMag* m_recordList = nullptr;
    TfrmContractModel* m_templateWindow = nullptr;
    QAction* m_homepageAction = nullptr;
    Opener m_opener;
};

} // namespace tess::app::ui
