/*
 * A three-tab dialog for editing one record field's long text. Tab 0 holds the text being edited
 * (Memo1). Tab 1 shows the dictionary tree, whose node texts FillLongTxtTree loads into MemoList
 * by node code. Tab 2 lists the field's earlier values, loaded the first time that tab is opened.
 * Texts from tabs 1 and 2 reach Memo1 through useText, which copies, appends or inserts them and
 * then returns to tab 0. EditLongTxtSel runs the dialog and returns Memo1's text only when it
 * closes with Accepted.
 */
#include "records/ui/TfrmLongTxtEdtSel.h"

#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "records/LongTxtStore.h"
#include "records/ui/LongTxtTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tess::records::ui {

namespace {
// This prefix marks leaves whose text was auto-appended; the startsWith check means it is added
// once, however often the leaf is clicked.
constexpr char16_t kUsedMark[] = u"√ ";

// The three buttons of a tab, named "<prefix>Copy", "<prefix>Append", "<prefix>Paste".
QHBoxLayout* makeUseButtons(QWidget* parent, const QString& prefix, const std::function<void(int)>& use) {
    auto* row = new QHBoxLayout;
    const struct {
        const char* suffix;
        const char16_t* text;
        const char16_t* hint;
    } buttons[] = {{"Copy", u"复制", u"复制到剪贴板"},
                   {"Append", u"追加", u"追加到编辑框内容尾部"},
                   {"Paste", u"粘贴插入", u"粘贴主题内容到编辑框光标位置"}};
    // Buttons are numbered 0, 1, 2 in array order (Copy, Append, Paste), the same order as the Use
    // enum, so callers turn the number into a Use with Use(which).
    int which = 0;
    for (const auto& b : buttons) {
        QPushButton* button =
            MakeButton(parent, prefix + QString::fromLatin1(b.suffix), QString::fromUtf16(b.text));
        button->setToolTip(QString::fromUtf16(b.hint));
        // which is captured by value, so each button keeps its own index after the loop moves on.
        QObject::connect(button, &QPushButton::clicked, parent, [use, which] { use(which); });
        row->addWidget(button);
        ++which;
    }
    row->addStretch(1);
    return row;
}
} // namespace

TfrmLongTxtEdtSel::TfrmLongTxtEdtSel(TDM& dm, UserPrompt& prompt, const QString& locateTypeCode,
                                     const QString& text, const QString& title, const QString& typeCode,
                                     const QString& field, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_prompt(prompt), LocateTypeCode(locateTypeCode),
      ActEditLongTxtTypeCode(typeCode), ActEditLongTxtField(field) {
    setObjectName(QStringLiteral("TfrmLongTxtEdtSel"));
    setWindowTitle(QStringLiteral(u"长文本编辑"));
    resize(860, 600);

    cmdBack = MakeButton(this, "cmdBack", QStringLiteral("<"));
    cmdBack->setFixedWidth(40);
    // An empty title falls back to a default heading.
    lblTitle = MakeLabel(this, title.isEmpty() ? QStringLiteral(u"修改长文本内容") : title);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    cmdSelect = MakeButton(this, "cmdSelect", QStringLiteral(u"确定"));
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));

    // The edited text.
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setPlainText(text);
    // Tab order matters: index 0 is the editor and index 2 the history, and the tab-change handler
    // and the shortcuts test those indices.
    Tabs->addTab(Memo1, QStringLiteral(u"长文本编辑框"));

    // The dictionary.
    auto* dictPage = new QWidget(this);
    TreeDepart = new QTreeWidget(dictPage);
    TreeDepart->setObjectName(QStringLiteral("TreeDepart"));
    TreeDepart->setHeaderHidden(true);
    TreeDepart->setFixedWidth(260);
    lblClass = MakeLabel(dictPage, QStringLiteral(u"长文本主题内容："));
    lblClass->setObjectName(QStringLiteral("lblClass"));
    chkAutoZJ = new QCheckBox(QStringLiteral(u"自动追加"), dictPage);
    chkAutoZJ->setObjectName(QStringLiteral("chkAutoZJ"));
    MemoCnt = new QPlainTextEdit(dictPage);
    MemoCnt->setObjectName(QStringLiteral("MemoCnt"));
    MemoCnt->setReadOnly(true);
    auto* dictHead = new QHBoxLayout;
    dictHead->addWidget(lblClass, 1);
    dictHead->addWidget(chkAutoZJ);
    auto* dictRight = new QVBoxLayout;
    dictRight->addLayout(dictHead);
    dictRight->addWidget(MemoCnt, 1);
    dictRight->addLayout(makeUseButtons(dictPage, QStringLiteral("cmdDict"),
                                        [this](int which) { useDictionaryText(Use(which)); }));
    auto* dictLayout = new QHBoxLayout(dictPage);
    dictLayout->addWidget(TreeDepart);
    dictLayout->addLayout(dictRight, 1);
    Tabs->addTab(dictPage, QStringLiteral(u"长文本库基础字典"));

    // Earlier values of the field.
    auto* hisPage = new QWidget(this);
    ListTitle = new QListWidget(hisPage);
    ListTitle->setObjectName(QStringLiteral("ListTitle"));
    ListTitle->setFixedWidth(260);
    MemoCntHis = new QPlainTextEdit(hisPage);
    MemoCntHis->setObjectName(QStringLiteral("MemoCntHis"));
    MemoCntHis->setReadOnly(true);
    auto* hisRight = new QVBoxLayout;
    hisRight->addWidget(MemoCntHis, 1);
    hisRight->addLayout(
        makeUseButtons(hisPage, QStringLiteral("cmdHis"), [this](int which) { useHistoryText(Use(which)); }));
    auto* hisLayout = new QHBoxLayout(hisPage);
    hisLayout->addWidget(ListTitle);
    hisLayout->addLayout(hisRight, 1);
    Tabs->addTab(hisPage, QStringLiteral(u"历史数据选择"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(lblTitle, 1, Qt::AlignCenter);
    bar->addWidget(cmdSelect);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Tabs, 1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSelect, &QPushButton::clicked, this, &QDialog::accept);
    // "确定" is visible only on the edit tab. The first switch to the history tab triggers its
    // one-time load.
    connect(Tabs, &QTabWidget::currentChanged, this, [this](int index) {
        cmdSelect->setVisible(index == 0);
        if (index == 2)
            loadHistory();
    });
    connect(TreeDepart, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { TreeDepartClick(item); });
    // Arrow-key moves in the tree also update the content pane, not only clicks.
    connect(TreeDepart, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { showNode(item); });
    // The hint appears only when the box is checked, not when it is unchecked.
    connect(chkAutoZJ, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked)
            m_prompt.information(
                QStringLiteral(u"勾选自动追加后，点击分类，分类对应的文本内容自动追加到编辑框尾部！"));
    });
    connect(ListTitle, &QListWidget::currentRowChanged, this,
            [this](int row) { MemoCntHis->setPlainText(m_historyValues.value(row)); });

    // Ctrl+Enter (or Ctrl+S) takes the text, as "确定" does; typing goes to the text at once,
    // its caret at the end.
    cmdSelect->setToolTip(QStringLiteral(u"确定（Ctrl+Enter）"));
    // Ctrl+Return and Ctrl+Enter cover the main and keypad Enter keys; QKeySequence::Save is the
    // platform's save shortcut.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
          QKeySequence(QKeySequence::Save)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // On the dictionary and history tabs these shortcuts do nothing.
            if (Tabs->currentIndex() == 0)
                accept();
        });
    }

    ReadyTree();
    Tabs->setCurrentIndex(0);
    // The caret goes to the end so that typing continues the existing text.
    Memo1->moveCursor(QTextCursor::End);
    Memo1->setFocus();
}

void TfrmLongTxtEdtSel::ReadyTree() {
    QTreeWidgetItem* located = nullptr;
    // The editor stays usable without the dictionary; a failure is shown once.
    RunGuarded(m_prompt, [&] {
        // If reading the store throws, located stays null and the tree may be empty; the code
        // below then falls back to the first node, or to none.
        located = FillLongTxtTree(TreeDepart, LongTxtStore(m_dm).ReadAll(), MemoList, LocateTypeCode);
    });
    if (located) {
        // Every ancestor is expanded so that the located node is visible in the tree.
        for (QTreeWidgetItem* up = located->parent(); up; up = up->parent())
            up->setExpanded(true);
        TreeDepart->setCurrentItem(located);
    } else if (TreeDepart->topLevelItemCount() > 0) {
        TreeDepart->setCurrentItem(TreeDepart->topLevelItem(0));
    }
    // With an empty tree the current item is null and showNode returns at once, so the label keeps
    // its default text.
    showNode(TreeDepart->currentItem());
    SetTreeFontSize(TreeDepart, 13);
}

void TfrmLongTxtEdtSel::showNode(QTreeWidgetItem* item) {
    if (!item)
        return;
    // A node code missing from MemoList gives an empty text.
    lblClass->setText(TreeItemPath(item) + QStringLiteral(u" 的内容"));
    MemoCnt->setPlainText(MemoList.value(TreeItemCode(item)));
}

void TfrmLongTxtEdtSel::TreeDepartClick(QTreeWidgetItem* item) {
    if (!item)
        return;
    // A click on a branch toggles it open or closed; only leaves, with no children, are
    // auto-appended below.
    if (item->childCount() > 0)
        item->setExpanded(!item->isExpanded());
    showNode(item);
    if (item->childCount() == 0 && chkAutoZJ->isChecked()) {
        Memo1->appendPlainText(MemoList.value(TreeItemCode(item)));
        // The mark only shows that the text was used; it is not stored.
        if (!item->text(0).startsWith(QString::fromUtf16(kUsedMark)))
            item->setText(0, QString::fromUtf16(kUsedMark) + item->text(0));
    }
}

void TfrmLongTxtEdtSel::loadHistory() {
    if (m_historyLoaded)
        return;
    // The flag is set before loading, so a failed load is reported once and not retried on later
    // visits to the tab.
    m_historyLoaded = true;
    RunGuarded(m_prompt, [&] {
        for (const auto& [title, value] :
             LongTxtStore(m_dm).History(ActEditLongTxtTypeCode, ActEditLongTxtField)) {
            ListTitle->addItem(title);
            // m_historyValues runs parallel to ListTitle: entry i holds the full value of row i,
            // which the currentRowChanged handler shows.
            m_historyValues.append(value);
        }
    });
    // Selecting the first row shows its value at once.
    if (ListTitle->count() > 0)
        ListTitle->setCurrentRow(0);
}

void TfrmLongTxtEdtSel::useDictionaryText(Use use) {
    // The text comes from what the content pane shows, which is the current node's text.
    useText(MemoCnt->toPlainText(), use);
}

void TfrmLongTxtEdtSel::useHistoryText(Use use) {
    const QString text = MemoCntHis->toPlainText();
    // On the history tab, blank or whitespace-only text is not appended or inserted; Copy still
    // passes it to the clipboard.
    if (use != Use::Copy && text.trimmed().isEmpty())
        return;
    useText(text, use);
}

void TfrmLongTxtEdtSel::useText(const QString& text, Use use) {
    if (use == Use::Copy) {
        // QApplication::clipboard() may return null; the clerk is then told the clipboard is
        // unavailable.
        if (QClipboard* clipboard = QApplication::clipboard())
            clipboard->setText(text);
        else
            m_prompt.information(QStringLiteral(u"系统不支持剪贴板服务"));
        return;
    }
    if (use == Use::Append) {
        // appendPlainText adds the text as a new paragraph after the existing text; the caret then
        // moves past it.
        Memo1->appendPlainText(text);
        Memo1->moveCursor(QTextCursor::End);
    } else {
        // Also left on the clipboard, as a paste would.
        if (QClipboard* clipboard = QApplication::clipboard())
            clipboard->setText(text);
        // The text goes in at Memo1's caret and replaces any selected text there.
        Memo1->insertPlainText(text);
    }
    // After Append or Paste the dialog returns to the edit tab, which also shows "确定" again; Copy
    // stays on the current tab.
    Tabs->setCurrentIndex(0);
    Memo1->setFocus();
}

QString TfrmLongTxtEdtSel::MemoResult() const {
    return Memo1->toPlainText();
}

std::optional<QString> EditLongTxtSel(TDM& dm, UserPrompt& prompt, const QString& LocateTypeCode,
                                      const QString& Text, const QString& Title,
                                      const QString& ActEditLongTxtTypeCode,
                                      const QString& ActEditLongTxtField, QWidget* parent) {
    TfrmLongTxtEdtSel dialog(dm, prompt, LocateTypeCode, Text, Title, ActEditLongTxtTypeCode,
                             ActEditLongTxtField, parent);
    // An accepted dialog returns its text even when that text is empty, so an empty string and
    // nullopt mean different things to the caller.
    if (prompt.execDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.MemoResult();
}

} // namespace tess::records::ui
