/*
 * Builds a modal picker over one category table, shown as a tree, where any item, folder or leaf,
 * can be chosen. ReadyTree must run before the window is shown; SelectClass calls it, runs the
 * window and returns the stored choice. A single click only opens or closes folders, while a
 * double click or "确认" stores the current item's code and name and accepts.
 */
#include "catalogue/ui/TfrmSelectClass.h"

#include "catalogue/CategoryStore.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

TfrmSelectClass::TfrmSelectClass(TDM& dm, const QString& tableName, const QString& title, QWidget* parent)
    : QDialog(parent), m_dm(dm), SouTableName(tableName) {
    setObjectName(QStringLiteral("TfrmSelectClass"));
    setWindowTitle(QStringLiteral(u"选择分类"));
    resize(342, 480);

    cmdBack = new QPushButton(QStringLiteral("<"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdBack->setFixedWidth(40);
    // An empty title falls back to the default heading.
    lblTitle = new QLabel(title.isEmpty() ? QStringLiteral(u"选择底版分类") : title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    cmdOK = new QPushButton(QStringLiteral(u"确认"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    Tree->setStyleSheet(QStringLiteral("QTreeView::item { height: 40px; }"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(lblTitle, 1, Qt::AlignCenter);
    bar->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Tree, 1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmSelectClass::choose);
    connect(Tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { TreeClick(item); });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { choose(); });
}

void TfrmSelectClass::ReadyTree() {
    FillCategoryTree(Tree, CategoryStore(m_dm).ReadAll(SouTableName));
    if (Tree->topLevelItemCount() > 0)
        Tree->setCurrentItem(Tree->topLevelItem(0));
}

void TfrmSelectClass::TreeClick(QTreeWidgetItem* item) {
    // Leaves have nothing to expand, so clicking them only moves the current item.
    if (item && item->childCount() > 0)
        item->setExpanded(!item->isExpanded());
}

void TfrmSelectClass::choose() {
    QTreeWidgetItem* item = Tree->currentItem();
    // With no current item, the window stays open and m_selected stays empty.
    if (!item)
        return;
    m_selected = {TreeItemCode(item), item->text(0)};
    accept();
}

SelectedClass SelectClass(TDM& dm, UserPrompt& prompt, const QString& tableName, const QString& title,
                          QWidget* parent) {
    TfrmSelectClass dialog(dm, tableName, title, parent);
    dialog.ReadyTree();
    prompt.execDialog(dialog);
    return dialog.selected();
}

} // namespace tess::catalogue::ui
