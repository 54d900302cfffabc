#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue::ui {

// Base-document picker: a copy of the template tree on the left, the chosen leaf's base documents
// on the right. The result is the chosen document's file name in ModelFiles/ ("<ID>.docx").
class TfrmSelectMod : public QDialog {
    Q_OBJECT
public:
    // templateTree is copied; souSelectID is the document being filled, which cannot be chosen.
    TfrmSelectMod(TDM& dm, UserPrompt& prompt, const QTreeWidget* templateTree, qint64 souSelectID,
                  QWidget* parent = nullptr);

    // "<ID>.<docx|xlsx>" of the chosen document; empty when none was chosen.
    const QString& SelModForLoad() const { return m_selected; }

private:
    void TreeClick(QTreeWidgetItem* item);
    void choose();

    TDM& m_dm;
    UserPrompt& m_prompt;
    qint64 souSelectID;
    QString ActSelectClassDesign;
    QString m_selected;

    QTreeWidget* Tree = nullptr;
    QLabel* lblHeader = nullptr;
    QTableWidget* GridMod = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdBack = nullptr;
};

// Opens the picker through the prompt; the chosen file name or an empty text.
QString SelectBaseDocument(TDM& dm, UserPrompt& prompt, const QTreeWidget* templateTree, qint64 souSelectID,
                           QWidget* parent = nullptr);

} // namespace tess::catalogue::ui
