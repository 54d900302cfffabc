#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class TDM;
struct Session;
class UserPrompt;
class QLabel;
class QMenu;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The template window: the category tree on the left, the field definitions and the base
// documents of the leaf category being edited on the right. Hosted in the template page of the
// main window; it writes every change to the database at once.
class TfrmContractModel : public QWidget {
    Q_OBJECT
public:
    TfrmContractModel(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent = nullptr);
    ~TfrmContractModel() override;

    // Code of the leaf category whose fields and base documents are shown; empty until one is picked.
    const QString& ActSelectClassDesign() const { return m_actSelectClassDesign; }

    // Opens a base-document file with the desktop's default application; tests replace it.
    void setDocumentOpener(std::function<void(const QString& path)> opener) { m_openDocument = std::move(opener); }

public slots:
    // Rebuilds the tree from the table and selects the first top-level category; always true.
    bool ReadyTreeDesign();

    // Category commands.
    void cmdNewClassClick();
    void cmdNewSonClick();
    void cmdEditClassNameClick();
    void cmdDelClassClick();
    void TreeDesignClick();

    // Field commands of the tab "填写要素".
    void cmdAddPClick();
    void cmdEditPClick();
    void cmdDelPtyClick();
    void cmdMoveUpClick();
    void cmdMoveDownClick();
    void cmdCopyFromClick();
    void cmdCopyPtyClick();
    void MenuItem8Click(); // import of a field-structure text file

    // Base-document commands of the tab "DocX/XlsX底版".
    void cmdAddModClick();
    void cmdDelModClick();
    void cmdModContentClick();
    void cmdEditModClick();
    void cmdMoveModClick();
    void cmdLoadDBClick();
    void Button14Click();

signals:
    // A category was added, renamed or deleted.
    void categoriesChanged();

private:
    void buildUi();
    void ReadyDataPropertyFD();
    void ReadyDataMod();
    void showCommandPanels(bool visible);
    void markCategoriesChanged();
    int selectedFieldRow() const;
    int selectedModRow() const;
    void editProperty(qint64 fieldId);
    QString editDocument(qint64 docId);
    bool CopyTextToClipboard(const QString& text);
    QStringList fieldNamesInGrid() const;

    TDM& m_dm;
    Session& m_session;
    UserPrompt& m_prompt;
    QString m_actSelectClassDesign;
    std::function<void(const QString&)> m_openDocument;

    QLabel* m_header = nullptr;
    QTreeWidget* TreeDesign = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableWidget* GridParas = nullptr;
    QTableWidget* GridMod = nullptr;
    QWidget* m_fieldPanel = nullptr;
    QWidget* m_modPanel = nullptr;
    QMenu* m_fieldMenu = nullptr;
};
