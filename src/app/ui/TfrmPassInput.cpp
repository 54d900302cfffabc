/*
 * Builds the login password dialog: a masked edit, a Caps Lock hint and the "登录"/"退出" buttons
 * wired to accept and reject. An event filter on the edit guesses the Caps Lock state from each
 * typed letter. PassInput runs the dialog through UserPrompt and turns its result into an optional
 * string.
 */
#include "app/ui/TfrmPassInput.h"

#include "app/LoginPassword.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::app::ui {

TfrmPassInput::TfrmPassInput(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmPassInput"));
    setWindowTitle(QStringLiteral(u"登录密码校验"));
    m_lblHint = new QLabel(QStringLiteral(u"登录密码"), this);
    m_lblHint->setObjectName(QStringLiteral("lblHint"));
    m_editPass = new QLineEdit(this);
    m_editPass->setObjectName(QStringLiteral("EditPass"));
    m_editPass->setEchoMode(QLineEdit::Password);
    // The same kMaxPasswordLength limits the reset dialog's fields.
    m_editPass->setMaxLength(kMaxPasswordLength);
    m_editPass->setPlaceholderText(QStringLiteral(u"这里输入登录密码并确认"));
    // With the dialog filtering the edit's events, eventFilter sees each key press before the edit
    // handles it.
    m_editPass->installEventFilter(this);
    m_lblCapsLock = new QLabel(QStringLiteral(u"大写锁定已打开"), this);
    m_lblCapsLock->setObjectName(QStringLiteral("lblCapsLock"));
    m_lblCapsLock->setStyleSheet(QStringLiteral("color: #C00000;"));
    // The hint stays hidden until a typed letter first shows a case that disagrees with Shift.
    m_lblCapsLock->setVisible(false);
    auto* save = new QPushButton(QStringLiteral(u"登录"), this);
    save->setObjectName(QStringLiteral("TextSave"));
    save->setDefault(true);
    auto* close = new QPushButton(QStringLiteral(u"退出"), this);
    close->setObjectName(QStringLiteral("TextCLose"));
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblHint);
    layout->addWidget(m_editPass);
    layout->addWidget(m_lblCapsLock);
    layout->addLayout(MakeButtonRow({save, close}));
    setMinimumWidth(340);
}

QString TfrmPassInput::typed() const {
    return m_editPass->text();
}

bool TfrmPassInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editPass && event->type() == QEvent::KeyPress) {
        // Caps Lock cannot be asked portably; a letter whose case disagrees with Shift shows it.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only a single character with distinct upper and lower forms counts. Digits, punctuation
        // and letters without case, such as Chinese characters, leave the hint as it was. For
        // example, "A" without Shift gives true != false and shows the hint, "a" with Shift gives
        // false != true and also shows it, and "A" with Shift hides it.
        if (text.size() == 1 && text.at(0).isLetter() && text.at(0).toUpper() != text.at(0).toLower()) {
            const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
            m_lblCapsLock->setVisible(text.at(0).isUpper() != shift);
        }
    }
    // The event is never consumed here, so the edit still receives every key.
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> PassInput(UserPrompt& prompt, const QString& caption, const QString& label,
                                 QWidget* parent) {
    TfrmPassInput dialog(parent);
    dialog.setWindowTitle(caption);
    // The label is looked up by the object name "lblHint" given in the constructor, so renaming it
    // there breaks this lookup.
    dialog.findChild<QLabel*>(QStringLiteral("lblHint"))->setText(label);
    if (prompt.execDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.typed();
}

} // namespace tess::app::ui
