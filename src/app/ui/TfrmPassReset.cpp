/*
 * Builds the password reset dialog with three masked fields for the old, new and repeated new
 * password. The save button passes all three to CheckPass, which checks them and stores the
 * result. The outcome is shown as a message, and the dialog then closes or clears fields according
 * to that result.
 */
#include "app/ui/TfrmPassReset.h"

#include "app/LoginPassword.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::app::ui {

namespace {
// Every field gets the password echo mode and the same length limit as the login prompt.
QLineEdit* passwordEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kMaxPasswordLength);
    return edit;
}
} // namespace

TfrmPassReset::TfrmPassReset(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_session(session), m_prompt(prompt) {
    setObjectName(QStringLiteral("TfrmPassReset"));
    setWindowTitle(QStringLiteral(u"密码重置"));
    m_editOld = passwordEdit(this, "EditOld");
    m_editOld->setPlaceholderText(QStringLiteral(u"如果您没有设定过密码，则初始密码为空"));
    m_editNew = passwordEdit(this, "EditNew");
    m_editNewEnsure = passwordEdit(this, "EditNewEnsure");

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral(u"原密码"), m_editOld);
    form->addRow(QStringLiteral(u"新密码"), m_editNew);
    form->addRow(QStringLiteral(u"确认新密码"), m_editNewEnsure);

    QPushButton* save = MakeButton(this, "TextSave", QStringLiteral(u"保存"));
    QPushButton* close = MakeButton(this, "TextCLose", QStringLiteral(u"关闭"));
    connect(save, &QPushButton::clicked, this, &TfrmPassReset::TextSaveClick);
    // Closing rejects directly, so nothing is checked or stored.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeButtonRow({save, close}));
    setMinimumWidth(380);
}

// CheckPass decides the outcome and does any saving; this method only reports it and reacts.
void TfrmPassReset::TextSaveClick() {
    const PassChangeResult result =
        CheckPass(m_dm, m_session, m_editOld->text(), m_editNew->text(), m_editNewEnsure->text());
    // The message is shown for every result, including success, before the switch acts on it.
    m_prompt.information(PassChangeMessage(result));
    switch (result) {
    case PassChangeResult::Saved:
        accept();
        break;
    // On a mismatch, both new fields are emptied and the old password is kept.
    case PassChangeResult::Mismatch:
        m_editNew->clear();
        m_editNewEnsure->clear();
        break;
    case PassChangeResult::WrongOld:
        m_editOld->clear();
        m_editOld->setFocus();
        break;
    // Read and save failures keep all three fields as typed, so the user can try again.
    case PassChangeResult::ReadFailed:
    case PassChangeResult::SaveFailed:
        break;
    }
}

} // namespace tess::app::ui
