#include "app/ui/TfrmPassInput.h"

#include "app/LoginPassword.h"
#include "common/UserPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPassInput::TfrmPassInput(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmPassInput"));
    setWindowTitle(QStringLiteral(u"登录密码校验"));
    m_lblHint = new QLabel(QStringLiteral(u"登录密码"), this);
    m_lblHint->setObjectName(QStringLiteral("lblHint"));
    m_editPass = new QLineEdit(this);
    m_editPass->setObjectName(QStringLiteral("EditPass"));
    m_editPass->setEchoMode(QLineEdit::Password);
    m_editPass->setMaxLength(kMaxPasswordLength);
    m_editPass->setPlaceholderText(QStringLiteral(u"这里输入登录密码并确认"));
    auto* save = new QPushButton(QStringLiteral(u"保存"), this);
    save->setObjectName(QStringLiteral("TextSave"));
    save->setDefault(true);
    auto* close = new QPushButton(QStringLiteral(u"关闭"), this);
    close->setObjectName(QStringLiteral("TextCLose"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblHint);
    layout->addWidget(m_editPass);
    layout->addLayout(buttons);
    setMinimumWidth(340);
}

QString TfrmPassInput::typed() const {
    return m_editPass->text();
}

QString PassInput(UserPrompt& prompt, const QString& caption, const QString& label, QWidget* parent) {
    TfrmPassInput dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.findChild<QLabel*>(QStringLiteral("lblHint"))->setText(label);
    prompt.execDialog(dialog);
    return dialog.typed();
}
