/*
 * A dialog for editing one long-text dictionary node's title and text. The constructor fills the
 * title field and text area from the caller's values and shows the node's path in the heading.
 * cmdSaveClick writes both values through LongTxtStore::Update. Only after that write succeeds
 * does it keep them for EditedLongTxtTitle and EditedLongTxtCNT and close with Accepted, so
 * callers read those getters only after Accepted.
 */
#include "records/ui/TfrmLongTxtEdit.h"

#include "common/AppError.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "records/LongTxtStore.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::records::ui {

TfrmLongTxtEdit::TfrmLongTxtEdit(TDM& dm, UserPrompt& prompt, const QString& typeCode, const QString& title,
                                 const QString& content, const QString& path, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_prompt(prompt), TypeCode(typeCode) {
    setObjectName(QStringLiteral("TfrmLongTxtEdit"));
    setWindowTitle(QStringLiteral(u"修改长文本模板"));
    resize(640, 480);
    cmdBack = MakeButton(this, "cmdBack", QStringLiteral("<"));
    cmdBack->setFixedWidth(40);
    lblTitle = MakeLabel(this, QStringLiteral(u"修改【") + path + QStringLiteral(u"】"));
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    cmdSave = MakeButton(this, "cmdSave", QStringLiteral(u"保存"));
    EditDocTitle = new QLineEdit(title, this);
    EditDocTitle->setObjectName(QStringLiteral("EditDocTitle"));
    // QLineEdit cuts a longer text to its limit, so a stored title over 150 characters is shown
    // shortened and saved that way.
    EditDocTitle->setMaxLength(150);
    EditContent = new QPlainTextEdit(this);
    EditContent->setObjectName(QStringLiteral("EditContent"));
    EditContent->setPlainText(content);
    // The window opens at the beginning of a long text.
    EditContent->moveCursor(QTextCursor::Start);

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(lblTitle, 1, Qt::AlignCenter);
    bar->addWidget(cmdSave);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral(u"标题"), EditDocTitle);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(form);
    layout->addWidget(EditContent, 1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSave, &QPushButton::clicked, this, &TfrmLongTxtEdit::cmdSaveClick);
}

void TfrmLongTxtEdit::cmdSaveClick() {
    const QString title = EditDocTitle->text();
    const QString content = EditContent->toPlainText();
    // A failed write keeps the window open with what was typed.
    if (!RunGuarded(
            m_prompt, [&] { LongTxtStore(m_dm).Update(TypeCode, title, content); }, StorageErrorText()))
        return;
    // These are set only after a successful write; before that both getters return empty strings.
    m_title = title;
    m_content = content;
    accept();
}

} // namespace tess::records::ui
