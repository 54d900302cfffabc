#pragma once

#include "common/Namespaces.h"
#include "storage/DetailTables.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::catalogue::ui {

// Column editor of a detail table: name, type, format and line formula. "保存" checks the column
// against the table's other columns and closes with Accepted; the caller stores column().
class TfrmDetailColumnEdit : public QDialog {
    Q_OBJECT
public:
    // column.id -1 for a new column.
    TfrmDetailColumnEdit(UserPrompt& prompt, const DetailTable& table, const DetailColumn& column,
                         QWidget* parent = nullptr);

    // The column as saved.
    const DetailColumn& column() const { return m_column; }

private:
    void typeChanged(int index);
    void insertColumnName();
    void save();

    UserPrompt& m_prompt;
    DetailTable m_table;
    DetailColumn m_column;

    QLineEdit* EditColName = nullptr;
    QComboBox* cmbColType = nullptr;
    QComboBox* EditColFormat = nullptr;
    QLineEdit* EditColFormula = nullptr;
    QComboBox* cmbOtherCols = nullptr;
    QPushButton* cmdInsertCol = nullptr;
};

} // namespace tess::catalogue::ui
