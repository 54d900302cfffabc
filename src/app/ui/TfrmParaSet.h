#pragma once

#include "common/Namespaces.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tess::common {
class UserPrompt;
struct Session;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::app::ui {

// The settings window: the display name, the money unit of capital amounts and the address of
// the "官方网站" menu entry. Saving writes the parameter row and the session values at once.
class TfrmParaSet : public QDialog {
    Q_OBJECT
public:
    TfrmParaSet(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent = nullptr);

    // Stores the three values; false (with a message shown) when the address is not a web
    // address or the database refuses the write, and then nothing has changed.
    bool SaveData();
    void TextSaveClick();
    void TextCLoseClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    Session& m_session;
    UserPrompt& m_prompt;
    QLineEdit* EditSoftName = nullptr;
    QComboBox* cmbMoneyUnit = nullptr;
    QLineEdit* EditHomePage = nullptr;
};

} // namespace tess::app::ui
