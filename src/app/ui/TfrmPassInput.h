#pragma once

#include "common/Namespaces.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::app::ui {

// The password prompt of the start-up login: "登录" confirms what was typed, "退出" ends the
// program. A letter typed in the opposite case of the Shift key shows that Caps Lock is on.
class TfrmPassInput : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassInput(QWidget* parent = nullptr);
    QString typed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_lblHint;
    QLabel* m_lblCapsLock;
    QLineEdit* m_editPass;
};

// Shows the prompt modally with the given caption and label text; what was typed after "登录",
// nothing after "退出" or closing the window.
std::optional<QString> PassInput(UserPrompt& prompt, const QString& caption, const QString& label,
                                 QWidget* parent = nullptr);

} // namespace tess::app::ui
