// The record list's columns: widths kept in a side file per category, the order the clerk
// dragged them into kept among the remembered choices.
#include "common/Choices.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "records/ui/ColumnWidthFile.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmContractMag.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

namespace tess::records::ui {

void TfrmContractMag::flushColumnWidths() {
    if (m_widthTimer->isActive()) {
        m_widthTimer->stop();
        ColumnResizeHandler();
    }
}

void TfrmContractMag::ReadyColDatas() {
    const ColumnWidthFile file(m_session.DBPath, m_actSelectClassData);
    const QStringList lines = file.ReadLines();
    if (lines.isEmpty())
        return;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (const auto width = ColumnWidthFile::WidthFor(lines, m_model->headerText(c)))
            GridData->setColumnWidth(c, *width);
}

void TfrmContractMag::ColumnResizeHandler() {
    if (m_actSelectClassData.isEmpty())
        return;
    QStringList headers;
    QList<int> widths;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        headers.append(m_model->headerText(c));
        // A hidden column keeps the width it had when shown.
        widths.append(GridData->isColumnHidden(c) ? GridData->horizontalHeader()->sectionSize(c)
                                                  : GridData->columnWidth(c));
    }
    // Remembering widths is a convenience; a file that cannot be written is not worth a message.
    ColumnWidthFile(m_session.DBPath, m_actSelectClassData).Write(headers, widths);
}

void TfrmContractMag::restoreColumnOrder() {
    QHeaderView* header = GridData->horizontalHeader();
    // Headers of the shown columns in model order; the hidden ID column stays first.
    QStringList headers;
    for (int c = RecordListModel::kIdCol + 1; c < m_model->columnCount(); ++c)
        headers.append(m_model->headerText(c));
    const QStringList saved = Choices::ColumnOrder(m_actSelectClassData).value();
    const QList<int> order = ArrangedColumns(headers, saved);
    // Every column is placed, so an order left by the category shown before never lingers.
    for (int visual = 0; visual < order.size(); ++visual) {
        const int logical = order[visual] + RecordListModel::kIdCol + 1;
        const int from = header->visualIndex(logical);
        if (from != visual + 1)
            header->moveSection(from, visual + 1);
    }
    if (header->visualIndex(RecordListModel::kIdCol) != 0)
        header->moveSection(header->visualIndex(RecordListModel::kIdCol), 0);
}

void TfrmContractMag::saveColumnOrder() {
    if (m_actSelectClassData.isEmpty())
        return;
    const QHeaderView* header = GridData->horizontalHeader();
    QStringList headers;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical != RecordListModel::kIdCol)
            headers.append(m_model->headerText(logical));
    }
    Choices::ColumnOrder(m_actSelectClassData).set(headers);
}

} // namespace tess::records::ui
