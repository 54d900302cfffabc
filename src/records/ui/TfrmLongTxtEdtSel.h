#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records::ui {

// The long-text editor of a record field: the text itself, the dictionary and the field's
// earlier values at hand. "确定" closes with Accepted; MemoResult() is then the edited text.
class TfrmLongTxtEdtSel : public QDialog {
    Q_OBJECT
public:
    // LocateTypeCode: dictionary node to show first (empty for none); ActEditLongTxtTypeCode and
    // ActEditLongTxtField: category and value column whose earlier values the history tab offers.
    TfrmLongTxtEdtSel(TDM& dm, UserPrompt& prompt, const QString& LocateTypeCode, const QString& Text,
                      const QString& Title, const QString& ActEditLongTxtTypeCode,
                      const QString& ActEditLongTxtField, QWidget* parent = nullptr);

    QString MemoResult() const;

    // The three ways of using a text: to the clipboard, after the edited text, at its caret.
    enum class Use { Copy, Append, PasteInsert };
    // Node text of the dictionary tab / selected earlier value of the history tab.
    void useDictionaryText(Use use);
    void useHistoryText(Use use);

private:
    void ReadyTree();
    void TreeDepartClick(QTreeWidgetItem* item);
    void showNode(QTreeWidgetItem* item);
    void loadHistory();
    void useText(const QString& text, Use use);

    TDM& m_dm;
    UserPrompt& m_prompt;
    QString LocateTypeCode;
    QString ActEditLongTxtTypeCode;
    QString ActEditLongTxtField;
    QHash<QString, QString> MemoList; // node code -> text
    QStringList m_historyValues;      // full values beside ListTitle
    bool m_historyLoaded = false;

    QLabel* lblTitle = nullptr;
    QPushButton* cmdSelect = nullptr;
    QPushButton* cmdBack = nullptr;
    QTabWidget* Tabs = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTreeWidget* TreeDepart = nullptr;
    QLabel* lblClass = nullptr;
    QCheckBox* chkAutoZJ = nullptr;
    QPlainTextEdit* MemoCnt = nullptr;
    QListWidget* ListTitle = nullptr;
    QPlainTextEdit* MemoCntHis = nullptr;
};

// Opens the long-text editor; the edited text, or nullopt when it was closed without "确定".
std::optional<QString> EditLongTxtSel(TDM& dm, UserPrompt& prompt, const QString& LocateTypeCode,
                                      const QString& Text, const QString& Title,
                                      const QString& ActEditLongTxtTypeCode,
                                      const QString& ActEditLongTxtField, QWidget* parent = nullptr);

} // namespace tess::records::ui
