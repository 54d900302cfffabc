#pragma once

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue::ui {

// Metadata editor of a base document: title, type, preselection and copies. SelID -1 makes a
// new document. Closes with Accepted once the document is stored; no file is created here.
class TfrmEditADoc : public QDialog {
    Q_OBJECT
public:
    TfrmEditADoc(TDM& dm, UserPrompt& prompt, qint64 SelID, const QString& ActParTypeCode,
                 QWidget* parent = nullptr);

    // Shows the stored values of an existing document.
    void ReadyData();
    // The document as last saved.
    const BaseDocument& document() const { return m_doc; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveData();
    void changeCopies(int delta);

    TDM& m_dm;
    UserPrompt& m_prompt;
    qint64 SelID;
    QString ActParTypeCode;
    BaseDocument m_doc;

    QLineEdit* EditDocTitle = nullptr;
    QComboBox* cmbDocType = nullptr;
    QComboBox* cmbDefaultSelect = nullptr;
    QLineEdit* EditPrintCopys = nullptr;
    QPushButton* cmdPlus = nullptr;
    QPushButton* cmdMinus = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdBack = nullptr;
};

} // namespace tess::catalogue::ui
