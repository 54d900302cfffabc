/*
 * A modal picker that lists every entry of FormulaCatalogue() as a one-column tree item, with the
 * entry's tag kept as the item's hidden UserRole data. The first item is made current at
 * construction and again each time the dialog is shown, so pressing the select button at once
 * picks it. The select button and a double click both run choose(), which turns the current item's
 * tag into a FormulaTemplate and accepts. The back button rejects and leaves the result empty.
 * SelectFormula runs the dialog through the prompt and reads the result afterwards.
 */
#include "catalogue/ui/TfrmSelectFormula.h"

#include "catalogue/FormulaCatalogue.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

TfrmSelectFormula::TfrmSelectFormula(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmSelectFormula"));
    setWindowTitle(QStringLiteral(u"常用公式选择"));
    resize(560, 600);

    cmdBack = new QPushButton(QStringLiteral("<"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdBack->setFixedWidth(40);
    auto* title = new QLabel(QStringLiteral(u"常用公式选择"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    cmdSelect = new QPushButton(QStringLiteral(u"选中"), this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    TreeShareClass = new QTreeWidget(this);
    TreeShareClass->setObjectName(QStringLiteral("TreeShareClass"));
    TreeShareClass->setHeaderHidden(true);
    TreeShareClass->setRootIsDecorated(false);
    TreeShareClass->setStyleSheet(QStringLiteral("QTreeView::item { height: 35px; }"));
    // One 13-point copy of the tree's font is given to every item, while the stylesheet above
    // fixes each row at 35 pixels high.
    QFont font = TreeShareClass->font();
    font.setPointSize(13);
    for (const FormulaEntry& entry : FormulaCatalogue()) {
        auto* item = new QTreeWidgetItem(TreeShareClass);
        item->setText(0, entry.caption);
        item->setData(0, Qt::UserRole, entry.tag);
        item->setFont(0, font);
    }

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(title, 1, Qt::AlignCenter);
    bar->addWidget(cmdSelect);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(TreeShareClass, 1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSelect, &QPushButton::clicked, this, &TfrmSelectFormula::choose);
    connect(TreeShareClass, &QTreeWidget::itemDoubleClicked, this, [this] { choose(); });
    if (TreeShareClass->topLevelItemCount() > 0)
        TreeShareClass->setCurrentItem(TreeShareClass->topLevelItem(0));
}

// Showing the dialog again resets the current item to the first entry, whatever was current when
// it last closed.
void TfrmSelectFormula::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (TreeShareClass->topLevelItemCount() > 0)
        TreeShareClass->setCurrentItem(TreeShareClass->topLevelItem(0));
}

void TfrmSelectFormula::choose() {
    // With no current item, as with an empty catalogue, the result stays empty but the dialog is
    // still accepted.
    if (QTreeWidgetItem* item = TreeShareClass->currentItem())
        m_selected = FormulaTemplate(item->data(0, Qt::UserRole).toInt());
    accept();
}

// The dialog lives on the stack and its result is read only after execDialog returns, so a
// rejected dialog yields the untouched empty m_selected.
QString SelectFormula(UserPrompt& prompt, QWidget* parent) {
    TfrmSelectFormula dialog(parent);
    prompt.execDialog(dialog);
    return dialog.FromulaSelected();
}

} // namespace tess::catalogue::ui
