/*
 * Builds one DetailLinesGrid tab per detail table of the form and keeps the form's detail lines in
 * step with those grids. buildDetailGrids snapshots the form's details into m_loadedDetails, which
 * is the baseline detailsDiffer compares against. A grid's linesChanged signal reaches
 * detailLinesChanged, which writes the lines into the form and recalculates the detail sums.
 * finishDetailEdits closes open cell edits, and takeFilledLines copies only the filled lines back.
 */
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "records/FormulaEngine.h"
#include "records/ui/DetailLinesGrid.h"
#include "records/ui/TfrmEditAContract.h"

#include <QTabWidget>

namespace tess::records::ui {

void TfrmEditAContract::buildDetailGrids() {
    // deleteLater defers each old grid's destruction until control returns to the event loop.
    for (DetailLinesGrid* grid : m_detailGrids)
        grid->deleteLater();
    m_detailGrids.clear();
    DetailTabs->clear();
    // This snapshot is the baseline that detailsDiffer measures later changes against.
    m_loadedDetails = m_form.details;
    for (const DetailTable& table : m_form.detailTables) {
        auto* grid = new DetailLinesGrid(table, m_form.details.value(table.id), m_form.isLocked(), m_prompt,
                                         DetailTabs);
        DetailTabs->addTab(grid, QStringLiteral(u"明细%1：%2").arg(table.number).arg(table.name));
        // The lambda captures the grid, so the handler knows which table's lines changed.
        connect(grid, &DetailLinesGrid::linesChanged, this, [this, grid] { detailLinesChanged(grid); });
        m_detailGrids << grid;
    }
    // With no detail tables, the tab widget is hidden.
    DetailTabs->setVisible(!m_detailGrids.isEmpty());
}

void TfrmEditAContract::detailLinesChanged(DetailLinesGrid* grid) {
    if (m_form.isLocked())
        return;
    m_form.setLines(grid->table().id, grid->lines());
    // m_engine may be null. Recalculation errors are reported through RunGuarded.
    if (m_engine)
        RunGuarded(m_prompt, [&] { m_engine->RecalculateDetailSums(); });
}

bool TfrmEditAContract::finishDetailEdits(bool quiet) {
    bool ok = true;
    for (DetailLinesGrid* grid : m_detailGrids)
        ok = grid->finishEdit(quiet) && ok;
    return ok;
}

void TfrmEditAContract::takeFilledLines() {
    for (DetailLinesGrid* grid : m_detailGrids) {
        const QList<DetailLine> filled = grid->filledLines();
        // setLines runs only for tables whose filled lines differ from the form.
        if (filled != m_form.details.value(grid->table().id))
            m_form.setLines(grid->table().id, filled);
    }
}

bool TfrmEditAContract::detailsDiffer() const {
    // The first table whose filled lines differ from the snapshot answers true.
    for (const DetailLinesGrid* grid : m_detailGrids)
        if (grid->filledLines() != m_loadedDetails.value(grid->table().id))
            return true;
    return false;
}

} // namespace tess::records::ui
