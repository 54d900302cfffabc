#pragma once

#include "catalogue/RecordLink.h"
#include "common/Namespaces.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue::ui {

class LinkedRecordModel;

// Record picker of a record link: lists the newest records of the linked category, filtered by
// a search text, and hands over the chosen record's values for the paired local fields.
// Closes with Accepted once a record was chosen.
class TfrmOutLinkDataSel : public QDialog {
    Q_OBJECT
public:
    TfrmOutLinkDataSel(TDM& dm, UserPrompt& prompt, const QString& LinkSet, QWidget* parent = nullptr);

    // Reads the setting and builds the columns; false (after telling the user) when the
    // linked category cannot be read.
    bool ReadyData();
    // Runs the query again with the current search text.
    void RefDataOnly();
    // "local=value" lines of the chosen record; empty before a choice.
    const QStringList& OutLinkExchangeData() const { return m_exchange; }

    LinkedRecordModel* model() const { return m_model; }

private:
    void choose();
    void headerClicked(int column);

    TDM& m_dm;
    UserPrompt& m_prompt;
    QString LinkSet;
    LinkSetting m_setting;
    QStringList FieldList; // an empty entry ("全部"), then the storage column of each field
    QStringList m_exchange;
    int ActSortCol = -1;
    int ActSortType = 0;

    LinkedRecordModel* m_model = nullptr;
    QComboBox* cmbPropertyName = nullptr;
    QLineEdit* EditFindField = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdSelect = nullptr;
    QPushButton* cmdBack = nullptr;
    QTableView* GridData = nullptr;
};

// Opens the picker for a link setting; the "local=value" lines of the chosen record, or nullopt
// when nothing was chosen.
std::optional<QStringList> SelectLinkedRecord(TDM& dm, UserPrompt& prompt, const QString& LinkSet,
                                              QWidget* parent = nullptr);

} // namespace tess::catalogue::ui
