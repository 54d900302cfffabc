#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records::ui {

// The long-text dictionary: a tree of titled text blocks. In management mode nodes are added,
// deleted and edited; in pick mode "√" chooses a node for a field's "[LONGTXTLINK]" formula
// and closes with Accepted.
class TfrmLongTxtBase : public QDialog {
    Q_OBJECT
public:
    TfrmLongTxtBase(TDM& dm, UserPrompt& prompt, bool pickMode, QWidget* parent = nullptr);

    // Rebuilds the tree from the table and shows the first node.
    void ReadyTree();
    // The node chosen with "√"; empty before.
    const QString& LongTxtClassSel() const { return m_selected; }

    void cmdAddRootClick();
    void Image3Click();   // add a child
    void Image1Click();   // delete
    void cmdShareClick(); // edit the node's title and text

private:
    void TreeDepartClick(QTreeWidgetItem* item);
    void cmdEnsureClick();
    void showNode(QTreeWidgetItem* item);

    TDM& m_dm;
    UserPrompt& m_prompt;
    bool m_pickMode;
    QHash<QString, QString> MemoList; // node code -> text
    QString m_selected;

    QTreeWidget* TreeDepart = nullptr;
    QLabel* lblClass = nullptr;
    QPlainTextEdit* MemoCnt = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdEnsure = nullptr;
    QToolButton* cmdShare = nullptr;
    QToolButton* Image1 = nullptr;
    QToolButton* cmdAddRoot = nullptr;
    QToolButton* Image3 = nullptr;
};

// The dictionary window for maintaining the tree (settings menu).
void OpenLongTxtBase(TDM& dm, UserPrompt& prompt, QWidget* parent = nullptr);
// The dictionary window in pick mode; the chosen node's code, or nullopt.
std::optional<QString> PickLongTxtClass(TDM& dm, UserPrompt& prompt, QWidget* parent = nullptr);

} // namespace tess::records::ui
