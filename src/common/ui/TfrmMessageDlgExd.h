#pragma once

#include "common/Namespaces.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::common::ui {

// Yes/no confirmation window with a warning header; closing it counts as "no".
class TfrmMessageDlgExd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMessageDlgExd(const QString& msg, QWidget* parent = nullptr);

    // True only when the user answered "Yes(确认)".
    bool MsgDlgSelected() const { return m_selected; }

private:
    bool m_selected = false;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* cmdYes = nullptr;
    QPushButton* cmdNo = nullptr;
};

// Shows the confirmation window through the prompt; true when the user confirmed.
bool MessageDlgExd(UserPrompt& prompt, const QString& Msg, QWidget* parent = nullptr);

} // namespace tess::common::ui
