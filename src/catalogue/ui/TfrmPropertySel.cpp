/*
 * Builds a modal picker that splits the given field names over two tabs: names with the "P_"
 * prefix go to the public tab without it, and all others go to the category's own tab. Choosing
 * restores the prefix, stores the name and puts it in brackets on the clipboard. SelectProperty
 * runs the window and returns whatever name was stored, which is empty after a cancel.
 */
#include "catalogue/ui/TfrmPropertySel.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

TfrmPropertySel::TfrmPropertySel(const QStringList& CurPryList, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmPropertySel"));
    setWindowTitle(QStringLiteral(u"选择参数"));
    resize(360, 480);

    cmdBack = new QPushButton(QStringLiteral("<"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdBack->setFixedWidth(40);
    auto* header = new QLabel(QStringLiteral(u"选择指标"), this);
    header->setObjectName(QStringLiteral("lblTitle"));
    cmdSelect = new QPushButton(QStringLiteral(u"选中"), this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    ListSlf = new QListWidget;
    ListSlf->setObjectName(QStringLiteral("ListSlf"));
    ListPub = new QListWidget;
    ListPub->setObjectName(QStringLiteral("ListPub"));
    m_tabs->addTab(ListSlf, QStringLiteral(u"本分类指标"));
    m_tabs->addTab(ListPub, QStringLiteral(u"公共指标"));

    // "P_Rate" is listed as "Rate" on the public tab; "Amount" stays as is on the own tab.
    for (const QString& name : CurPryList) {
        if (name.startsWith(QLatin1String("P_")))
            ListPub->addItem(name.mid(2));
        else
            ListSlf->addItem(name);
    }
    // Preselecting the first row lets "选中" return a name without a click.
    for (QListWidget* list : {ListSlf, ListPub})
        if (list->count() > 0)
            list->setCurrentRow(0);
    m_tabs->setCurrentIndex(0);

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(header, 1, Qt::AlignCenter);
    bar->addWidget(cmdSelect);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_tabs, 1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSelect, &QPushButton::clicked, this, &TfrmPropertySel::choose);
    for (QListWidget* list : {ListSlf, ListPub})
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
}

void TfrmPropertySel::choose() {
    const bool publicList = m_tabs->currentIndex() != 0;
    QListWidget* list = publicList ? ListPub : ListSlf;
    // On an empty tab, or with no current item, m_selected keeps its previous value, but the
    // window still accepts. SelectProperty then returns an empty name, which callers treat as no
    // choice.
    if (list->count() > 0 && list->currentItem()) {
        // A public field is listed without its "P_", but formulas name it in full.
        m_selected = (publicList ? QStringLiteral("P_") : QString()) + list->currentItem()->text();
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(QLatin1Char('[') + m_selected + QLatin1Char(']'));
    }
    accept();
}

QString SelectProperty(UserPrompt& prompt, const QStringList& CurPryList, QWidget* parent) {
    TfrmPropertySel dialog(CurPryList, parent);
    prompt.execDialog(dialog);
    // Read after any close, so a rejected window yields the empty name.
    return dialog.SelPropertyName();
}

} // namespace tess::catalogue::ui
