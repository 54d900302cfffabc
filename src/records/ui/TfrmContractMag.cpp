/*
 * Shows a category tree and, for the chosen leaf category, a read-only grid of its records held in
 * a RecordListModel, with commands that reach the record editor, the delete and lock helpers, the
 * product window and an optional Excel importer. ReadyTreeDesign fills the tree and picks a
 * category. TreeProductClick then clears the grid, ReadyGridFD builds the columns with their
 * widths and order, and RefDataOnlyFD runs the query. m_actSelectClassData holds the shown
 * category's code and stays empty for folders; commands that need a category do nothing or prompt
 * while it is empty. Each command that changes records reloads the list and emits recordsChanged.
 */
#include "records/ui/TfrmContractMag.h"

#include "common/Choices.h"
#include "common/DataFiles.h"

#include "catalogue/CategoryStore.h"
#include "catalogue/FieldStore.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/AppError.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "convert/TextHelpers.h"
#include "produce/ui/TfrmProduct.h"
#include "records/RecordCommands.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmEditAContract.h"
#include "storage/TDM.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace tess::records::ui {

TfrmContractMag::TfrmContractMag(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_session(session), m_prompt(prompt) {
    setObjectName(QStringLiteral("TfrmContractMag"));
    setWindowTitle(QStringLiteral(u"合同文书数据管理"));
    // The model must exist before buildUi: layOutList hands it to the grid and connectSignals
    // connects to its signals.
    m_model = new RecordListModel(this);
    // Dragging a column edge resizes it many times a second; the widths are saved once it rests.
    m_widthTimer = new QTimer(this);
    m_widthTimer->setSingleShot(true);
    // Each resize restarts this single shot, so a drag that resizes a section every 20 ms writes
    // the file once, 250 ms after the last move.
    m_widthTimer->setInterval(250);
    connect(m_widthTimer, &QTimer::timeout, this, &TfrmContractMag::ColumnResizeHandler);
    buildUi();
}

TfrmContractMag::~TfrmContractMag() {
    // A drag that ended less than 250 ms ago would otherwise never reach the width file.
    flushColumnWidths();
}

// layOut creates every widget that connectSignals and installShortcuts dereference, so it must run
// first.
void TfrmContractMag::buildUi() {
    layOut();
    connectSignals();
    installShortcuts();
}

void TfrmContractMag::layOut() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(splitter);

    TreeProduct = new QTreeWidget(splitter);
    TreeProduct->setObjectName(QStringLiteral("TreeProduct"));
    TreeProduct->setHeaderHidden(true);
    TreeProduct->setExpandsOnDoubleClick(false); // a click already opens and closes folders
    TreeProduct->setMinimumWidth(180);

    auto* right = new QWidget(splitter);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(4, 4, 4, 4);

    lblTitle = new QLabel(QStringLiteral(u"合同数据"), right);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    column->addWidget(lblTitle);

    layOutGuide(right, column);
    layOutList(right, column);

    // The tree keeps its width when the window grows, and the grid takes all the extra room.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 900});
}

// The first-start guide, shown instead of the list while there is no category.
void TfrmContractMag::layOutGuide(QWidget* right, QVBoxLayout* column) {
    PanelGuide = new QWidget(right);
    PanelGuide->setObjectName(QStringLiteral("PanelGuide"));
    auto* guide = new QVBoxLayout(PanelGuide);
    auto* guideText = new QLabel(
        QStringLiteral(u"还没有任何合同分类。开始之前：\n\n"
                       u"1. 在“模板设计”中用“添加分类”建立合同分类；\n"
                       u"2. 在“填写要素”中为分类增加指标（客户名称、金额、日期……）；\n"
                       u"3. 在“DocX/XlsX底版”中添加或导入底版，在需要填写的位置写上 [<指标名称>]；\n"
                       u"4. 回到“主页”，选择分类，添加记录或从 Excel 导入，然后生成合同文档。"),
        PanelGuide);
    guideText->setObjectName(QStringLiteral("lblGuide"));
    guideText->setWordWrap(true);
    guide->addWidget(guideText);
    cmdGoDesign = MakeButton(PanelGuide, QStringLiteral("cmdGoDesign"), QStringLiteral(u"前往模板设计"));
    guide->addWidget(cmdGoDesign, 0, Qt::AlignLeft);
    guide->addStretch(1);
    // Starts hidden; ReadyTreeDesign calls showGuide, which shows exactly one of the guide and the
    // list.
    PanelGuide->setVisible(false);
    column->addWidget(PanelGuide, 1);
}

// The filter bar, the record grid with its menu, and the command buttons.
void TfrmContractMag::layOutList(QWidget* right, QVBoxLayout* column) {
    PanelList = new QWidget(right);
    PanelList->setObjectName(QStringLiteral("PanelList"));
    auto* listColumn = new QVBoxLayout(PanelList);
    listColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(PanelList, 1);

    auto* filterBar = new QHBoxLayout;
    filterBar->addWidget(new QLabel(QStringLiteral(u"查询指标"), right));
    cmbPropertyName = new QComboBox(right);
    cmbPropertyName->setObjectName(QStringLiteral("cmbPropertyName"));
    cmbPropertyName->setMinimumWidth(160);
    filterBar->addWidget(cmbPropertyName);
    filterBar->addWidget(new QLabel(QStringLiteral(u"包含"), right));
    cmbValue = new QLineEdit(right);
    cmbValue->setObjectName(QStringLiteral("cmbValue"));
    cmbValue->setMinimumWidth(200);
    filterBar->addWidget(cmbValue);
    cmdFilter = MakeButton(right, QStringLiteral("cmdFilter"), QStringLiteral(u"筛选"));
    filterBar->addWidget(cmdFilter);
    filterBar->addStretch(1);
    listColumn->addLayout(filterBar);

    GridData = new QTableView(right);
    GridData->setObjectName(QStringLiteral("GridData"));
    GridData->setModel(m_model);
    GridData->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridData->setSelectionMode(QAbstractItemView::SingleSelection);
    // Records change only through the editor; the check column is toggled by GridDataCellClick
    // instead of an editor.
    GridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridData->setAlternatingRowColors(false);
    GridData->verticalHeader()->setVisible(false);
    // Fixed row heights keep a large category cheap to scroll.
    GridData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridData->verticalHeader()->setDefaultSectionSize(24);
    GridData->horizontalHeader()->setFixedHeight(26);
    GridData->horizontalHeader()->setSectionsClickable(true);
    GridData->horizontalHeader()->setHighlightSections(false);
    // The clerk may drag columns into an order of their own; it is kept per category.
    GridData->horizontalHeader()->setSectionsMovable(true);
    GridData->setWordWrap(false);
    GridData->setContextMenuPolicy(Qt::CustomContextMenu);
    listColumn->addWidget(GridData, 1);

    PopupMenuGrid = new QMenu(this);
    PopupMenuGrid->setObjectName(QStringLiteral("PopupMenuGrid"));
    actSelectAll = PopupMenuGrid->addAction(QStringLiteral(u"全选"));
    actSelectNone = PopupMenuGrid->addAction(QStringLiteral(u"全不选"));

    auto* buttons = new QHBoxLayout;
    cmdAdd = MakeButton(right, QStringLiteral("cmdAdd"), QStringLiteral(u"添加记录"));
    cmdEdit = MakeButton(right, QStringLiteral("cmdEdit"), QStringLiteral(u"修改记录"));
    cmdDel = MakeButton(right, QStringLiteral("cmdDel"), QStringLiteral(u"删除记录"));
    cmdCopyNew = MakeButton(right, QStringLiteral("cmdCopyNew"), QStringLiteral(u"复制为新记录"));
    cmdProduct = MakeButton(right, QStringLiteral("cmdProduct"), QStringLiteral(u"生成合同文档"));
    cmdExcelIn = MakeButton(right, QStringLiteral("cmdExcelIn"), QStringLiteral(u"Excel导入"));
    // Stays hidden until setExcelImporter installs a non-empty importer.
    cmdExcelIn->setVisible(false);
    cmdLock = MakeButton(right, QStringLiteral("cmdLock"), QStringLiteral(u"修改锁定"));
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdDel, cmdCopyNew, cmdProduct, cmdExcelIn, cmdLock})
        buttons->addWidget(b);
    buttons->addStretch(1);
    listColumn->addLayout(buttons);
}

void TfrmContractMag::connectSignals() {
    connect(cmdGoDesign, &QPushButton::clicked, this, &TfrmContractMag::designRequested);
    // A new current item (mouse or keyboard) is shown at once; a click on the item that is
    // already current opens or closes a folder again.
    TreeProduct->viewport()->installEventFilter(this);
    connect(TreeProduct, &QTreeWidget::currentItemChanged, this, [this] {
        m_currentJustChanged = true;
        TreeProductClick();
    });
    // Example: a click on a new item first clears the flag in eventFilter, then currentItemChanged
    // sets it and shows the category, so itemClicked skips the second call and clears the flag. A
    // click on the item that is already current fires no currentItemChanged, so itemClicked calls
    // TreeProductClick and a folder opens or closes.
    connect(TreeProduct, &QTreeWidget::itemClicked, this, [this] {
        if (!m_currentJustChanged)
            TreeProductClick();
        m_currentJustChanged = false;
    });
    connect(cmdFilter, &QPushButton::clicked, this, &TfrmContractMag::cmdFilterClick);
    connect(cmbValue, &QLineEdit::returnPressed, this, &TfrmContractMag::cmdFilterClick);
    connect(cmdAdd, &QPushButton::clicked, this, &TfrmContractMag::cmdAddClick);
    connect(cmdEdit, &QPushButton::clicked, this, &TfrmContractMag::cmdEditClick);
    connect(cmdDel, &QPushButton::clicked, this, &TfrmContractMag::cmdDelClick);
    connect(cmdCopyNew, &QPushButton::clicked, this, &TfrmContractMag::cmdCopyNewClick);
    connect(cmdProduct, &QPushButton::clicked, this, &TfrmContractMag::cmdProductClick);
    connect(cmdExcelIn, &QPushButton::clicked, this, &TfrmContractMag::cmdExcelInClick);
    connect(cmdLock, &QPushButton::clicked, this, &TfrmContractMag::cmdLockClick);
    connect(actSelectAll, &QAction::triggered, this, &TfrmContractMag::SelectAllClick);
    connect(actSelectNone, &QAction::triggered, this, &TfrmContractMag::SelectNoneClick);
    connect(GridData, &QTableView::clicked, this, &TfrmContractMag::GridDataCellClick);
    connect(GridData, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The check column toggles on each click; a double click there is two toggles.
        if (index.column() != RecordListModel::kCheckCol)
            cmdEditClick();
    });
    connect(GridData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenuGrid->popup(GridData->viewport()->mapToGlobal(pos)); });
    connect(GridData->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmContractMag::GridDataHeaderClick);
    // Widths and moves made while ReadyGridFD applies defaults, or before the grid is complete,
    // are not the clerk's and are not saved.
    connect(GridData->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_applyingWidths && m_columnsComplete)
            m_widthTimer->start();
    });
    connect(GridData->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        if (!m_applyingWidths && m_columnsComplete)
            saveColumnOrder();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TfrmContractMag::updateStatus);
    // dataChanged covers ticks, so the ticked count in the status text follows each toggle.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TfrmContractMag::updateStatus);
    // The model reports this on its own while later rows are still loading, after load has already
    // returned.
    connect(m_model, &RecordListModel::loadFailed, this, [this](const QString& error) {
        updateStatus();
        m_prompt.warning(QStringLiteral(u"读取合同数据失败，列表可能不完整！\r\n错误原因：") + error);
    });
}

bool TfrmContractMag::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TreeProduct->viewport() && event->type() == QEvent::MouseButtonPress)
        m_currentJustChanged = false; // whatever changed before this press is not part of it
    // Only watches the press; the event still goes on to the tree as usual.
    return QWidget::eventFilter(watched, event);
}

void TfrmContractMag::setExcelImporter(ExcelImporter importer) {
    m_excelImporter = std::move(importer);
    // An empty std::function converts to false and hides the button again.
    cmdExcelIn->setVisible(bool(m_excelImporter));
}

QString TfrmContractMag::ListForExcelIn() const {
    // One line per layout entry joined by newlines; an empty layout gives an empty string.
    return m_model->layout().ListForExcelIn.join(u'\n');
}

bool TfrmContractMag::ReadyTreeDesign() {
    // Pending widths are written while m_actSelectClassData still names the category they were
    // measured for.
    flushColumnWidths();
    RunGuarded(m_prompt, [this] {
        CategoryStore store(m_dm);
        const QList<CategoryRow> rows = store.ReadAll();
        // Without the blocker, each item filled in could fire currentItemChanged and reload the
        // grid; one explicit TreeProductClick follows instead.
        const QSignalBlocker blocker(TreeProduct);
        FillCategoryTree(TreeProduct, rows);
    });
    // Whatever the tree holds after the guarded read decides between the guide and the list.
    showGuide(TreeProduct->topLevelItemCount() == 0);
    if (TreeProduct->topLevelItemCount() > 0) {
        {
            // The category chosen last time, else the first one.
            const QSignalBlocker blocker(TreeProduct);
            QTreeWidgetItem* remembered =
                FindTreeItemByCode(TreeProduct, nullptr, Choices::DataCategory.value());
            // The remembered code is the one TreeProductClick stores; if that category is gone,
            // the first top-level item is used, and if that is a folder it only opens and no
            // records show.
            TreeProduct->setCurrentItem(remembered ? remembered : TreeProduct->topLevelItem(0));
        }
        TreeProductClick();
    } else {
        // With an empty code, updateStatus emits empty text and the record commands refuse.
        m_actSelectClassData.clear();
        clearGrid();
    }
    updateStatus();
    return true;
}

void TfrmContractMag::clearGrid() {
    // Cleared first so sections resized while the model empties do not start the width timer.
    m_columnsComplete = false;
    m_model->clearAll();
    cmbPropertyName->clear();
    cmbValue->clear();
}

void TfrmContractMag::TreeProductClick() {
    flushColumnWidths(); // the pending widths belong to the category shown so far
    QTreeWidgetItem* item = TreeProduct->currentItem();
    // Cleared before the null check, so having no current item also means having no category.
    m_actSelectClassData.clear();
    if (!item)
        return;
    lblTitle->setText(item->text(0));
    // A folder toggles open or closed and empties the grid, and the code stays empty.
    if (item->childCount() > 0) {
        item->setExpanded(!item->isExpanded());
        clearGrid();
        return;
    }
    m_actClassTitle = item->text(0);
    m_actSelectClassData = TreeItemCode(item);
    Choices::DataCategory.set(m_actSelectClassData);
    // The order matters: RefDataOnlyFD returns at once until ReadyGridFD has given the model its
    // columns.
    clearGrid();
    ReadyGridFD();
    RefDataOnlyFD();
}

void TfrmContractMag::ReadyGridFD() {
    m_columnsComplete = false;
    // -1 means that no column is sorted, so the next header click starts again from
    // HeaderSortDirection's first direction.
    m_actSortCol = -1;
    m_actSortType = 0;
    cmbPropertyName->clear();
    cmbValue->clear();
    // The shared field list is emptied first, so a failed load leaves it empty rather than holding
    // the previous category's fields.
    m_session.FieldList.clear();

    QList<FieldDefinition> fields;
    if (!RunGuarded(
            m_prompt, [&] { fields = FieldStore(m_dm).Load(m_actSelectClassData); },
            QStringLiteral(u"连接服务器网络异常!\r\n"))) {
        // With an empty layout the grid shows no columns, and m_columnsComplete stays false, so
        // nothing is saved for this category.
        m_model->setLayout(RecordListLayout());
        return;
    }
    const RecordListLayout layout = RecordListLayout::Build(fields);
    m_session.FieldList = layout.FieldList;
    m_model->setLayout(layout);
    for (const RecordListColumn& c : layout.Columns)
        cmbPropertyName->addItem(c.Header);
    if (cmbPropertyName->count() > 0)
        cmbPropertyName->setCurrentIndex(0);

    // Defaults are set first, then ReadyColDatas overrides them with saved widths, then the order
    // is restored. Example: a field with a layout width of 120 and a saved width of 150 ends at
    // 150. All of these changes are ignored by the resize and move handlers.
    m_applyingWidths = true;
    GridData->setColumnHidden(RecordListModel::kIdCol, true);
    GridData->setColumnWidth(RecordListModel::kNumCol, 60);
    GridData->setColumnWidth(RecordListModel::kCheckCol, 40);
    for (int i = 0; i < layout.Columns.size(); ++i)
        GridData->setColumnWidth(RecordListModel::kFirstFieldCol + i, layout.Columns[i].Width);
    GridData->setColumnWidth(m_model->lockCol(), 64);
    GridData->horizontalHeader()->setSortIndicatorShown(false);
    ReadyColDatas();
    restoreColumnOrder();
    m_applyingWidths = false;
    m_columnsComplete = true;
}

void TfrmContractMag::RefDataOnlyFD(const QString& SouFilter) {
    // Without a leaf category or columns, the grid keeps whatever it shows.
    if (m_actSelectClassData.isEmpty() || !m_model->hasColumns())
        return;
    // The filter is the chosen field index in cmbPropertyName together with the text typed in
    // cmbValue.
    const RecordListQuery query = m_model->layout().Query(m_actSelectClassData, SouFilter,
                                                          cmbPropertyName->currentIndex(), cmbValue->text());
    // The first rows come at once, the rest while the clerk works. A failing query keeps the rows
    // read so far and says why: an empty list must never be mistaken for lost records.
    QString error;
    if (!m_model->load(m_dm.db(), query, &error))
        m_prompt.warning(QStringLiteral(u"读取合同数据失败，列表可能不完整！\r\n错误原因：") + error);
    GridData->horizontalHeader()->setSortIndicatorShown(false);
    // Highlighting the first row gives Enter, edit and copy a target at once.
    if (m_model->rowCount() > 0)
        GridData->selectRow(0);
}

bool TfrmContractMag::readPendingLocks() {
    QString error;
    if (m_model->readPendingLocks(&error))
        return true;
    m_prompt.warning(StorageErrorText(error));
    return false;
}

void TfrmContractMag::cmdFilterClick() {
    RefDataOnlyFD();
}

void TfrmContractMag::GridDataHeaderClick(int column) {
    // Columns up to and including the check column never sort, and an index past the last column
    // is ignored.
    if (column <= RecordListModel::kCheckCol || column >= m_model->columnCount())
        return;
    // The new direction comes from the clicked column and the previous column and direction; 1
    // sorts descending and any other value ascending. Both are kept for the next click.
    const int direction = HeaderSortDirection(column, m_actSortCol, m_actSortType);
    m_actSortCol = column;
    m_actSortType = direction;
    const Qt::SortOrder order = direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_model->sort(column, order);
    GridData->horizontalHeader()->setSortIndicatorShown(true);
    GridData->horizontalHeader()->setSortIndicator(column, order);
}

void TfrmContractMag::GridDataCellClick(const QModelIndex& index) {
    // Clicks on other columns only move the highlight.
    if (index.isValid() && index.column() == RecordListModel::kCheckCol)
        m_model->toggleChecked(index.row());
}

void TfrmContractMag::SelectAllClick() {
    m_model->setAllChecked(true);
}

void TfrmContractMag::SelectNoneClick() {
    m_model->setAllChecked(false);
}

int TfrmContractMag::selectedRow() const {
    // The current index comes first, then the first selected row; -1 when there is neither.
    const QModelIndex current = GridData->currentIndex();
    if (current.isValid())
        return current.row();
    const QModelIndexList rows = GridData->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

qint64 TfrmContractMag::selectedId() const {
    // Callers treat an id below 1 as no record.
    return m_model->idAt(selectedRow());
}

bool TfrmContractMag::EditRecord(qint64 id, bool copyNew) {
    bool saved = false;
    // If the editor throws, RunGuarded reports it and saved stays false, so nothing is reloaded.
    RunGuarded(m_prompt, [&] {
        saved = tess::records::ui::EditRecord(m_dm, m_session, m_prompt, id, copyNew, m_actSelectClassData,
                                              m_actClassTitle, this);
    });
    if (saved) {
        RefDataOnlyFD();
        emit recordsChanged(m_actSelectClassData);
        emit statusMessage(QStringLiteral(u"已保存"));
    }
    return saved;
}

void TfrmContractMag::cmdAddClick() {
    if (m_actSelectClassData.isEmpty()) {
        m_prompt.information(QStringLiteral(u"请先增加或选择一个数据所属分类？"));
        return;
    }
    // An id of -1 opens the editor on a new record.
    EditRecord(-1, false);
}

void TfrmContractMag::cmdEditClick() {
    const qint64 id = selectedId();
    // Without a category or a highlighted record the command does nothing, and says nothing.
    if (m_actSelectClassData.isEmpty() || id < 1)
        return;
    EditRecord(id, false);
}

void TfrmContractMag::cmdCopyNewClick() {
    const qint64 id = selectedId();
    if (m_actSelectClassData.isEmpty() || id < 1)
        return;
    EditRecord(id, true);
}

void TfrmContractMag::cmdDelClick() {
    if (m_actSelectClassData.isEmpty())
        return;
    if (!m_prompt.question(QStringLiteral(u"您确认删除选定的数据吗？")))
        return;
    // Ticked records whose rows are still to come are deleted too; their lock marks are needed.
    if (!readPendingLocks())
        return;
    // Ticked locked rows stay without a message; with nothing ticked the highlighted row goes.
    QList<qint64> ids = m_model->deletableIds();
    // Example: with nothing ticked and an unlocked highlighted row, only that row's id is deleted;
    // a locked highlighted row deletes nothing.
    if (ids.isEmpty() && m_model->checkedCount() == 0 && selectedRow() >= 0 &&
        !m_model->isLocked(selectedRow()))
        ids.append(selectedId());
    if (ids.isEmpty())
        return;
    RunGuarded(m_prompt, [&] {
        // If DeleteRecords throws, the lines after it in this block are skipped: no reload and no
        // signals.
        DeleteRecords(m_dm, ids);
        RefDataOnlyFD();
        emit recordsChanged(m_actSelectClassData);
        emit statusMessage(QStringLiteral(u"已删除 %1 条记录").arg(ids.size()));
    });
}

void TfrmContractMag::cmdLockClick() {
    // Locking works on ticks only; the highlighted row alone is not enough.
    if (m_model->checkedCount() == 0) {
        m_prompt.information(
            QStringLiteral(u"您没有选中任何锁定 或  撤销锁定的行！\r 点【选中】列数据切换勾选行！"));
        return;
    }
    if (!readPendingLocks())
        return;
    // The grid shows the new state only once the database holds it.
    const RecordListModel::LockChange change = m_model->lockChangeOfChecked();
    RunGuarded(m_prompt, [&] {
        SetRecordsLocked(m_dm, change.ids, change.lock);
        // Inside the same guard, so a failed write leaves the grid's lock marks as they were.
        m_model->applyLockChange(change);
        emit recordsChanged(m_actSelectClassData);
    });
}

void TfrmContractMag::cmdProductClick() {
    // An empty list gives nothing to produce.
    if (m_actSelectClassData.isEmpty() || m_model->totalCount() == 0)
        return;
    // Every ticked record, also those whose rows are still to come.
    QList<qint64> ids = m_model->checkedIds();
    // With nothing ticked, the highlighted record is used.
    if (ids.isEmpty() && selectedRow() >= 0)
        ids.append(selectedId());
    if (ids.isEmpty())
        return;
    bool changed = false; // recomputed and saved before a run
    RunGuarded(m_prompt, [&] {
        OpenProductWindow(m_dm, m_session, m_prompt, m_actSelectClassData, ids, this, &changed);
    });
    if (changed) {
        RefDataOnlyFD();
        emit recordsChanged(m_actSelectClassData);
    }
}

void TfrmContractMag::cmdExcelInClick() {
    if (!m_excelImporter)
        return;
    if (m_actSelectClassData.isEmpty()) {
        m_prompt.information(QStringLiteral(u"请先增加或选择一个数据所属分类？"));
        return;
    }
    bool changed = false;
    // The importer receives the field lines of the layout that is shown now.
    RunGuarded(m_prompt, [&] { changed = m_excelImporter(m_actSelectClassData, ListForExcelIn()); });
    if (changed) {
        RefDataOnlyFD();
        emit recordsChanged(m_actSelectClassData);
    }
}

} // namespace tess::records::ui
