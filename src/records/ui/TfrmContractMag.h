#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPushButton;
class QTableView;
class QTimer;
class QTreeWidget;
class QVBoxLayout;

namespace tess::common {
struct Session;
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records::ui {

class RecordListModel;

// The record list of the data page: the category tree on the left and, for the chosen leaf
// category, a read-only grid of its records with one column per field. Records are changed only
// through the record editor; deletes and lock changes are written at once.
class TfrmContractMag : public QWidget {
    Q_OBJECT
public:
    TfrmContractMag(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent = nullptr);
    ~TfrmContractMag() override;

    // Code of the leaf category whose records are shown; empty while a folder or nothing is chosen.
    const QString& ActSelectClassData() const { return m_actSelectClassData; }
    // Name of the shown category.
    const QString& ActClassTitle() const { return m_actClassTitle; }
    // One line per field for the Excel import: name, column and its kind.
    QString ListForExcelIn() const;
    RecordListModel* model() const { return m_model; }

    // The Excel import: called with the category code and ListForExcelIn, returns true when
    // records were written. The button "Excel导入" stays hidden until one is installed.
    using ExcelImporter = std::function<bool(const QString& typeCode, const QString& listForExcelIn)>;
    void setExcelImporter(ExcelImporter importer);

public slots:
    // Rebuilds the category tree, selects its first top-level item and shows it; always true.
    bool ReadyTreeDesign();
    void TreeProductClick();
    // Runs the record query of the shown category; SouFilter is extra condition text.
    void RefDataOnlyFD(const QString& SouFilter = QString());

    void cmdAddClick();
    void cmdEditClick();
    void cmdCopyNewClick();
    void cmdDelClick();
    void cmdLockClick();
    void cmdProductClick();
    void cmdExcelInClick();
    void cmdFilterClick();
    void SelectAllClick();
    void SelectNoneClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Records of the category were added, changed, deleted or (un)locked.
    void recordsChanged(const QString& typeCode);
    // What the status bar shows about the list ("租赁合同：共 3 条，选中 1 条"; empty: nothing).
    void statusChanged(const QString& text);
    // A passing answer to a command ("已保存", "已删除 2 条记录").
    void statusMessage(const QString& text);
    // The first-start guide's button: the clerk wants to design categories.
    void designRequested();

private:
    void buildUi();
    void layOut();
    void layOutGuide(QWidget* right, QVBoxLayout* column);
    void layOutList(QWidget* right, QVBoxLayout* column);
    void connectSignals();
    void ReadyGridFD();
    void ReadyColDatas();
    void ColumnResizeHandler();
    void flushColumnWidths();
    // Puts the columns into the order the clerk left them in for this category.
    void restoreColumnOrder();
    void saveColumnOrder();
    // Reads the lock marks of ticked records still to come; false when that failed (already said).
    bool readPendingLocks();
    void GridDataHeaderClick(int column);
    void GridDataCellClick(const QModelIndex& index);
    int selectedRow() const;
    qint64 selectedId() const;
    // Opens the record editor; true when it saved.
    bool EditRecord(qint64 id, bool copyNew);
    void clearGrid();
    // Keyboard shortcuts of the list (TfrmContractMagKeys.cpp).
    void installShortcuts();
    void updateStatus();
    // The guide instead of the grid while there is no category at all.
    void showGuide(bool show);

    TDM& m_dm;
    Session& m_session;
    UserPrompt& m_prompt;
    QString m_actSelectClassData;
    QString m_actClassTitle;
    int m_actSortCol = -1;
    int m_actSortType = 0;
    bool m_columnsComplete = false;    // widths are saved only for a fully built grid
    bool m_applyingWidths = false;     // widths and order are being set up, not changed by the clerk
    bool m_currentJustChanged = false; // the press being handled made its item current
    ExcelImporter m_excelImporter;
    QTimer* m_widthTimer = nullptr;

    RecordListModel* m_model = nullptr;
    QTreeWidget* TreeProduct = nullptr;
    QLabel* lblTitle = nullptr;
    QComboBox* cmbPropertyName = nullptr;
    QLineEdit* cmbValue = nullptr;
    QTableView* GridData = nullptr;
    QPushButton* cmdExcelIn = nullptr;
    QMenu* PopupMenuGrid = nullptr;
    QWidget* PanelGuide = nullptr;
    QWidget* PanelList = nullptr;
    QPushButton* cmdGoDesign = nullptr;
    QPushButton* cmdFilter = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* cmdCopyNew = nullptr;
    QPushButton* cmdProduct = nullptr;
    QPushButton* cmdLock = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actSelectNone = nullptr;
};

} // namespace tess::records::ui
