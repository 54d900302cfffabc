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

// Result of the text input window: InputStu is set when the user confirmed, InputStr holds the
// confirmed text (possibly empty) and is empty when the user left with "<".
struct InputValueResult {
    bool InputStu = false;
    QString InputStr;
};

// Small modal window asking for one text of at most 200 characters.
class TfrmInputValue : public QDialog {
    Q_OBJECT
public:
    TfrmInputValue(const QString& prompt, const QString& defaultText, QWidget* parent = nullptr);

    const InputValueResult& result() const { return m_result; }

private:
    void cmdSelectClick();
    void txtRtnB3Click();

    InputValueResult m_result;
    QLabel* lblTitle = nullptr;
    QPlainTextEdit* EditInput = nullptr;
    QPushButton* cmdSelect = nullptr;
    QPushButton* txtRtnB3 = nullptr;
};

// Shows the input window through the prompt and returns what the user did.
InputValueResult InputValue(UserPrompt& prompt, const QString& Prompt, const QString& Default,
                            QWidget* parent = nullptr);

} // namespace tess::common::ui
