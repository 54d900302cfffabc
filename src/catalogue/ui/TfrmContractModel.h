#pragma once

#include "common/Namespaces.h"
#include "storage/DetailTables.h"
#include "storage/RowTypes.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

class QLabel;
class QMenu;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tess::common {
struct Session;
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue::ui {

// The template window: the category tree on the left, the field definitions, the base
// documents and the detail tables of the leaf category being edited on the right. Hosted in the template page
// of the main window; it writes every change to the database at once.
class TfrmContractModel : public QWidget {
    Q_OBJECT
public:
    TfrmContractModel(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent = nullptr);
    ~TfrmContractModel() override;

    // Code of the leaf category whose fields and base documents are shown; empty until one is picked.
    const QString& ActSelectClassDesign() const { return m_actSelectClassDesign; }

    // Opens a base-document file with the desktop's default application; tests replace it.
    void setDocumentOpener(std::function<void(const QString& path)> opener) {
        m_openDocument = std::move(opener);
    }
    // Picks a long-text dictionary category for the field editor; see TfrmPropertyEdit.
    void setLongTextClassPicker(std::function<std::optional<QString>()> picker) {
        m_pickLongTextClass = std::move(picker);
    }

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
    void MenuItem8Click();       // import of a field-structure text file
    void mnuExportFieldsClick(); // the fields of the category written as a field-structure file

    // Base-document commands of the tab "DocX/XlsX底版".
    void cmdAddModClick();
    void cmdDelModClick();
    void cmdModContentClick();
    void cmdEditModClick();
    void cmdMoveModClick();
    void cmdLoadDBClick();
    void Button14Click();
    void cmdCheckModClick();

    // Detail-table commands of the tab "明细表".
    void cmdAddTableClick();
    void cmdEditTableClick();
    void cmdDelTableClick();
    void cmdAddColClick();
    void cmdEditColClick();
    void cmdDelColClick();
    void cmdColUpClick();
    void cmdColDownClick();

signals:
    // A category was added, renamed or deleted.
    void categoriesChanged();

private:
    void buildUi();
    QWidget* buildFieldTab();
    QWidget* buildModTab();
    QWidget* buildDetailTab();
    // Loads the category's detail tables; selects the table with this id when given, else the first.
    void ReadyDataDetails(qint64 selectTableId = -1);
    // Loads the columns of the selected table; selects the column with this id when given.
    void ReadyDataDetailColumns(qint64 selectColumnId = -1);
    // The selected table, or nullptr; warns when asked to and the category has none.
    const DetailTable* selectedDetailTable(bool warn);
    // The selected column's index in the selected table, or -1.
    int selectedDetailColumn() const;
    void moveDetailColumn(int step);
    void ReadyDataPropertyFD();
    void ReadyDataMod();
    // Reloads both grids of the edited category; selects the field with this id when given.
    void reloadCategory(qint64 selectFieldId = -1);
    void clearGrids();
    void showCommandPanels(bool visible);
    void markCategoriesChanged();
    qint64 fieldIdAt(int row) const;
    qint64 modIdAt(int row) const;
    DocumentType modTypeAt(int row) const;
    QStringList fieldNamesInGrid() const;
    // Names of the category's stored fields, in display order; throws DbError.
    QStringList fieldNames(const QString& typeCode);
    // Opens the field editor; returns the id of the stored field, -1 when nothing was saved.
    qint64 EditProperty(qint64 fieldId, const QString& typeCode);
    void EditDocument(qint64 docId, const QString& typeCode);
    bool CopyTextToClipboard(const QString& text);
    void selectFieldRow(int row);
    // Whether a leaf category is being edited; warns when none is.
    bool categoryChosen();
    // The selected base-document row for a command on it, or -1; warns when the category has none.
    int modRowForCommand();
    void warnCopyTemplateFailed(const QString& error);

    // A command button or menu entry: object name, text and the command it runs.
    struct Command {
        const char* name;
        QString text;
        void (TfrmContractModel::*slot)();
        bool separatorAfter = false; // menu entries only
    };
    // The row of command buttons under a grid, owned by page.
    QWidget* buildCommandPanel(QWidget* page, const QString& objectName,
                               std::initializer_list<Command> commands);
    void addMenuCommands(QMenu* menu, std::initializer_list<Command> commands);
    // A read-only grid on page that selects one whole row at a time.
    static int selectedRow(const QTableWidget* grid); // -1 when no row is current
    // Makes row current and selected; false (and nothing changes) for a row out of range.
    static bool selectGridRow(QTableWidget* grid, int row, int column);

    static constexpr int kDetailTab = 2; // index of the tab "明细表"

    TDM& m_dm;
    Session& m_session;
    UserPrompt& m_prompt;
    QString m_actSelectClassDesign;
    std::function<void(const QString&)> m_openDocument;
    std::function<std::optional<QString>()> m_pickLongTextClass;
    bool m_currentJustChanged = false; // a click that made an item current needs no second run

    QLabel* lblHeader = nullptr;
    QTreeWidget* TreeDesign = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QTableWidget* GridParas = nullptr;
    QTableWidget* GridMod = nullptr;
    QWidget* PanelParas = nullptr;
    QWidget* PanelMod = nullptr;
    QWidget* PanelDetail = nullptr;
    QTableWidget* GridDetailTables = nullptr;
    QTableWidget* GridDetailCols = nullptr;
    QList<DetailTable> m_detailTables; // of the edited category, as in GridDetailTables
    QMenu* PopupMenuParas = nullptr;
};

} // namespace tess::catalogue::ui
