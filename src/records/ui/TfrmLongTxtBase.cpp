/*
 * Manages a tree of long-text classes read through LongTxtStore, with each node's content cached
 * in MemoList under the node's code. ReadyTree loads the tree and the cache. Selecting a node
 * shows its path and cached content in a read-only memo. Outside pick mode, commands add root or
 * child classes, delete a leaf, or open TfrmLongTxtEdit, then update the tree and cache to match.
 * In pick mode, only the confirm button is shown, and it records the chosen code. OpenLongTxtBase
 * and PickLongTxtClass load the tree under RunGuarded before running the dialog.
 */
#include "records/ui/TfrmLongTxtBase.h"

#include "catalogue/ui/TreeHelpers.h"
#include "common/AppError.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/TfrmInputValue.h"
#include "common/ui/TfrmMessageDlgExd.h"
#include "common/ui/WidgetHelpers.h"
#include "records/LongTxtStore.h"
#include "records/ui/LongTxtTree.h"
#include "records/ui/TfrmLongTxtEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tess::records::ui {

namespace {
// Makes a text-only tool button whose label doubles as its tooltip. The object name comes from a
// Latin-1 C string.
QToolButton* makeCommand(QWidget* parent, const char* name, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(hint);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

// dm and prompt are held by reference, so they must outlive the dialog. pickMode decides which
// buttons are visible.
TfrmLongTxtBase::TfrmLongTxtBase(TDM& dm, UserPrompt& prompt, bool pickMode, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_prompt(prompt), m_pickMode(pickMode) {
    setObjectName(QStringLiteral("TfrmLongTxtBase"));
    setWindowTitle(QStringLiteral(u"长文本字典库"));
    resize(820, 560);

    cmdBack = MakeButton(this, "cmdBack", QStringLiteral("<"));
    cmdBack->setFixedWidth(40);
    auto* header = MakeLabel(this, QStringLiteral(u"长文本字典库【管理长文本基础资料】"));
    header->setObjectName(QStringLiteral("lblTitle"));
    cmdEnsure = MakeButton(this, "cmdEnsure", QStringLiteral(u"√"));
    // The confirm button exists only for picking a class.
    cmdEnsure->setVisible(pickMode);
    cmdShare = makeCommand(this, "cmdShare", QStringLiteral(u"编辑内容"));
    Image1 = makeCommand(this, "Image1", QStringLiteral(u"删除分类"));
    cmdAddRoot = makeCommand(this, "cmdAddRoot", QStringLiteral(u"添加一级分类"));
    Image3 = makeCommand(this, "Image3", QStringLiteral(u"添加下级分类"));
    // The editing commands are hidden while picking.
    for (QToolButton* command : {cmdShare, Image1, cmdAddRoot, Image3})
        command->setVisible(!pickMode);

    TreeDepart = new QTreeWidget(this);
    TreeDepart->setObjectName(QStringLiteral("TreeDepart"));
    TreeDepart->setHeaderHidden(true);
    TreeDepart->setFixedWidth(260);
    lblClass = MakeLabel(this, QStringLiteral(u"长文本主题内容："));
    lblClass->setObjectName(QStringLiteral("lblClass"));
    MemoCnt = new QPlainTextEdit(this);
    MemoCnt->setObjectName(QStringLiteral("MemoCnt"));
    MemoCnt->setReadOnly(true);
    // Double-clicking the memo opens the content editor for the current node.
    OnDoubleClick(MemoCnt->viewport(), [this] { cmdShareClick(); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(header, 1, Qt::AlignCenter);
    bar->addWidget(cmdEnsure);
    auto* commands = new QHBoxLayout;
    for (QToolButton* command : {cmdShare, Image1, cmdAddRoot, Image3})
        commands->addWidget(command);
    commands->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(lblClass);
    right->addWidget(MemoCnt, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(TreeDepart);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(commands);
    layout->addLayout(body, 1);

    // Back closes the dialog as rejected, so a pick made this way returns nothing.
    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdEnsure, &QPushButton::clicked, this, &TfrmLongTxtBase::cmdEnsureClick);
    connect(cmdShare, &QToolButton::clicked, this, &TfrmLongTxtBase::cmdShareClick);
    connect(Image1, &QToolButton::clicked, this, &TfrmLongTxtBase::Image1Click);
    connect(cmdAddRoot, &QToolButton::clicked, this, &TfrmLongTxtBase::cmdAddRootClick);
    connect(Image3, &QToolButton::clicked, this, &TfrmLongTxtBase::Image3Click);
    // A click both changes the current item and fires itemClicked, so showNode can run twice for
    // one click. Only TreeDepartClick toggles expansion.
    connect(TreeDepart, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { TreeDepartClick(item); });
    // currentItemChanged also covers keyboard moves and the selection made in ReadyTree.
    connect(TreeDepart, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showNode(item); });
    connect(TreeDepart, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double-click on the tree opens the editor only in management mode.
        if (!m_pickMode)
            cmdShareClick();
    });
}

void TfrmLongTxtBase::ReadyTree() {
    // The tree is rebuilt from every stored row, and MemoList is filled with each node's content.
    FillLongTxtTree(TreeDepart, LongTxtStore(m_dm).ReadAll(), MemoList);
    // The first top-level node is selected when nothing is current, so the memo shows something.
    // With an empty store, the current item stays null and TreeDepartClick returns at once.
    if (TreeDepart->topLevelItemCount() > 0 && !TreeDepart->currentItem())
        TreeDepart->setCurrentItem(TreeDepart->topLevelItem(0));
    TreeDepartClick(TreeDepart->currentItem());
    SetTreeFontSize(TreeDepart, 13);
}

void TfrmLongTxtBase::showNode(QTreeWidgetItem* item) {
    // With no node, the label and memo go back to their empty state.
    if (!item) {
        lblClass->setText(QStringLiteral(u"长文本主题内容："));
        MemoCnt->clear();
        return;
    }
    lblClass->setText(TreeItemPath(item) + QStringLiteral(u" 的内容"));
    // A code missing from MemoList shows as an empty memo.
    MemoCnt->setPlainText(MemoList.value(TreeItemCode(item)));
}

void TfrmLongTxtBase::TreeDepartClick(QTreeWidgetItem* item) {
    if (!item)
        return;
    // Clicking a node that has children opens or closes it.
    if (item->childCount() > 0)
        item->setExpanded(!item->isExpanded());
    showNode(item);
}

void TfrmLongTxtBase::cmdAddRootClick() {
    const InputValueResult input =
        InputValue(m_prompt, QStringLiteral(u"请输入一级分类名称："), QString(), this);
    // InputStu false means the prompt was cancelled, so nothing is stored.
    if (!input.InputStu)
        return;
    const QString& title = input.InputStr;
    RunGuarded(
        m_prompt,
        [&] {
            // An empty parent code at depth 0 asks for a first-level code. An empty result means
            // that level has no free code, and the tree is left unchanged.
            const QString code = LongTxtStore(m_dm).AddNode(QString(), 0, title);
            if (code.isEmpty()) {
                m_prompt.information(QStringLiteral(u"该级分类编号已用完，无法再添加！"));
                return;
            }
            QTreeWidgetItem* item = AddTreeItem(TreeDepart, nullptr, title, code);
            // The new node starts with empty content, so showNode finds an entry for it.
            MemoList.insert(code, QString());
            TreeDepart->setCurrentItem(item);
        },
        StorageErrorText());
}

void TfrmLongTxtBase::Image3Click() {
    QTreeWidgetItem* parent = TreeDepart->currentItem();
    if (!parent)
        return;
    const int depth = TreeItemDepth(parent);
    // The depth is checked before asking for a name, so a full branch never prompts.
    if (depth >= LongTxtStore::kMaxDepth) {
        m_prompt.information(QStringLiteral(u"最多5级分类！"));
        return;
    }
    const InputValueResult input =
        InputValue(m_prompt, QStringLiteral(u"请输入子分类名称："), parent->text(0), this);
    if (!input.InputStu)
        return;
    const QString& title = input.InputStr;
    RunGuarded(
        m_prompt,
        [&] {
            // The parent's code and depth tell the store where the new child goes.
            const QString code = LongTxtStore(m_dm).AddNode(TreeItemCode(parent), depth, title);
            if (code.isEmpty()) {
                m_prompt.information(QStringLiteral(u"该级分类编号已用完，无法再添加！"));
                return;
            }
            AddTreeItem(TreeDepart, parent, title, code);
            MemoList.insert(code, QString());
            // The parent is expanded so the new child is visible; the current item stays on the
            // parent.
            parent->setExpanded(true);
        },
        StorageErrorText());
}

void TfrmLongTxtBase::Image1Click() {
    QTreeWidgetItem* item = TreeDepart->currentItem();
    if (!item) {
        m_prompt.information(QStringLiteral(u"请先选择一个需要删除的分类！"));
        return;
    }
    // Only leaves are deleted. This checks the tree, and DeleteLeaf checks the store again.
    if (item->childCount() > 0) {
        m_prompt.information(QStringLiteral(u"选定分类下存在子分类！"));
        return;
    }
    if (!MessageDlgExd(m_prompt,
                       QStringLiteral(u"您确认删除选定分类【") + item->text(0) + QStringLiteral(u"】吗？"),
                       this))
        return;
    const QString code = TreeItemCode(item);
    RunGuarded(
        m_prompt,
        [&] {
            // The tree may be older than the table: a child added elsewhere keeps the node.
            if (!LongTxtStore(m_dm).DeleteLeaf(code)) {
                m_prompt.information(QStringLiteral(u"选定分类下存在子分类！"));
                return;
            }
            MemoList.remove(code);
            // Deleting the item moves the current item, so the memo is refreshed from whatever
            // node is now current.
            delete item;
            showNode(TreeDepart->currentItem());
        },
        StorageErrorText());
}

void TfrmLongTxtBase::cmdShareClick() {
    QTreeWidgetItem* item = TreeDepart->currentItem();
    if (!item) {
        m_prompt.information(QStringLiteral(u"请先选择一个需要修改的分类！"));
        return;
    }
    const QString code = TreeItemCode(item);
    TfrmLongTxtEdit editor(m_dm, m_prompt, code, item->text(0), MemoList.value(code), TreeItemPath(item),
                           this);
    // This dialog writes nothing to the store itself. After acceptance, the tree text and cached
    // content take the editor's results.
    if (m_prompt.execDialog(editor) != QDialog::Accepted)
        return;
    item->setText(0, editor.EditedLongTxtTitle());
    MemoList.insert(code, editor.EditedLongTxtCNT());
    showNode(item);
}

void TfrmLongTxtBase::cmdEnsureClick() {
    QTreeWidgetItem* item = TreeDepart->currentItem();
    if (!item) {
        m_prompt.information(QStringLiteral(u"请先选择一个具体分类再确认！"));
        return;
    }
    // The code is kept for the caller, who reads it only after the dialog is accepted.
    m_selected = TreeItemCode(item);
    accept();
}

// In management mode, the dialog is shown only if RunGuarded reports that loading the tree
// succeeded.
void OpenLongTxtBase(TDM& dm, UserPrompt& prompt, QWidget* parent) {
    TfrmLongTxtBase dialog(dm, prompt, false, parent);
    if (RunGuarded(prompt, [&] { dialog.ReadyTree(); }))
        prompt.execDialog(dialog);
}

// Returns nullopt when loading fails or when the dialog is closed without confirming a class.
std::optional<QString> PickLongTxtClass(TDM& dm, UserPrompt& prompt, QWidget* parent) {
    TfrmLongTxtBase dialog(dm, prompt, true, parent);
    if (!RunGuarded(prompt, [&] { dialog.ReadyTree(); }))
        return std::nullopt;
    if (prompt.execDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.LongTxtClassSel();
}

} // namespace tess::records::ui
