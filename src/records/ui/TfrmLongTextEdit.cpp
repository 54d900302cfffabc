/*
 * A dialog that shows a long text in a plain multi-line editor with OK and Cancel buttons. The
 * caller runs it and, after acceptance, reads the edited text through MemoResult.
 */
#include "records/ui/TfrmLongTextEdit.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLongTextEdit::TfrmLongTextEdit(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmLongTextEdit"));
    setWindowTitle(caption);
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("MemoEdit"));
    m_edit->setPlainText(text);
    layout->addWidget(m_edit, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral(u"确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    QPushButton* cancel = buttons->addButton(QStringLiteral(u"取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);
    // OK accepts and Cancel rejects. Neither button changes the editor's text.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Reads the editor whatever the dialog's result, so the caller must check for Accepted first.
QString TfrmLongTextEdit::MemoResult() const {
    return m_edit->toPlainText();
}
