#pragma once

#include <QDialog>

class QLineEdit;
class TDM;
class UserPrompt;
struct Session;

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
