#include "records/ui/TfrmEditAContract.h"

#include "catalogue/ui/TfrmOutLinkDataSel.h"
#include "common/Choices.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "convert/TextHelpers.h"
#include "records/FormulaEngine.h"
#include "records/FormulaTags.h"
#include "records/FormulaText.h"
#include "records/PictureFiles.h"
#include "records/RecordCommands.h"
#include "records/RecordStore.h"
#include "records/ui/TypedDateEdit.h"
#include "storage/TDM.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tess::records::ui {

namespace {
// Long values are cut to this many characters in the grid; the editor holds the whole text.
constexpr int kShownValueChars = 100;
// Values are drawn larger than the labels, in this point size.
constexpr int kValuePointSize = 13;
} // namespace

TfrmEditAContract::TfrmEditAContract(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_session(session), m_prompt(prompt) {
    setObjectName(QStringLiteral("TfrmEditAContract"));
    setWindowTitle(QStringLiteral(u"增/改"));
    resize(900, 680);
    // The size and place the clerk gave the editor last time.
    restoreGeometry(Choices::EditorGeometry.value());
    buildUi();
    hideEditors();
    m_linkPicker = [this](const QString& calcStr) {
        return SelectLinkedRecord(m_dm, m_prompt, calcStr, this);
    };
    // The row height chosen last time.
    if (const int saved = DataFiles::ReadRowStep(m_session.TempPath); saved == 2 || saved == 3)
        applyRowHeight(saved);
}

TfrmEditAContract::~TfrmEditAContract() {
    Choices::EditorGeometry.set(saveGeometry());
}

void TfrmEditAContract::buildUi() {
    layOut();
    connectSignals();
}

void TfrmEditAContract::layOut() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layOutTopBar(layout);
    layOutGrid(layout);
    layOutCellEditors();
}

// The bar above the grid: back, title, row spacing and save.
void TfrmEditAContract::layOutTopBar(QVBoxLayout* layout) {
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    top->setFixedHeight(44);
    auto* topBar = new QHBoxLayout(top);
    topBar->setContentsMargins(6, 4, 6, 4);
    btnBack = new QPushButton(QStringLiteral(u"<"), top);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setFixedWidth(40);
    lblTitle = new QLabel(QStringLiteral(u"增/改 "), top);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSize(13);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    btnRowStep = new QToolButton(top);
    btnRowStep->setObjectName(QStringLiteral("btnRowStep"));
    btnRowStep->setText(QStringLiteral(u"…"));
    btnRowStep->setPopupMode(QToolButton::InstantPopup);
    btnSave = new QPushButton(QStringLiteral(u"保存"), top);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // The keyboard stays in the grid: Esc and Ctrl+S stand for these buttons, and Enter, which
    // a dialog gives to its default button, never closes the editor.
    for (QPushButton* b : {btnBack, btnSave}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    topBar->addWidget(btnBack);
    topBar->addWidget(lblTitle, 1);
    topBar->addWidget(btnRowStep);
    topBar->addWidget(btnSave);
    btnSave->setToolTip(QStringLiteral(u"保存 (Ctrl+S)"));
    btnBack->setToolTip(QStringLiteral(u"返回 (Esc)"));
    layout->addWidget(top);

    PopupMenuRow = new QMenu(this);
    PopupMenuRow->setObjectName(QStringLiteral("PopupMenuRow"));
    auto* group = new QActionGroup(PopupMenuRow);
    const QStringList steps{QStringLiteral(u"单倍行距"), QStringLiteral(u"双倍行距"),
                            QStringLiteral(u"三倍行距")};
    for (int i = 0; i < steps.size(); ++i) {
        QAction* a = PopupMenuRow->addAction(steps[i]);
        a->setCheckable(true);
        a->setChecked(i == 0);
        group->addAction(a);
    }
    btnRowStep->setMenu(PopupMenuRow);
}

// The grid of fields, one row each, and the check status below it.
void TfrmEditAContract::layOutGrid(QVBoxLayout* layout) {
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("TabControl1"));
    Grid = new QTableWidget(tabs);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColumnCount(ColumnCount);
    Grid->setHorizontalHeaderLabels(
        {QStringLiteral(u"指标"), QStringLiteral(u"类别"), QStringLiteral(u"指标数值"),
         QStringLiteral(u"说明"), QStringLiteral(u"字段"), QStringLiteral(u"FormatStr"),
         QStringLiteral(u"DeFValue"), QStringLiteral(u"DefaultSelect"), QStringLiteral(u"HisSelect"),
         QStringLiteral(u"NoNull"), QStringLiteral(u"Calc")});
    for (int c = ColField; c < ColumnCount; ++c)
        Grid->setColumnHidden(c, true);
    Grid->setColumnWidth(ColName, 200);
    Grid->setColumnWidth(ColType, 60);
    Grid->setColumnWidth(ColValue, 300);
    Grid->setColumnWidth(ColDesp, 300);
    Grid->horizontalHeader()->setFixedHeight(26);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->setVisible(false);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setWordWrap(false);
    Grid->viewport()->installEventFilter(this);
    Grid->installEventFilter(this);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    tabs->addTab(Grid, QStringLiteral(u"主表数据"));
    // The detail tables under the fields, so that their totals stay in sight.
    SplitDetails = new QSplitter(Qt::Vertical, this);
    SplitDetails->setObjectName(QStringLiteral("SplitDetails"));
    SplitDetails->setChildrenCollapsible(false);
    DetailTabs = new QTabWidget(SplitDetails);
    DetailTabs->setObjectName(QStringLiteral("DetailTabs"));
    DetailTabs->hide();
    SplitDetails->addWidget(tabs);
    SplitDetails->addWidget(DetailTabs);
    SplitDetails->setStretchFactor(0, 3);
    SplitDetails->setStretchFactor(1, 2);
    layout->addWidget(SplitDetails, 1);
    layout->addWidget(makeCheckStatus());
}

// The editors laid over the value cell being edited, the picture preview and the value menu.
void TfrmEditAContract::layOutCellEditors() {
    QWidget* viewport = Grid->viewport();
    EditText = new QLineEdit(viewport);
    EditText->setObjectName(QStringLiteral("EditText"));
    EditText->installEventFilter(this);
    cmbSelect = new QComboBox(viewport);
    cmbSelect->setObjectName(QStringLiteral("cmbSelect"));
    cmbSelect->setEditable(true);
    cmbSelect->setInsertPolicy(QComboBox::NoInsert);
    cmbSelect->installEventFilter(this);
    cmbSelect->lineEdit()->installEventFilter(this);
    EditDate = new TypedDateEdit(viewport);
    EditDate->setObjectName(QStringLiteral("EditDate"));
    EditDate->setCalendarPopup(true);
    EditDate->installEventFilter(this);
    PanelLink = new QWidget(viewport);
    PanelLink->setObjectName(QStringLiteral("PanelLink"));
    auto* linkLayout = new QHBoxLayout(PanelLink);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->setSpacing(2);
    EditLink = new QLineEdit(PanelLink);
    EditLink->setObjectName(QStringLiteral("EditLink"));
    EditLink->setReadOnly(true);
    btnLink = new QPushButton(QStringLiteral(u"选择"), PanelLink);
    btnLink->setObjectName(QStringLiteral("btnLink"));
    btnClear = new QPushButton(QStringLiteral(u"清除"), PanelLink);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setToolTip(QStringLiteral(u"清除此项的值 (Delete)"));
    // The keyboard reaches the panel on its button: Enter picks, Delete clears, Tab moves on.
    PanelLink->setFocusProxy(btnLink);
    for (QPushButton* b : {btnLink, btnClear}) {
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }
    linkLayout->addWidget(EditLink, 1);
    linkLayout->addWidget(btnLink);
    linkLayout->addWidget(btnClear);
    ListMulti = new QListWidget(viewport);
    ListMulti->setObjectName(QStringLiteral("ListMulti"));
    ListMulti->setSelectionMode(QAbstractItemView::SingleSelection);
    ListMulti->setToolTip(QStringLiteral(u"单击或空格键勾选，回车确认"));
    ListMulti->installEventFilter(this);
    ImagePreview = new QLabel(this);
    ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
    ImagePreview->setFrameShape(QFrame::Box);
    ImagePreview->setAlignment(Qt::AlignCenter);
    ImagePreview->setStyleSheet(QStringLiteral("background: white;"));
    ImagePreview->installEventFilter(this);

    PopupMenuValue = new QMenu(this);
    PopupMenuValue->setObjectName(QStringLiteral("PopupMenuValue"));
    actClear = PopupMenuValue->addAction(QStringLiteral(u"清除"));
    actClear->setObjectName(QStringLiteral("actClear"));
}

void TfrmEditAContract::connectSignals() {
    const QList<QAction*> steps = PopupMenuRow->actions();
    for (int i = 0; i < steps.size(); ++i)
        connect(steps[i], &QAction::triggered, this, [this, i] { SaveRowStep(i + 1); });
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveData(); });
    // Ctrl+S saves from anywhere in the window, as in every office program.
    auto* save = new QShortcut(QKeySequence::Save, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [this] {
        if (!btnSave->isHidden())
            SaveData();
    });
    connect(btnLink, &QPushButton::clicked, this, &TfrmEditAContract::btnLinkClick);
    connect(btnClear, &QPushButton::clicked, this, [this] { clearRowValue(m_editRow); });
    connect(ListMulti, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int row = Grid->rowAt(pos.y());
        if (!isClearable(row))
            return;
        Grid->selectRow(row);
        actClear->setData(row);
        PopupMenuValue->popup(Grid->viewport()->mapToGlobal(pos));
    });
    connect(actClear, &QAction::triggered, this, [this] { clearRowValue(actClear->data().toInt()); });
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == ColValue)
            GridCellClick(row);
        else
            hideEditors();
    });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { GridCellDblClick(row); });
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        finishEdit();
        hideEditors();
    });
    connect(cmbSelect, &QComboBox::activated, this, [this] {
        if (m_editRow >= 0 && EditText->isHidden())
            finishEdit();
    });
}

bool TfrmEditAContract::ReadyDataFD(qint64 SelID, const QString& SelTypeCode, bool IsCopyNew,
                                    const QString& ActClassTitle) {
    m_form = RecordForm();
    m_form.SelID = SelID;
    m_form.SelTypeCode = SelTypeCode;
    m_form.IsCopyNew = IsCopyNew;
    m_form.ActClassTitle = ActClassTitle;
    lblTitle->setText(QStringLiteral(u"增/改 ") + ActClassTitle);
    if (!RunGuarded(
            m_prompt, [&] { m_form.ReadyDataFD(m_dm); }, QStringLiteral(u"连接服务器网络异常!\r\n")))
        return false;
    if (m_form.isLocked()) {
        btnSave->setVisible(false);
        btnRowStep->setVisible(false);
        lblTitle->setText(lblTitle->text() + QStringLiteral(u" 已审核锁定"));
    }
    fillGrid();
    buildDetailGrids();
    m_engine = std::make_unique<FormulaEngine>(m_form, m_dm, *this, m_session.DBPath);
    // Bill numbers and creation-time values, then every formula once, top to bottom.
    m_engine->ReadyCalculatedValues();
    m_loadedValues.clear();
    for (int r = 0; r < fieldRowCount(); ++r) {
        showRowValue(r);
        m_loadedValues << m_form.rows[r].Value;
    }
    if (Grid->rowCount() > 0)
        Grid->selectRow(0);
    m_placeStartFocus = true;
    focusFirstField();
    return true;
}

void TfrmEditAContract::focusFirstField() {
    int row = 0;
    while (row < fieldRowCount() && !isKeyboardStop(row))
        ++row;
    if (row >= fieldRowCount())
        row = 0;
    if (row < Grid->rowCount()) {
        Grid->setCurrentCell(row, ColValue);
        Grid->selectRow(row);
    }
    Grid->setFocus();
}

void TfrmEditAContract::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The clerk starts on the first field, whatever the window remembered from before.
    if (m_placeStartFocus) {
        m_placeStartFocus = false;
        focusFirstField();
    }
}

void TfrmEditAContract::fillGrid() {
    Grid->clearContents();
    Grid->setRowCount(fieldRowCount() + kEmptyRows);
    QFont valueFont = Grid->font();
    valueFont.setPointSize(kValuePointSize);
    for (int r = 0; r < Grid->rowCount(); ++r) {
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem;
            if (c == ColValue) {
                item->setBackground(Qt::white);
                item->setForeground(Qt::black);
                item->setFont(valueFont);
            }
            Grid->setItem(r, c, item);
        }
        if (r >= fieldRowCount())
            continue;
        const RecordField& f = m_form.rows[r];
        Grid->item(r, ColName)->setText(f.PropertyName);
        Grid->item(r, ColType)->setText(f.TypeName);
        Grid->item(r, ColDesp)->setText(f.FieldDesp);
        Grid->item(r, ColField)->setText(f.DataFieldA);
        Grid->item(r, ColFormat)->setText(f.FormatStr);
        Grid->item(r, ColDefault)->setText(f.DefaultValue);
        Grid->item(r, ColSelect)->setText(f.DefaultSelect);
        Grid->item(r, ColHis)->setText(QString::number(f.HisSelect));
        Grid->item(r, ColNoNull)->setText(QString::number(f.NoNull));
        Grid->item(r, ColCalc)->setText(f.CalcStr);
        showRowValue(r);
    }
}

void TfrmEditAContract::showRowValue(int row) {
    if (row < 0 || row >= fieldRowCount() || !Grid->item(row, ColValue))
        return;
    const QString& value = m_form.rows[row].Value;
    // Long values are drawn cut; the whole value is kept and saved.
    Grid->item(row, ColValue)
        ->setText(value.size() > kShownValueChars ? value.left(kShownValueChars) : value);
    markCheckedCell(row);
}

void TfrmEditAContract::valueChanged(int row) {
    showRowValue(row);
}

void TfrmEditAContract::formulaError(const QString& message) {
    m_prompt.warning(message);
}

void TfrmEditAContract::identityStatus(const QString& text, bool isError) {
    QString title = text;
    if (m_form.isLocked())
        title += QStringLiteral(u" 已审核锁定");
    lblTitle->setText(title);
    lblTitle->setStyleSheet(isError ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
}

void TfrmEditAContract::captionChanged(const QString& text) {
    setWindowTitle(text);
}

void TfrmEditAContract::setRowValue(int row, const QString& value) {
    if (row < 0 || row >= fieldRowCount() || m_form.isLocked())
        return;
    m_form.rows[row].Value = value;
    showRowValue(row);
    if (!m_engine)
        return;
    // Formula problems arrive through formulaError; anything else is shown, never passed on.
    RunGuarded(m_prompt, [&] { m_engine->CheckAutoCalc(m_form.rows[row].PropertyName, value); });
}

void TfrmEditAContract::btnLinkClick() {
    const int row = m_editRow;
    if (row < 0 || row >= fieldRowCount())
        return;
    if (m_form.rows[row].PropertyType == kTypePicture) {
        choosePicture(row);
        return;
    }
    if (!m_linkPicker)
        return;
    PanelLink->hide();
    const std::optional<QStringList> lines = m_linkPicker(m_form.rows[row].CalcStr);
    if (lines) {
        const RecordForm::LinkCopy copy = m_form.ApplyLinkedValues(*lines);
        for (const int target : copy.rows)
            showRowValue(target);
        if (!copy.missing.isEmpty())
            m_prompt.warning(MissingLinkFieldsMessage(copy.missing));
        if (m_engine)
            RunGuarded(m_prompt, [&] { m_engine->CheckAutoCalcRows(copy.rows); });
    }
    // The keyboard goes on from the field's panel, which shows what the field holds now.
    GridCellClick(row);
}

bool TfrmEditAContract::isClearable(int row) const {
    if (m_form.isLocked() || row < 0 || row >= fieldRowCount())
        return false;
    const RecordField& f = m_form.rows[row];
    return f.PropertyType == kTypePicture || (f.PropertyType == kTypeText && IsKeyLinkFormula(f.CalcStr));
}

void TfrmEditAContract::clearRowValue(int row) {
    if (!isClearable(row))
        return;
    const bool wasEditing = row == m_editRow;
    hideEditors();
    if (!m_form.rows[row].Value.isEmpty())
        setRowValue(row, QString());
    // The panel stays open on the emptied field, so that another value can be picked.
    if (!wasEditing || !GridCellClick(row)) {
        Grid->selectRow(row);
        Grid->setFocus();
    }
}

void TfrmEditAContract::dropUnusedPictures(const QStringList& names) {
    if (names.isEmpty())
        return;
    // Removing is tidying up: a picture that stays because the store cannot be read costs
    // nothing but room.
    try {
        RemoveUnusedPictures(m_dm.db(), m_session.DBPath, names);
    } catch (const std::exception&) {
    }
}

bool TfrmEditAContract::hasChanges() const {
    if (detailsDiffer())
        return true;
    for (int r = 0; r < fieldRowCount(); ++r)
        if (r >= m_loadedValues.size() || m_form.rows[r].Value != m_loadedValues[r])
            return true;
    return false;
}

void TfrmEditAContract::reject() {
    // A value still in its editor is a change too, also one the field cannot take: the
    // question covers it, and "no" leaves it in its editor.
    bool refused = !finishEdit(true);
    refused = !finishDetailEdits(true) || refused;
    if (!m_form.isLocked() && (refused || hasChanges())) {
        m_finishing = true; // the question takes the focus from the editor: nothing is stored meanwhile
        const bool giveUp =
            m_prompt.question(QStringLiteral(u"记录已修改，尚未保存。\r\n放弃修改并关闭吗？"));
        m_finishing = false;
        if (!giveUp)
            return;
    }
    hideEditors();
    // Pictures copied in for this record were never saved with it.
    dropUnusedPictures(m_storedPictures);
    m_storedPictures.clear();
    QDialog::reject();
}

bool TfrmEditAContract::SaveData() {
    if (!finishEdit() || !finishDetailEdits(false))
        return false;
    hideEditors();
    if (const QStringList empty = m_form.EmptyRequiredFields(); !empty.isEmpty() && !m_form.isLocked()) {
        m_prompt.warning(RequiredFieldsMessage(empty));
        // The clerk continues on the first of them.
        const int row = m_form.rowOf(empty.first());
        Grid->selectRow(row);
        Grid->scrollToItem(Grid->item(row, ColValue));
        if (!GridCellClick(row))
            Grid->setFocus();
        return false;
    }
    if (!confirmFailingChecks())
        return false;
    // Pictures the record held when it was opened, and those copied in since: the ones it no
    // longer holds go once the save is committed, unless another record uses them.
    QStringList pictures = m_storedPictures;
    for (int r = 0; r < fieldRowCount() && r < m_loadedValues.size(); ++r)
        if (m_form.rows[r].PropertyType == kTypePicture && !m_loadedValues[r].isEmpty())
            pictures << m_loadedValues[r];
    if (!m_form.isLocked())
        takeFilledLines();
    SaveResult result;
    try {
        result = tess::records::SaveData(m_dm, m_form);
    } catch (const std::exception& e) {
        result.message = StorageErrorText(ErrorText(e)) + u'\r';
    }
    if (result.status != SaveStatus::Saved) {
        if (!result.message.isEmpty())
            m_prompt.warning(result.message);
        return false;
    }
    m_contentChanged = true;
    m_storedPictures.clear();
    dropUnusedPictures(pictures);
    accept();
    return true;
}

void TfrmEditAContract::applyRowHeight(int n) {
    m_rowStep = n;
    int height = 52;
    if (n == 1) {
        // Sixteen rows to the grid's height, but never lower than a value's line: with detail
        // tables below, the grid is shorter and the rows would clip the values.
        QFont valueFont = Grid->font();
        valueFont.setPointSize(kValuePointSize);
        height = std::max(QFontMetrics(valueFont).height() + 6, (Grid->height() - 27) / 16);
    } else if (n == 3) {
        height = 78;
    }
    Grid->verticalHeader()->setDefaultSectionSize(height);
    Grid->verticalHeader()->setMinimumSectionSize(std::min(height, 20));
    const QList<QAction*> actions = PopupMenuRow->actions();
    if (n >= 1 && n <= actions.size())
        actions[n - 1]->setChecked(true);
}

void TfrmEditAContract::SaveRowStep(int n) {
    applyRowHeight(n);
    // The choice is a convenience; a file that cannot be written is not worth a message.
    DataFiles::WriteRowStep(n);
}

void TfrmEditAContract::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Editors sit over cells that move with the window.
    if (m_editRow >= 0) {
        finishEdit();
        hideEditors();
    }
}

bool EditRecord(TDM& dm, Session& session, UserPrompt& prompt, qint64 SelID, bool IsCopyNew,
                const QString& SelTypeCode, const QString& ActClassTitle, QWidget* parent) {
    TfrmEditAContract editor(dm, session, prompt, parent);
    if (!editor.ReadyDataFD(SelID, SelTypeCode, IsCopyNew, ActClassTitle))
        return false;
    prompt.execDialog(editor);
    return editor.ContentChanged();
}

} // namespace tess::records::ui
