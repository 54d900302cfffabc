/*
 * Builds a modal picker over the given lines and reports the trimmed entry the user confirms. The
 * current row's text is copied into the hidden EditNewGroup field, and cmdSelectClick reads only
 * that field, so both "选中" and a double click confirm whatever row was last made current.
 * SelectGroup runs the dialog through the UserPrompt and turns GroupSelected into an optional.
 */
#include "import/ui/TfrmSelectGroup.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::importing::ui {

TfrmSelectGroup::TfrmSelectGroup(const QStringList& lines, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmSelectGroup"));
    setWindowTitle(QStringLiteral(u"选择"));
    resize(320, 420);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    QPushButton* back = MakeButton(this, QStringLiteral("cmdBack"), QStringLiteral("<"));
    back->setFixedWidth(32);
    bar->addWidget(back);
    bar->addWidget(MakeLabel(this, QStringLiteral(u"选择分组:")));
    bar->addStretch(1);
    QPushButton* select = MakeButton(this, QStringLiteral("cmdSelect"), QStringLiteral(u"选中"));
    bar->addWidget(select);
    layout->addLayout(bar);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelNewGroup"));
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(MakeLabel(panel, QStringLiteral(u"新的分组:")));
    EditNewGroup = new QLineEdit(panel);
    EditNewGroup->setObjectName(QStringLiteral("EditNewGroup"));
    panelLayout->addWidget(EditNewGroup, 1);
    panel->hide(); // the picker only chooses; nothing new is typed here
    layout->addWidget(panel);

    ListGroup = new QListWidget(this);
    ListGroup->setObjectName(QStringLiteral("ListGroup"));
    ListGroup->addItems(lines);
    layout->addWidget(ListGroup, 1);

    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(select, &QPushButton::clicked, this, &TfrmSelectGroup::cmdSelectClick);
    // The hidden line edit holds the current choice, so a row must have become current before "选中"
    // can confirm anything; clearing the selection sets it to an empty string.
    connect(ListGroup, &QListWidget::currentTextChanged, EditNewGroup, &QLineEdit::setText);
    // The double click sets the text itself before confirming, so it does not depend on
    // currentTextChanged having already fired for that item.
    connect(ListGroup, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        EditNewGroup->setText(item->text());
        cmdSelectClick();
    });
}

// An empty or all-blank entry leaves the dialog open and GroupSelected false; with an empty list
// nothing can ever be confirmed.
void TfrmSelectGroup::cmdSelectClick() {
    const QString text = EditNewGroup->text().trimmed();
    if (text.isEmpty())
        return;
    GroupSelected = true;
    SelectGroupRtn = text;
    accept();
}

std::optional<QString> SelectGroup(UserPrompt& prompt, const QStringList& lines, QWidget* parent) {
    TfrmSelectGroup dialog(lines, parent);
    // The value execDialog returns is not used; only GroupSelected tells a confirmation apart from
    // "<" or closing the window.
    prompt.execDialog(dialog);
    if (!dialog.GroupSelected)
        return std::nullopt;
    return dialog.SelectGroupRtn;
}

} // namespace tess::importing::ui
