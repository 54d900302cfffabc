/*
 * Builds the yes/no warning window and MessageDlgExd, which shows it through a UserPrompt. Only
 * the Yes button sets m_selected before accepting; No, Escape and the window's close button all
 * reject and leave it false, so the answer is read from MsgDlgSelected rather than from the
 * dialog's result code.
 */
#include "common/ui/TfrmMessageDlgExd.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::common::ui {

TfrmMessageDlgExd::TfrmMessageDlgExd(const QString& msg, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmMessageDlgExd"));
    setWindowTitle(QStringLiteral(u"警告提示选择"));
    resize(420, 240);

    Label3 = new QLabel(QStringLiteral(u"警告"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    QFont headerFont = Label3->font();
    headerFont.setBold(true);
    // The header is bold and two points above the label's own size.
    headerFont.setPointSize(headerFont.pointSize() + 2);
    Label3->setFont(headerFont);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setPlainText(msg);
    Memo1->setReadOnly(true);
    Memo1->setEnabled(false);
    // Disabled only so that it takes no focus; the message must stay easy to read.
    QPalette palette = Memo1->palette();
    // Copying the active text and base colours into the disabled group keeps the message from
    // being drawn greyed out.
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Base));
    Memo1->setPalette(palette);
    cmdYes = new QPushButton(QStringLiteral(u"Yes(确认)"), this);
    cmdYes->setObjectName(QStringLiteral("cmdYes"));
    cmdNo = new QPushButton(QStringLiteral(u"No(取消)"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));

    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    connect(cmdYes, &QPushButton::clicked, this, [this] {
        m_selected = true;
        accept();
    });
    connect(cmdNo, &QPushButton::clicked, this, &QDialog::reject);
}

bool MessageDlgExd(UserPrompt& prompt, const QString& Msg, QWidget* parent) {
    TfrmMessageDlgExd dialog(Msg, parent);
    // The result code is ignored; MsgDlgSelected alone decides.
    prompt.execDialog(dialog);
    return dialog.MsgDlgSelected();
}

} // namespace tess::common::ui
