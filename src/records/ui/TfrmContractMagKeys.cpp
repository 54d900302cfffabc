// The record list's keyboard, its status text and the first-start guide.
#include "common/Namespaces.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmContractMag.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>

namespace tess::records::ui {

void TfrmContractMag::installShortcuts() {
    auto onList = [this](const QKeySequence& keys, auto slot) {
        auto* shortcut = new QShortcut(keys, GridData, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    auto inWindow = [this](const QKeySequence& keys, auto slot) {
        auto* shortcut = new QShortcut(keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    // On the grid: Enter opens the highlighted record, Space ticks it, Delete deletes.
    onList(QKeySequence(Qt::Key_Return), &TfrmContractMag::cmdEditClick);
    onList(QKeySequence(Qt::Key_Enter), &TfrmContractMag::cmdEditClick);
    onList(QKeySequence(Qt::Key_Delete), &TfrmContractMag::cmdDelClick);
    onList(QKeySequence(Qt::Key_Space), [this] {
        if (const int row = selectedRow(); row >= 0)
            m_model->toggleChecked(row);
    });
    // Anywhere in the list: add, filter, reload.
    inWindow(QKeySequence(Qt::Key_Insert), &TfrmContractMag::cmdAddClick);
    inWindow(QKeySequence(Qt::CTRL | Qt::Key_N), &TfrmContractMag::cmdAddClick);
    inWindow(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        cmbValue->setFocus();
        cmbValue->selectAll();
    });
    inWindow(QKeySequence(Qt::Key_F5), [this] { RefDataOnlyFD(); });
    // The filter runs on Enter in its text.
    connect(cmbValue, &QLineEdit::returnPressed, this, &TfrmContractMag::cmdFilterClick);
}

void TfrmContractMag::updateStatus() {
    if (m_actSelectClassData.isEmpty()) {
        emit statusChanged(QString());
        return;
    }
    emit statusChanged(QStringLiteral(u"%1：共 %2 条，选中 %3 条")
                           .arg(m_actClassTitle)
                           .arg(m_model->totalCount())
                           .arg(m_model->checkedCount()));
}

void TfrmContractMag::showGuide(bool show) {
    PanelGuide->setVisible(show);
    PanelList->setVisible(!show);
}

} // namespace tess::records::ui
