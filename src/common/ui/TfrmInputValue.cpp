/*
 * Builds the single-text input window and InputValue, which shows it through a UserPrompt and
 * reads back the result the button handlers stored. Confirm sets InputStu before accepting; the
 * back button and closing the window both leave it false.
 */
#include "common/ui/TfrmInputValue.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::common::ui {

namespace {
constexpr int kMaxInputLength = 200;
}

TfrmInputValue::TfrmInputValue(const QString& prompt, const QString& defaultText, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmInputValue"));
    setWindowTitle(prompt);
    resize(420, 220);

    txtRtnB3 = new QPushButton(QStringLiteral("<"), this);
    txtRtnB3->setObjectName(QStringLiteral("txtRtnB3"));
    txtRtnB3->setFixedWidth(40);
    lblTitle = new QLabel(prompt, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    cmdSelect = new QPushButton(QStringLiteral(u"确认"), this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    EditInput = new QPlainTextEdit(this);
    EditInput->setObjectName(QStringLiteral("EditInput"));
    // The default text is cut to the same limit the editor keeps.
    EditInput->setPlainText(defaultText.left(kMaxInputLength));

    auto* bar = new QHBoxLayout;
    bar->addWidget(txtRtnB3);
    bar->addWidget(lblTitle, 1, Qt::AlignCenter);
    bar->addWidget(cmdSelect);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(EditInput, 1);

    // A multi-line box has no length limit of its own; cut what goes beyond it.
    connect(EditInput, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = EditInput->toPlainText();
        // Resetting the text fires textChanged again, but then within the limit. A 250-character
        // paste keeps the whole text's first 200 characters.
        if (text.length() > kMaxInputLength) {
            EditInput->setPlainText(text.left(kMaxInputLength));
            // setPlainText puts the cursor at the start; typing continues at the end.
            EditInput->moveCursor(QTextCursor::End);
        }
    });
    connect(cmdSelect, &QPushButton::clicked, this, &TfrmInputValue::cmdSelectClick);
    connect(txtRtnB3, &QPushButton::clicked, this, &TfrmInputValue::txtRtnB3Click);
}

void TfrmInputValue::cmdSelectClick() {
    m_result.InputStr = EditInput->toPlainText();
    m_result.InputStu = true;
    accept();
}

void TfrmInputValue::txtRtnB3Click() {
    m_result.InputStr.clear();
    reject();
}

InputValueResult InputValue(UserPrompt& prompt, const QString& Prompt, const QString& Default,
                            QWidget* parent) {
    TfrmInputValue dialog(Prompt, Default, parent);
    // The result code is ignored; the stored result alone tells what the user did.
    prompt.execDialog(dialog);
    return dialog.result();
}

} // namespace tess::common::ui
