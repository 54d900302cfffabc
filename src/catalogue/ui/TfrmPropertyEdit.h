#pragma once

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue::ui {

// Field editor: creates a field (SelID below 1) or edits one, checks the name and gives the field
// its value column on saving. Closes with Accepted once the field is stored.
class TfrmPropertyEdit : public QDialog {
    Q_OBJECT
public:
    // CurPryList: names of the category's fields, offered by the field picker.
    TfrmPropertyEdit(TDM& dm, UserPrompt& prompt, qint64 SelID, const QString& ActParTypeCode,
                     const QStringList& CurPryList, QWidget* parent = nullptr);

    // Loads the stored field (or prepares a new one at the end of the list).
    void ReadyData();
    // The field as last saved.
    const FieldDefinition& field() const { return m_field; }

    // Picks a long-text dictionary category for "[LONGTXTLINK]"; without one the bare tag is inserted.
    void setLongTextClassPicker(std::function<std::optional<QString>()> picker) {
        m_pickLongTextClass = std::move(picker);
    }

private:
    void cmbPropertyTypeChange(int index);
    void SaveData();
    void cmdFormulaClick();
    void cmdParamClick();
    void cmdOutLinkClick();

    TDM& m_dm;
    UserPrompt& m_prompt;
    qint64 SelID;
    QString ActParTypeCode;
    QStringList CurPryList;
    bool IsAutoLoad = false;
    FieldDefinition m_field; // SortIdx and ActFieldName (DataFieldA) live here
    std::function<std::optional<QString>()> m_pickLongTextClass;

    QLineEdit* EditPropertyName = nullptr;
    QComboBox* cmbPropertyType = nullptr;
    QComboBox* EditFormatStr = nullptr;
    QComboBox* cmbNoNull = nullptr;
    QLineEdit* EditDefaultValue = nullptr;
    QLineEdit* EditDefaultSelect = nullptr;
    QComboBox* cmbHisSelect = nullptr;
    QPlainTextEdit* EditCalcStr = nullptr;
    QLineEdit* EditFieldDesp = nullptr;
    QComboBox* cmbIsSortField = nullptr;
    QComboBox* cmbInsertToYM = nullptr;
    QComboBox* cmbCheckKind = nullptr; // "校验": the check of a text field's values
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdFormula = nullptr;
    QPushButton* cmdParam = nullptr;
    QPushButton* cmdOutLink = nullptr;
};

} // namespace tess::catalogue::ui
