/*
 * A modal picker for a base document: a copy of a category tree on the left and, for the clicked
 * leaf, a table of that category's base documents on the right. Clicking a branch only toggles it
 * open or shut. Clicking a leaf loads its documents from BaseDocumentStore and preselects the
 * first row. choose() runs from the confirm button or a double click on a row. It warns through
 * the prompt and stays open for the document being filled itself or a document of another kind;
 * otherwise it stores the ID, a dot and the row's type text, then accepts. SelectBaseDocument
 * returns that text or an empty one.
 */
#include "catalogue/ui/TfrmSelectMod.h"

#include "catalogue/BaseDocumentStore.h"
#include "catalogue/CatalogueMessages.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

TfrmSelectMod::TfrmSelectMod(TDM& dm, UserPrompt& prompt, const QTreeWidget* templateTree, qint64 souSelectId,
                             QWidget* parent)
    : QDialog(parent), m_dm(dm), m_prompt(prompt), souSelectID(souSelectId) {
    setObjectName(QStringLiteral("TfrmSelectMod"));
    setWindowTitle(QStringLiteral(u"选择底版"));
    resize(740, 480);

    cmdBack = new QPushButton(QStringLiteral("<"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdBack->setFixedWidth(40);
    auto* title = new QLabel(QStringLiteral(u"选择底版"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    cmdOK = new QPushButton(QStringLiteral(u"确认"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));

    // Tree and the right-hand widget are created without a parent; adding them to the splitter
    // makes it their owner.
    Tree = new QTreeWidget;
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    if (templateTree)
        CopyTree(templateTree, Tree);
    SetTreeFontSize(Tree, 13);
    // No item is current after the copy, so the table stays empty until a leaf is clicked.
    Tree->setCurrentItem(nullptr);
    Tree->clearSelection();

    lblHeader = new QLabel(QStringLiteral(u"分类..下的底版"));
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    // Column 0 holds the hidden ID that choose() reads back; column 1 holds the lowercased type
    // label that becomes the text after the dot.
    GridMod = new QTableWidget(0, 3);
    GridMod->setObjectName(QStringLiteral("GridMod"));
    GridMod->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral(u"类别"), QStringLiteral(u"底版命名")});
    GridMod->setColumnHidden(0, true);
    GridMod->setColumnWidth(2, 250);
    GridMod->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMod->setSelectionMode(QAbstractItemView::SingleSelection);
    GridMod->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridMod->verticalHeader()->setVisible(false);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(lblHeader);
    rightLayout->addWidget(GridMod, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(Tree);
    splitter->addWidget(right);
    splitter->setSizes({280, 460});

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(title, 1, Qt::AlignCenter);
    bar->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmSelectMod::choose);
    connect(Tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { TreeClick(item); });
    connect(GridMod, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
}

void TfrmSelectMod::TreeClick(QTreeWidgetItem* item) {
    if (!item)
        return;
    // The header path is set and the table emptied before anything else, so clicking a branch
    // leaves the table empty.
    lblHeader->setText(TreeItemPath(item));
    GridMod->setRowCount(0);
    if (item->childCount() > 0) {
        item->setExpanded(!item->isExpanded());
        return;
    }
    // The leaf's code is kept in ActSelectClassDesign and used as the category whose documents are
    // loaded.
    ActSelectClassDesign = TreeItemCode(item);
    const QList<BaseDocument> docs = BaseDocumentStore(m_dm, QString()).Load(ActSelectClassDesign, true);
    GridMod->setRowCount(int(docs.size()));
    for (int row = 0; row < docs.size(); ++row) {
        const BaseDocument& d = docs.at(row);
        GridMod->setItem(row, 0, new QTableWidgetItem(QString::number(d.ID)));
        GridMod->setItem(row, 1, new QTableWidgetItem(DocTypeLabel(d.DocType).toLower()));
        GridMod->setItem(row, 2, new QTableWidgetItem(d.DocTitle));
    }
    // The first row is selected so the confirm button works without a further click.
    if (!docs.isEmpty())
        GridMod->selectRow(0);
}

// Nothing happens when the table is empty or no row is current; the dialog stays open.
void TfrmSelectMod::choose() {
    if (GridMod->rowCount() == 0 || GridMod->currentRow() < 0)
        return;
    const int row = GridMod->currentRow();
    const qint64 id = GridMod->item(row, 0)->text().toLongLong();
    // The document being filled cannot be its own base; the warning is shown and the dialog stays
    // open for another choice.
    if (id == souSelectID) {
        m_prompt.warning(QStringLiteral(u"选定的底版和导入的底版不能一样！"));
        return;
    }
    // Example: a row with ID 42 and type text docx gives "42.docx".
    const QString chosen = QString::number(id) + QLatin1Char('.') + GridMod->item(row, 1)->text();
    // A workbook never goes into a Word document or back; the clerk picks again.
    if (const std::optional<BaseDocument> target = BaseDocumentStore(m_dm, QString()).LoadOne(souSelectID);
        target && !BaseDocumentStore::SameKind(target->DocType, chosen)) {
        // The choice is refused only when the document being filled is found and its kind differs
        // from the chosen text; if LoadOne finds nothing, any choice goes through.
        m_prompt.warning(CatalogueMessages::OtherKindOfDocument(DocTypeLabel(target->DocType)));
        return;
    }
    m_selected = chosen;
    accept();
}

QString SelectBaseDocument(TDM& dm, UserPrompt& prompt, const QTreeWidget* templateTree, qint64 souSelectID,
                           QWidget* parent) {
    // The dialog lives on the stack; after execDialog returns, its result is empty unless choose()
    // accepted.
    TfrmSelectMod dialog(dm, prompt, templateTree, souSelectID, parent);
    prompt.execDialog(dialog);
    return dialog.SelModForLoad();
}

} // namespace tess::catalogue::ui
