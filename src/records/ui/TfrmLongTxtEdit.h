#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records::ui {

// Entry editor of the long-text dictionary: one node's title and text. "保存" writes both and
// closes with Accepted; "<" closes without saving.
class TfrmLongTxtEdit : public QDialog {
    Q_OBJECT
public:
    TfrmLongTxtEdit(TDM& dm, UserPrompt& prompt, const QString& TypeCode, const QString& Title,
                    const QString& Content, const QString& Path, QWidget* parent = nullptr);

    // The saved values (after Accepted).
    const QString& EditedLongTxtTitle() const { return m_title; }
    const QString& EditedLongTxtCNT() const { return m_content; }

private:
    void cmdSaveClick();

    TDM& m_dm;
    UserPrompt& m_prompt;
    QString TypeCode;
    QString m_title;
    QString m_content;
    QLabel* lblTitle = nullptr;
    QLineEdit* EditDocTitle = nullptr;
    QPlainTextEdit* EditContent = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdBack = nullptr;
};

} // namespace tess::records::ui
