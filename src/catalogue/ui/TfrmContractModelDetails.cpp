// The tab "明细表" of the template window: the detail tables of the category and their columns.
#include "catalogue/ui/TfrmContractModel.h"

#include "catalogue/DetailDefinitions.h"
#include "catalogue/ui/TfrmDetailColumnEdit.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

namespace {
enum TableColumn { TabID, TabNumber, TabName };
enum ColumnColumn { DetColID, DetColSortIdx, DetColName, DetColType, DetColFormat, DetColCalc };

QTableWidgetItem* textCell(const QString& text) {
    return new QTableWidgetItem(text);
}

// Enter and Return run edit, Delete runs remove, while the grid has the focus. A key filter of
// the grid's own, so the keys stay the grid's and claim nothing in the rest of the window.
class GridKeys : public QObject {
public:
    GridKeys(QTableWidget* grid, std::function<void()> edit, std::function<void()> remove)
        : QObject(grid), m_edit(std::move(edit)), m_remove(std::move(remove)) {
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_edit();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            m_remove();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_edit;
    std::function<void()> m_remove;
};

QString noTableMessage() {
    return QStringLiteral(u"请先增加一个明细表！");
}
} // namespace

// Builds the page with the table-list grid on the left and the column grid on the right, in a
// splitter, with a row of buttons under each grid. It also wires the Enter/Delete keys,
// double-clicks and row changes to the same commands the buttons run. Both grids are made with the
// page as parent and then moved into their half.
QWidget* TfrmContractModel::buildDetailTab() {
    auto* page = new QWidget;
    GridDetailTables =
        MakeGrid(page, QStringLiteral("GridDetailTables"),
                 {QStringLiteral("ID"), QStringLiteral(u"编号"), QStringLiteral(u"明细表名称")});
    // The hidden ID column carries the table id that ReadyDataDetails writes for each row.
    GridDetailTables->setColumnHidden(TabID, true);
    GridDetailTables->setColumnWidth(TabNumber, 45);
    GridDetailTables->horizontalHeader()->setStretchLastSection(true);
    GridDetailCols =
        MakeGrid(page, QStringLiteral("GridDetailCols"),
                 {QStringLiteral("ID"), QStringLiteral(u"序号"), QStringLiteral(u"列名"),
                  QStringLiteral(u"类型"), QStringLiteral(u"格式"), QStringLiteral(u"计算公式")});
    // The hidden ID column of the column grid holds each column's id, and ReadyDataDetailColumns
    // matches on it to reselect a column.
    GridDetailCols->setColumnHidden(DetColID, true);
    GridDetailCols->setColumnWidth(DetColSortIdx, 45);
    GridDetailCols->setColumnWidth(DetColName, 140);
    GridDetailCols->setColumnWidth(DetColType, 55);
    GridDetailCols->setColumnWidth(DetColFormat, 120);
    GridDetailCols->setWordWrap(false);
    GridDetailCols->horizontalHeader()->setStretchLastSection(true);

    PanelDetail = new QWidget(page);
    PanelDetail->setObjectName(QStringLiteral("PanelDetail"));
    // Makes one button per Command, with its object name and text, connects its click to the
    // member slot on this window, and returns the row layout. The trailing stretch keeps the
    // buttons packed at the left.
    const auto addButtons = [this](QWidget* parent, std::initializer_list<Command> commands) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        for (const Command& c : commands) {
            auto* button = MakeButton(parent, c.name, c.text);
            connect(button, &QPushButton::clicked, this, c.slot);
            row->addWidget(button);
        }
        row->addStretch(1);
        return row;
    };
    auto* left = new QWidget(PanelDetail);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The grid is reparented into its half before it is laid out, so it ends up beneath `left` and
    // not directly beneath the page.
    GridDetailTables->setParent(left);
    leftLayout->addWidget(GridDetailTables, 1);
    leftLayout->addLayout(addButtons(
        left, {
                  {"cmdAddTable", QStringLiteral(u"增加明细表"), &TfrmContractModel::cmdAddTableClick},
                  {"cmdEditTable", QStringLiteral(u"修改"), &TfrmContractModel::cmdEditTableClick},
                  {"cmdDelTable", QStringLiteral(u"删除明细表"), &TfrmContractModel::cmdDelTableClick},
              }));
    auto* right = new QWidget(PanelDetail);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    GridDetailCols->setParent(right);
    rightLayout->addWidget(GridDetailCols, 1);
    rightLayout->addLayout(
        addButtons(right, {
                              {"cmdAddCol", QStringLiteral(u"增加列"), &TfrmContractModel::cmdAddColClick},
                              {"cmdEditCol", QStringLiteral(u"修改列"), &TfrmContractModel::cmdEditColClick},
                              {"cmdDelCol", QStringLiteral(u"删除列"), &TfrmContractModel::cmdDelColClick},
                              {"cmdColUp", QStringLiteral(u"前移"), &TfrmContractModel::cmdColUpClick},
                              {"cmdColDown", QStringLiteral(u"后移"), &TfrmContractModel::cmdColDownClick},
                          }));
    // The keys the grids answer to, named where the clerk looks for them.
    const auto tip = [page](const char* name, const QString& text) {
        // The lookup goes by object name, so the names used here must match the names passed to
        // addButtons above. findChild searches the whole page, including both halves.
        page->findChild<QPushButton*>(QString::fromLatin1(name))->setToolTip(text);
    };
    tip("cmdEditTable", QStringLiteral(u"修改选定明细表的名称 (Enter)"));
    tip("cmdDelTable", QStringLiteral(u"删除选定的明细表 (Delete)"));
    tip("cmdEditCol", QStringLiteral(u"修改选定的列 (Enter)"));
    tip("cmdDelCol", QStringLiteral(u"删除选定的列 (Delete)"));
    // Each filter is a child of its grid and is deleted with it, so the result of new is not kept.
    new GridKeys(
        GridDetailTables, [this] { cmdEditTableClick(); }, [this] { cmdDelTableClick(); });
    new GridKeys(
        GridDetailCols, [this] { cmdEditColClick(); }, [this] { cmdDelColClick(); });
    // Double-clicking a row runs the same edit command as Enter and the 修改 buttons.
    connect(GridDetailTables, &QTableWidget::cellDoubleClicked, this, [this] { cmdEditTableClick(); });
    connect(GridDetailCols, &QTableWidget::cellDoubleClicked, this, [this] { cmdEditColClick(); });
    // Qt passes (currentRow, currentColumn, previousRow, previousColumn), and only the two rows
    // are used. Moving between cells of the same row therefore does not reload the columns.
    // ReadyDataDetails blocks this grid's signals while it refills, so this does not fire during a
    // reload.
    connect(GridDetailTables, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (row != previous)
            RunGuarded(
                m_prompt, [this] { ReadyDataDetailColumns(); }, StorageErrorText());
    });

    auto* splitter = new QSplitter(PanelDetail);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Stretch factor 1 on the right half sends extra width to the column grid. The sizes set the
    // opening split of 260 and 700 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 700});
    auto* panelLayout = new QVBoxLayout(PanelDetail);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(splitter, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(PanelDetail, 1);
    return page;
}

// Reloads the category's detail tables from storage into m_detailTables and the grid. It selects
// the row whose id equals selectTableId, or the first row when none matches, then refills the
// column grid for that selection. The signal blocker keeps currentCellChanged from reloading the
// columns once per row as the grid fills; the single explicit call at the end does that.
void TfrmContractModel::ReadyDataDetails(qint64 selectTableId) {
    const QSignalBlocker blocker(GridDetailTables);
    GridDetailTables->setRowCount(0);
    // m_detailTables is the cache that selectedDetailTable indexes by grid row. Grid row n and
    // list entry n must stay the same table, and an empty category code leaves both empty.
    m_detailTables.clear();
    if (!m_actSelectClassDesign.isEmpty())
        m_detailTables = DetailStore(m_dm.db()).Tables(m_actSelectClassDesign);
    GridDetailTables->setRowCount(int(m_detailTables.size()));
    // The fallback selection is the first row, or -1 when there are no tables. A matching id in
    // the loop overrides it.
    int selected = m_detailTables.isEmpty() ? -1 : 0;
    for (int row = 0; row < m_detailTables.size(); ++row) {
        const DetailTable& t = m_detailTables.at(row);
        GridDetailTables->setItem(row, TabID, textCell(QString::number(t.id)));
        GridDetailTables->setItem(row, TabNumber, textCell(QString::number(t.number)));
        GridDetailTables->setItem(row, TabName, textCell(t.name));
        if (t.id == selectTableId)
            selected = row;
    }
    selectGridRow(GridDetailTables, selected, TabName);
    ReadyDataDetailColumns();
}

// Fills the column grid from the cached columns of the selected table, not from storage. A caller
// that has changed columns in storage must first call ReadyDataDetails to refresh the cache.
// Columns are then reselected by id, falling back to the first one.
void TfrmContractModel::ReadyDataDetailColumns(qint64 selectColumnId) {
    // Clearing first means no selected table, or an empty table, leaves the grid empty.
    GridDetailCols->setRowCount(0);
    const DetailTable* table = selectedDetailTable(false);
    if (!table)
        return;
    GridDetailCols->setRowCount(int(table->columns.size()));
    int selected = table->columns.isEmpty() ? -1 : 0;
    for (int row = 0; row < table->columns.size(); ++row) {
        const DetailColumn& c = table->columns.at(row);
        GridDetailCols->setItem(row, DetColID, textCell(QString::number(c.id)));
        // The sequence shown is the position in the list and not a stored value. For example, the
        // third column of a table shows 3.
        GridDetailCols->setItem(row, DetColSortIdx, textCell(QString::number(row + 1)));
        GridDetailCols->setItem(row, DetColName, textCell(c.name));
        GridDetailCols->setItem(row, DetColType, textCell(DetailColumnTypeName(c.type)));
        GridDetailCols->setItem(row, DetColFormat, textCell(c.format));
        GridDetailCols->setItem(row, DetColCalc, textCell(c.formula));
        if (c.id == selectColumnId)
            selected = row;
    }
    selectGridRow(GridDetailCols, selected, DetColName);
}

// Returns a pointer into m_detailTables. It is only valid until the next ReadyDataDetails clears
// that list, which is why the commands copy the id, name or whole table before anything reloads.
// With warn set, a missing selection also shows the "add a detail table first" message.
const DetailTable* TfrmContractModel::selectedDetailTable(bool warn) {
    const int row = selectedRow(GridDetailTables);
    if (row >= 0 && row < m_detailTables.size())
        return &m_detailTables[row];
    if (warn)
        m_prompt.warning(noTableMessage());
    return nullptr;
}

// Returns the column grid's selected row only when it indexes a real column of the table selected
// in the table grid; otherwise it returns -1. It never warns, so the column commands stay silent
// without a selection.
int TfrmContractModel::selectedDetailColumn() const {
    const int row = selectedRow(GridDetailCols);
    const int tableRow = selectedRow(GridDetailTables);
    if (row < 0 || tableRow < 0 || tableRow >= m_detailTables.size() ||
        row >= m_detailTables[tableRow].columns.size())
        return -1;
    return row;
}

// The name is checked against the table names read fresh from storage, not against the cache. -1
// is passed as the excluded id because a new table has none yet. Cancelling the input (no value)
// does nothing.
void TfrmContractModel::cmdAddTableClick() {
    if (!categoryChosen())
        return;
    const std::optional<QString> name =
        m_prompt.inputText(QStringLiteral(u"增加明细表"), QStringLiteral(u"输入明细表名称"), QString());
    if (!name)
        return;
    RunGuarded(
        m_prompt,
        [&] {
            DetailStore store(m_dm.db());
            const QString error = DetailTableNameError(store.Tables(m_actSelectClassDesign), *name, -1);
            if (!error.isEmpty()) {
                m_prompt.warning(error);
                return;
            }
            // AddTable's returned id is handed to ReadyDataDetails, so the new table comes back
            // selected.
            ReadyDataDetails(store.AddTable(m_actSelectClassDesign, name->trimmed()));
        },
        StorageErrorText());
}

void TfrmContractModel::cmdEditTableClick() {
    const DetailTable* table = selectedDetailTable(true);
    if (!table)
        return;
    // The id is copied because `table` points into m_detailTables, which ReadyDataDetails clears
    // after the rename.
    const qint64 id = table->id;
    const std::optional<QString> name =
        m_prompt.inputText(QStringLiteral(u"修改明细表"), QStringLiteral(u"输入新的明细表名称"), table->name);
    if (!name)
        return;
    RunGuarded(
        m_prompt,
        [&] {
            DetailStore store(m_dm.db());
            // Passing the table's own id lets DetailTableNameError skip that table, so keeping or
            // re-entering the current name is not reported as a duplicate.
            const QString error = DetailTableNameError(store.Tables(m_actSelectClassDesign), *name, id);
            if (!error.isEmpty()) {
                m_prompt.warning(error);
                return;
            }
            store.RenameTable(id, name->trimmed());
            ReadyDataDetails(id);
        },
        StorageErrorText());
}

void TfrmContractModel::cmdDelTableClick() {
    const DetailTable* table = selectedDetailTable(true);
    if (!table)
        return;
    const qint64 id = table->id;
    const QString name = table->name;
    // The count of records whose detail lines would go is read first, so the question can state
    // it. If that read fails, RunGuarded returns false and no question is asked.
    int records = 0;
    if (!RunGuarded(
            m_prompt, [&] { records = DetailStore(m_dm.db()).RecordsWithLines(id); }, StorageErrorText()))
        return;
    if (!m_prompt.question(QStringLiteral(u"您确认删除明细表“%1”吗？\r\n将同时删除 %2 条记录的明细行。")
                               .arg(name)
                               .arg(records)))
        return;
    // The row is taken before deletion so the selection can stay at the same position afterwards.
    const int row = selectedRow(GridDetailTables);
    RunGuarded(
        m_prompt,
        [&] {
            DetailStore(m_dm.db()).DeleteTable(id);
            ReadyDataDetails();
            // The old row index is clamped to the new last row. Deleting row 2 of 3 selects the
            // new row 2, and deleting the only table passes -1. The columns are refilled only when
            // a row really was selected, because ReadyDataDetails had loaded them for its own
            // choice.
            if (selectGridRow(GridDetailTables, qMin(row, GridDetailTables->rowCount() - 1), TabName))
                ReadyDataDetailColumns();
        },
        StorageErrorText());
}

void TfrmContractModel::cmdAddColClick() {
    const DetailTable* table = selectedDetailTable(true);
    if (!table)
        return;
    // The dialog runs modally and the reload below clears the cache, so the table is copied. The
    // copy's id stays usable after the reload.
    const DetailTable snapshot = *table;
    TfrmDetailColumnEdit dialog(m_prompt, snapshot, DetailColumn(), this);
    if (m_prompt.execDialog(dialog) != QDialog::Accepted)
        return;
    RunGuarded(
        m_prompt,
        [&] {
            // The new column's id is kept so the second reload can select it. ReadyDataDetails
            // refreshes the cached columns first; otherwise ReadyDataDetailColumns would show the
            // old list.
            const qint64 columnId = DetailStore(m_dm.db()).AddColumn(snapshot.id, dialog.column());
            ReadyDataDetails(snapshot.id);
            ReadyDataDetailColumns(columnId);
        },
        StorageErrorText());
}

void TfrmContractModel::cmdEditColClick() {
    // Both the column index and the table are needed. Without a selected column the command
    // returns quietly, unlike the table commands.
    const int index = selectedDetailColumn();
    const DetailTable* table = selectedDetailTable(false);
    if (index < 0 || !table)
        return;
    const DetailTable snapshot = *table;
    // The column as it was before the edit is kept, so its old name can be compared with the
    // edited one and searched for in other formulas.
    const DetailColumn old = snapshot.columns.at(index);
    TfrmDetailColumnEdit dialog(m_prompt, snapshot, old, this);
    if (m_prompt.execDialog(dialog) != QDialog::Accepted)
        return;
    const DetailColumn edited = dialog.column();
    RunGuarded(
        m_prompt,
        [&] {
            DetailStore store(m_dm.db());
            // The edited column and every rewritten formula are written under one transaction that
            // is committed only after the last update.
            Transaction tx(m_dm.db());
            store.UpdateColumn(edited);
            // A renamed column keeps the formulas that name it working.
            if (edited.name != old.name)
                for (DetailColumn other : snapshot.columns) {
                    // The edited column itself is skipped; its formula is the one that came from
                    // the dialog.
                    if (other.id == old.id)
                        continue;
                    const QString formula = RenameInFormula(other.formula, old.name, edited.name);
                    if (formula != other.formula) {
                        other.formula = formula;
                        store.UpdateColumn(other);
                    }
                }
            tx.commit();
            ReadyDataDetails(snapshot.id);
            ReadyDataDetailColumns(edited.id);
        },
        StorageErrorText());
}

void TfrmContractModel::cmdDelColClick() {
    const int index = selectedDetailColumn();
    const DetailTable* table = selectedDetailTable(false);
    if (index < 0 || !table)
        return;
    const DetailTable snapshot = *table;
    const DetailColumn column = snapshot.columns.at(index);
    // Deletion is refused while any column's formula refers to this one. The referring names are
    // joined with ”、“ so that, inside the message's own quotes, they read as “A”、“B”.
    const QStringList referring = ColumnsReferring(snapshot, column.name);
    if (!referring.isEmpty()) {
        m_prompt.warning(QStringLiteral(u"列“%1”被列“%2”的计算公式引用，不能删除！")
                             .arg(column.name, referring.join(QStringLiteral(u"”、“"))));
        return;
    }
    if (!m_prompt.question(
            QStringLiteral(u"您确认删除列“%1”吗？\r\n已填写的该列的值将不再显示。").arg(column.name)))
        return;
    RunGuarded(
        m_prompt,
        [&] {
            DetailStore(m_dm.db()).DeleteColumn(column.id);
            ReadyDataDetails(snapshot.id);
            // ReadyDataDetails has already refilled the columns. This keeps the selection at the
            // deleted position, clamped to the new last column.
            selectGridRow(GridDetailCols, qMin(index, GridDetailCols->rowCount() - 1), DetColName);
        },
        StorageErrorText());
}

// Moves the selected column by step, which is -1 or +1 from the two buttons. The ids are copied
// first because the reload clears the cache that `table` points into. The grids are reloaded and
// the moved column reselected only when MoveColumn returns true.
void TfrmContractModel::moveDetailColumn(int step) {
    const int index = selectedDetailColumn();
    const DetailTable* table = selectedDetailTable(false);
    if (index < 0 || !table)
        return;
    const qint64 tableId = table->id;
    const qint64 columnId = table->columns.at(index).id;
    RunGuarded(
        m_prompt,
        [&] {
            if (DetailStore(m_dm.db()).MoveColumn(columnId, step)) {
                ReadyDataDetails(tableId);
                ReadyDataDetailColumns(columnId);
            }
        },
        StorageErrorText());
}

void TfrmContractModel::cmdColUpClick() {
    moveDetailColumn(-1);
}

void TfrmContractModel::cmdColDownClick() {
    moveDetailColumn(+1);
}

} // namespace tess::catalogue::ui
