/*
 * Builds and drives the template window: a category tree on the left and three tabs on the right
 * for the fields, base documents and detail tables of one leaf category. Picking a leaf runs
 * TreeDesignClick, which stores its code in m_actSelectClassDesign and reloads the grids; picking
 * a folder only toggles it and hides the command panels. Category commands write through
 * CategoryStore at once, then patch the tree in place and call markCategoriesChanged. Database
 * errors are caught by RunGuarded and shown through the prompt with StorageErrorText.
 */
#include "catalogue/ui/TfrmContractModel.h"

#include "catalogue/CatalogueMessages.h"
#include "catalogue/CategoryStore.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "produce/Launchers.h"
#include "storage/TDM.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace tess::catalogue::ui {

TfrmContractModel::TfrmContractModel(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_session(session), m_prompt(prompt) {
    setObjectName(QStringLiteral("TfrmContractModel"));
    setWindowTitle(QStringLiteral(u"模板管理"));
    // This is the default opener, which setDocumentOpener can replace.
    m_openDocument = [this](const QString& path) {
        // The desktop's opener answers for the office program, without holding the window: its
        // failure is said in one line when it comes.
        StartProgram(OpenWithDesktopPlan(path), this, [this, path](const LaunchResult& result) {
            if (!result.ok())
                m_prompt.warning(QStringLiteral(u"无法打开底版：") + path + QStringLiteral("\r\n") +
                                 result.error);
        });
    };
    buildUi();
}

TfrmContractModel::~TfrmContractModel() = default;

void TfrmContractModel::buildUi() {
    lblHeader = new QLabel(QStringLiteral(u"模板维护"), this);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont headerFont = lblHeader->font();
    headerFont.setPointSize(headerFont.pointSize() + 3);
    headerFont.setBold(true);
    lblHeader->setFont(headerFont);

    // Left: the category tree and its four commands.
    auto* left = new QWidget;
    TreeDesign = new QTreeWidget(left);
    TreeDesign->setObjectName(QStringLiteral("TreeDesign"));
    TreeDesign->setHeaderHidden(true);
    // Left off so that opening and closing folders is handled by TreeDesignClick alone.
    TreeDesign->setExpandsOnDoubleClick(false);
    auto* cmdNewClass = MakeButton(left, "cmdNewClass", QStringLiteral(u"添加分类"));
    auto* cmdNewSon = MakeButton(left, "cmdNewSon", QStringLiteral(u"添加下级"));
    auto* cmdEditClassName = MakeButton(left, "cmdEditClassName", QStringLiteral(u"修改"));
    auto* cmdDelClass = MakeButton(left, "cmdDelClass", QStringLiteral(u"删除"));
    auto* treeButtons = new QHBoxLayout;
    for (QPushButton* b : {cmdNewClass, cmdNewSon, cmdEditClassName, cmdDelClass})
        treeButtons->addWidget(b);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(TreeDesign, 1);
    leftLayout->addLayout(treeButtons);

    // The context menu and the buttons below run the same four slots.
    auto* treeMenu = new QMenu(this);
    treeMenu->setObjectName(QStringLiteral("PopupMenuTree"));
    addMenuCommands(
        treeMenu,
        {
            {"mnuNewClass", QStringLiteral(u"添加分类"), &TfrmContractModel::cmdNewClassClick},
            {"mnuNewSon", QStringLiteral(u"添加下级"), &TfrmContractModel::cmdNewSonClick},
            {"mnuEditClassName", QStringLiteral(u"修改"), &TfrmContractModel::cmdEditClassNameClick},
            {"mnuDelClass", QStringLiteral(u"删除"), &TfrmContractModel::cmdDelClassClick},
        });
    TreeDesign->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested position is in viewport coordinates, so it is mapped to global coordinates
    // through the viewport.
    connect(TreeDesign, &QWidget::customContextMenuRequested, this, [this, treeMenu](const QPoint& pos) {
        treeMenu->popup(TreeDesign->viewport()->mapToGlobal(pos));
    });

    connect(cmdNewClass, &QPushButton::clicked, this, &TfrmContractModel::cmdNewClassClick);
    connect(cmdNewSon, &QPushButton::clicked, this, &TfrmContractModel::cmdNewSonClick);
    connect(cmdEditClassName, &QPushButton::clicked, this, &TfrmContractModel::cmdEditClassNameClick);
    connect(cmdDelClass, &QPushButton::clicked, this, &TfrmContractModel::cmdDelClassClick);
    // Making an item current (mouse press or keyboard) runs the handler at once; the click that
    // follows such a press is not run twice, while a click on the current item runs it again so
    // that folders open and close.
    connect(TreeDesign, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!current)
            return;
        // For example, pressing on leaf B while A is current fires this with the button down, so B
        // opens at once and the flag turns the following itemClicked into a no-op. Clicking B
        // again fires only itemClicked, which toggles a folder. An arrow key fires this with no
        // button down, so the flag stays false because no click will follow.
        m_currentJustChanged = QGuiApplication::mouseButtons() != Qt::NoButton;
        TreeDesignClick();
    });
    connect(TreeDesign, &QTreeWidget::itemClicked, this, [this] {
        if (m_currentJustChanged) {
            m_currentJustChanged = false;
            return;
        }
        TreeDesignClick();
    });

    // Right: the two tabs of the edited category.
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    // The tabs must be added in this order so that the detail tab sits at kDetailTab (2), which
    // showCommandPanels hides by index.
    TabControl1->addTab(buildFieldTab(), QStringLiteral(u"填写要素"));
    TabControl1->addTab(buildModTab(), QStringLiteral(u"DocX/XlsX底版"));
    TabControl1->addTab(buildDetailTab(), QStringLiteral(u"明细表"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(TabControl1);
    // Extra width goes to the tabs, while the tree starts at about 230 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 970});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHeader);
    layout->addWidget(splitter, 1);
    // Nothing is being edited yet. The panels and tabs built above must exist here, because this
    // call touches them.
    showCommandPanels(false);
}

QWidget* TfrmContractModel::buildCommandPanel(QWidget* page, const QString& objectName,
                                              std::initializer_list<Command> commands) {
    auto* panel = new QWidget(page);
    panel->setObjectName(objectName);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (const Command& c : commands) {
        auto* button = MakeButton(panel, c.name, c.text);
        // Each button is connected to its slot on this window, so the panel itself knows nothing
        // of the commands.
        connect(button, &QPushButton::clicked, this, c.slot);
        buttons->addWidget(button);
    }
    // The stretch keeps the buttons packed at the left.
    buttons->addStretch(1);
    return panel;
}

void TfrmContractModel::addMenuCommands(QMenu* menu, std::initializer_list<Command> commands) {
    for (const Command& c : commands) {
        QAction* action = menu->addAction(c.text);
        action->setObjectName(QString::fromLatin1(c.name));
        connect(action, &QAction::triggered, this, c.slot);
        if (c.separatorAfter)
            menu->addSeparator();
    }
}

int TfrmContractModel::selectedRow(const QTableWidget* grid) {
    // currentRow is -1 when no cell is current; the range check also turns any row past rowCount
    // into -1.
    const int row = grid->currentRow();
    return row >= 0 && row < grid->rowCount() ? row : -1;
}

bool TfrmContractModel::selectGridRow(QTableWidget* grid, int row, int column) {
    if (row < 0 || row >= grid->rowCount())
        return false;
    // Both calls are needed: the row becomes current, so selectedRow sees it, and it is also shown
    // as selected.
    grid->setCurrentCell(row, column);
    grid->selectRow(row);
    return true;
}

bool TfrmContractModel::categoryChosen() {
    // A non-empty code means TreeDesignClick has picked a leaf.
    if (!m_actSelectClassDesign.isEmpty())
        return true;
    m_prompt.warning(CatalogueMessages::NoCategory());
    return false;
}

void TfrmContractModel::showCommandPanels(bool visible) {
    PanelParas->setVisible(visible);
    PanelMod->setVisible(visible);
    PanelDetail->setVisible(visible);
    // Only a leaf category has detail tables.
    TabControl1->setTabVisible(kDetailTab, visible);
}

void TfrmContractModel::clearGrids() {
    GridParas->setRowCount(0);
    GridMod->setRowCount(0);
    GridDetailTables->setRowCount(0);
    GridDetailCols->setRowCount(0);
    // Cleared together with GridDetailTables, because the list mirrors that grid row for row.
    m_detailTables.clear();
}

void TfrmContractModel::markCategoriesChanged() {
    // The session's JGChangeStu flag is set as well as the signal being emitted.
    m_session.JGChangeStu = true;
    emit categoriesChanged();
}

bool TfrmContractModel::ReadyTreeDesign() {
    RunGuarded(
        m_prompt,
        [this] {
            {
                // Blocking signals while refilling stops currentItemChanged from running
                // TreeDesignClick for each change; it is run once below instead.
                const QSignalBlocker blocker(TreeDesign);
                FillCategoryTree(TreeDesign, CategoryStore(m_dm).ReadAll());
                if (TreeDesign->topLevelItemCount() > 0)
                    TreeDesign->setCurrentItem(TreeDesign->topLevelItem(0));
            }
            // No mouse press led here, so the next click must not be skipped.
            m_currentJustChanged = false;
            if (TreeDesign->currentItem()) {
                TreeDesignClick();
            } else {
                // Nothing left to edit: forget a category that may no longer exist.
                m_actSelectClassDesign.clear();
                lblHeader->setText(QStringLiteral(u"模板维护"));
                clearGrids();
                showCommandPanels(false);
            }
            SetTreeFontSize(TreeDesign, 13);
        },
        StorageErrorText());
    // The result of RunGuarded is ignored, so true is returned even when reading the tree failed.
    return true;
}

void TfrmContractModel::TreeDesignClick() {
    QTreeWidgetItem* item = TreeDesign->currentItem();
    if (!item)
        return;
    lblHeader->setText(TreeItemPath(item));
    clearGrids();
    // A folder only opens or closes and has nothing to edit; m_actSelectClassDesign keeps its
    // previous value here.
    if (item->childCount() > 0) {
        item->setExpanded(!item->isExpanded());
        showCommandPanels(false);
        return;
    }
    // Every newly picked leaf opens on the fields tab.
    TabControl1->setCurrentIndex(0);
    showCommandPanels(true);
    m_actSelectClassDesign = TreeItemCode(item);
    reloadCategory();
}

void TfrmContractModel::reloadCategory(qint64 selectFieldId) {
    RunGuarded(
        m_prompt,
        [&] {
            // The grids load in this order: fields, base documents, then detail tables. The field
            // id is looked up only after GridParas is filled, and with 0 or the default -1 no row
            // is selected.
            ReadyDataPropertyFD();
            ReadyDataMod();
            ReadyDataDetails();
            if (selectFieldId > 0)
                for (int row = 0; row < GridParas->rowCount(); ++row)
                    if (fieldIdAt(row) == selectFieldId)
                        selectFieldRow(row);
        },
        StorageErrorText());
}

void TfrmContractModel::cmdNewClassClick() {
    const std::optional<QString> name =
        m_prompt.inputText(QStringLiteral(u"输入主分类名称"), QStringLiteral(u"输入主分类名称"), QString());
    if (!name || name->isEmpty())
        return;
    RunGuarded(
        m_prompt,
        [&] {
            // An empty parent code asks for a top-level category.
            const CategoryStore::AddResult added = CategoryStore(m_dm).AddCategory(QString(), *name);
            if (added.status == CategoryStore::AddStatus::ParentFull) {
                m_prompt.warning(CatalogueMessages::ParentFull());
                return;
            }
            // Any other status, such as EmptyName, ends without a message.
            if (added.status != CategoryStore::AddStatus::Added)
                return;
            QTreeWidgetItem* item = nullptr;
            {
                const QSignalBlocker blocker(TreeDesign);
                // Signals are blocked so that adding the item does not run TreeDesignClick through
                // currentItemChanged.
                item = AddTreeItem(TreeDesign, nullptr, added.row.TypeName, added.row.TypeCode);
            }
            ShowCodeAsToolTip(item);
            SetTreeFontSize(TreeDesign, 13);
            // If the tree had no current item before, the first top-level item becomes current and
            // is opened once by hand, since the signal was blocked.
            if (!TreeDesign->currentItem()) {
                {
                    const QSignalBlocker blocker(TreeDesign);
                    TreeDesign->setCurrentItem(TreeDesign->topLevelItem(0));
                }
                TreeDesignClick();
            }
            markCategoriesChanged();
        },
        StorageErrorText());
}

void TfrmContractModel::cmdNewSonClick() {
    QTreeWidgetItem* parent = TreeDesign->currentItem();
    if (!parent)
        return;
    // This is checked before asking for a name so the clerk does not type one in vain; AddCategory
    // may still answer TooDeep below.
    if (TreeItemDepth(parent) >= 4) {
        m_prompt.warning(CatalogueMessages::TooDeep());
        return;
    }
    const std::optional<QString> name =
        m_prompt.inputText(QStringLiteral(u"输入分类名称"), QStringLiteral(u"输入分类名称"), QString());
    if (!name || name->isEmpty())
        return;
    RunGuarded(
        m_prompt,
        [&] {
            const CategoryStore::AddResult added =
                CategoryStore(m_dm).AddCategory(TreeItemCode(parent), *name);
            switch (added.status) {
            case CategoryStore::AddStatus::TooDeep:
                m_prompt.warning(CatalogueMessages::TooDeep());
                return;
            case CategoryStore::AddStatus::ParentFull:
                m_prompt.warning(CatalogueMessages::ParentFull());
                return;
            case CategoryStore::AddStatus::EmptyName:
                return;
            case CategoryStore::AddStatus::Added:
                break;
            }
            ShowCodeAsToolTip(AddTreeItem(TreeDesign, parent, added.row.TypeName, added.row.TypeCode));
            SetTreeFontSize(TreeDesign, 13);
            // The parent is expanded so the new child is visible.
            parent->setExpanded(true);
            markCategoriesChanged();
        },
        StorageErrorText());
}

void TfrmContractModel::cmdEditClassNameClick() {
    QTreeWidgetItem* item = TreeDesign->currentItem();
    if (!item)
        return;
    const std::optional<QString> name = m_prompt.inputText(
        QStringLiteral(u"输入新的分类名称"), QStringLiteral(u"输入新的分类名称"), item->text(0));
    if (!name || name->isEmpty())
        return;
    RunGuarded(
        m_prompt,
        [&] {
            // The item and the header show the name that Rename returns rather than the typed
            // text; the header is rebuilt from the item's path.
            const QString stored = CategoryStore(m_dm).Rename(TreeItemCode(item), *name);
            markCategoriesChanged();
            item->setText(0, stored);
            lblHeader->setText(TreeItemPath(item));
        },
        StorageErrorText());
}

void TfrmContractModel::cmdDelClassClick() {
    QTreeWidgetItem* item = TreeDesign->currentItem();
    if (!item)
        return;
    // Only a category without sub-categories can be deleted; its children must be deleted first.
    if (item->childCount() > 0) {
        m_prompt.warning(CatalogueMessages::HasChildren());
        return;
    }
    const QString code = TreeItemCode(item);
    CategoryStore store(m_dm);
    CategoryStore::Contents contents;
    // The counts feed the confirmation question; if counting fails, nothing is asked or deleted.
    if (!RunGuarded(
            m_prompt, [&] { contents = store.CountContents(code); }, StorageErrorText()))
        return;
    if (!m_prompt.question(CatalogueMessages::DeleteCategoryQuestion(contents.records, contents.documents)))
        return;
    QStringList kept;
    // Delete runs outside RunGuarded so that a failure is reported with the DeleteFailed text
    // first; in that case the tree item stays.
    try {
        kept = store.Delete(code);
    } catch (const std::exception& e) {
        m_prompt.warning(CatalogueMessages::DeleteFailed() + QStringLiteral("\r\n") + ErrorText(e));
        return;
    }
    // The category is gone even when some files remained; the names of those files are shown.
    if (!kept.isEmpty())
        m_prompt.warning(CatalogueMessages::FilesNotRemoved(kept));
    {
        const QSignalBlocker blocker(TreeDesign);
        // Deleting the item may make another item current; blocking signals keeps that from
        // running TreeDesignClick, which runs once below instead.
        delete item;
    }
    // The edited code is cleared only if it belonged to the deleted category.
    if (code == m_actSelectClassDesign)
        m_actSelectClassDesign.clear();
    // No click follows this change, so the next click must not be skipped.
    m_currentJustChanged = false;
    if (TreeDesign->currentItem()) {
        TreeDesignClick();
    } else {
        lblHeader->setText(QStringLiteral(u"模板维护"));
        clearGrids();
        showCommandPanels(false);
    }
    markCategoriesChanged();
}

} // namespace tess::catalogue::ui
