#pragma once

#include "common/Namespaces.h"

#include <QDialog>

class QLineEdit;

namespace tess::common {
class UserPrompt;
struct Session;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::app::ui {

// "密码重置": sets, changes or removes the login password.
class TfrmPassReset : public QDialog {
    Q_OBJECT
public:
    TfrmPassReset(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent = nullptr);

    // Checks and saves; closes the window only when the password was saved.
    void TextSaveClick();

private:
    TDM& m_dm;
    Session& m_session;
    UserPrompt& m_prompt;
    QLineEdit* m_editOld;
    QLineEdit* m_editNew;
    QLineEdit* m_editNewEnsure;
};

} // namespace tess::app::ui
