#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue::ui {

// What the category picker returns: the chosen code and name, both empty when nothing was chosen.
struct SelectedClass {
    QString CurSelTypeCode;
    QString CurSelTypeName;
};

// Category picker: any category, folder or leaf, can be chosen.
class TfrmSelectClass : public QDialog {
    Q_OBJECT
public:
    // tableName: "TContractClass" (or the dictionary table "TLongTxtModN").
    TfrmSelectClass(TDM& dm, const QString& tableName, const QString& title, QWidget* parent = nullptr);

    const SelectedClass& selected() const { return m_selected; }
    // Builds the tree and selects the first top-level item.
    void ReadyTree();

private:
    void choose();
    void TreeClick(QTreeWidgetItem* item);

    TDM& m_dm;
    QString SouTableName;
    SelectedClass m_selected;
    QLabel* lblTitle = nullptr;
    QTreeWidget* Tree = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdBack = nullptr;
};

// Opens the picker modally through the prompt and returns the choice.
SelectedClass SelectClass(TDM& dm, UserPrompt& prompt, const QString& tableName, const QString& title,
                          QWidget* parent = nullptr);

} // namespace tess::catalogue::ui
