#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue::ui {

// Settings of a record link: the linked category, its key field and the pairs of local and
// linked field names. Closes with Accepted once "确认" has built a setting.
class TfrmOutLinkSet : public QDialog {
    Q_OBJECT
public:
    // OrderTypeCode: category of the edited field; CurPryList: its field names; CurDealNewPty:
    // name of a field being created (empty when an existing field is edited).
    TfrmOutLinkSet(TDM& dm, UserPrompt& prompt, const QString& OrderTypeCode, const QStringList& CurPryList,
                   const QString& CurDealNewPty, QWidget* parent = nullptr);

    // Fills the window from a setting text; any other text leaves it empty.
    void ReadyLinkSet(const QString& LinkSet);
    // The setting built from the controls.
    QString GetRtnLinkSet() const;
    // The setting confirmed with "确认"; empty before.
    const QString& CurOutLinkSet() const { return m_result; }

private:
    void cmdSelClassClick();
    // Shows the linked category and offers its field names; false when it cannot be read.
    void loadLinkedCategory(const QString& code);
    void cmdAddClick();
    void cmdDelClick();
    void cmdOKClick();
    void appendPair(const QString& local, const QString& linked);

    TDM& m_dm;
    UserPrompt& m_prompt;
    QString OrderTypeCode;
    QString OutLinkTypeCode;
    QString m_result;

    QLineEdit* EditParPath = nullptr;
    QPushButton* cmdSelClass = nullptr;
    QComboBox* cmbBaseTblField = nullptr;
    QComboBox* cmbBase = nullptr;
    QComboBox* cmlLocal = nullptr;
    QPushButton* cmdAdd = nullptr;
    QTableWidget* Grid = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdBack = nullptr;
};

// Opens the settings window on a field's formula; the new setting, or nullopt when none was confirmed.
std::optional<QString> EditLinkSet(TDM& dm, UserPrompt& prompt, const QString& OrderTypeCode,
                                   const QString& LinkSet, const QStringList& CurPryList,
                                   const QString& CurDealNewPty, QWidget* parent = nullptr);

} // namespace tess::catalogue::ui
