#include "records/ui/TfrmEditAContract.h"

#include "common/DataFiles.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "convert/TextHelpers.h"
#include "records/FormulaEngine.h"
#include "records/FormulaTags.h"
#include "records/FormulaText.h"
#include "records/RecordStore.h"
#include "records/ui/RecordListCommands.h"
#include "records/ui/TfrmLongTextEdit.h"
#include "storage/TDM.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kShownValueChars = 100;

// A date pattern of a field as the date editor shows it: year, month and day runs as the
// stored text writes them (FormatDateText), everything else quoted so the editor never takes a
// letter for a time field.
QString QtDateFormat(const QString& formatStr) {
    const QString p = formatStr.isEmpty() ? QStringLiteral(u"yyyy-MM-dd") : formatStr;
    QString out;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty())
            out += u'\'' + QString(literal).replace(u'\'', QStringLiteral(u"''")) + u'\'';
        literal.clear();
    };
    int i = 0;
    const int n = int(p.size());
    while (i < n) {
        const QChar c = p[i];
        if (c == u'"' || c == u'\'') {
            const int close = int(p.indexOf(c, i + 1));
            const int end = close < 0 ? n : close;
            literal += p.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar lc = c.toLower();
        if (lc != u'y' && lc != u'm' && lc != u'd') {
            literal += c;
            ++i;
            continue;
        }
        int run = 0;
        while (i + run < n && p[i + run].toLower() == lc)
            ++run;
        i += run;
        flush();
        if (lc == u'y')
            out += run >= 3 ? QStringLiteral(u"yyyy") : QStringLiteral(u"yy");
        else if (lc == u'm')
            out += run >= 2 ? QStringLiteral(u"MM") : QStringLiteral(u"M");
        else
            out += run >= 2 ? QStringLiteral(u"dd") : QStringLiteral(u"d");
    }
    flush();
    return out;
}

bool isNumberKey(const QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
        return true;
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty())
        return true; // modifiers alone
    for (QChar c : text)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-')
            return false;
    return true;
}
} // namespace

TfrmEditAContract::TfrmEditAContract(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_session(session), m_prompt(prompt) {
    setObjectName(QStringLiteral("TfrmEditAContract"));
    setWindowTitle(QStringLiteral(u"增/改"));
    resize(900, 680);
    buildUi();
    hideEditors();
    // The row height chosen last time.
    if (const int saved = DataFiles::ReadRowStep(m_session.TempPath); saved == 2 || saved == 3)
        applyRowHeight(saved);
}

TfrmEditAContract::~TfrmEditAContract() = default;

void TfrmEditAContract::buildUi() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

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
    topBar->addWidget(btnBack);
    topBar->addWidget(lblTitle, 1);
    topBar->addWidget(btnRowStep);
    topBar->addWidget(btnSave);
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
        connect(a, &QAction::triggered, this, [this, i] { SaveRowStep(i + 1); });
    }
    btnRowStep->setMenu(PopupMenuRow);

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
    tabs->addTab(Grid, QStringLiteral(u"主表数据"));
    layout->addWidget(tabs, 1);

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
    EditDate = new QDateEdit(viewport);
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
    linkLayout->addWidget(EditLink, 1);
    linkLayout->addWidget(btnLink);
    ImagePreview = new QLabel(this);
    ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
    ImagePreview->setFrameShape(QFrame::Box);
    ImagePreview->setAlignment(Qt::AlignCenter);
    ImagePreview->setStyleSheet(QStringLiteral("background: white;"));
    ImagePreview->installEventFilter(this);

    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveData(); });
    connect(btnLink, &QPushButton::clicked, this, &TfrmEditAContract::btnLinkClick);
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
    try {
        m_form.ReadyDataFD(m_dm);
    } catch (const std::exception& e) {
        m_prompt.warning(QStringLiteral(u"连接服务器网络异常!") + QStringLiteral(u"\r\n") +
                         QString::fromUtf8(e.what()));
        return false;
    }
    if (m_form.isLocked()) {
        btnSave->setVisible(false);
        btnRowStep->setVisible(false);
        lblTitle->setText(lblTitle->text() + QStringLiteral(u" 已审核锁定"));
    }
    fillGrid();
    m_engine = std::make_unique<FormulaEngine>(m_form, m_dm, *this, m_session.DBPath);
    // Bill numbers and creation-time values, then every formula once, top to bottom.
    m_engine->ReadyCalculatedValues();
    for (int r = 0; r < fieldRowCount(); ++r)
        showRowValue(r);
    if (Grid->rowCount() > 0)
        Grid->selectRow(0);
    return true;
}

void TfrmEditAContract::fillGrid() {
    Grid->clearContents();
    Grid->setRowCount(fieldRowCount() + kEmptyRows);
    QFont valueFont = Grid->font();
    valueFont.setPointSize(13);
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
    // An exception must not cross the event loop; formula problems arrive through formulaError.
    try {
        m_engine->CheckAutoCalc(m_form.rows[row].PropertyName, value);
    } catch (const std::exception& e) {
        m_prompt.warning(QString::fromUtf8(e.what()));
    }
}

void TfrmEditAContract::hideEditors() {
    EditText->hide();
    cmbSelect->hide();
    EditDate->hide();
    PanelLink->hide();
    ImagePreview->hide();
    CurIsInputNum = false;
    m_editRow = -1;
}

void TfrmEditAContract::placeEditor(QWidget* editor, int row) {
    const QRect rect = Grid->visualRect(Grid->model()->index(row, ColValue));
    editor->setGeometry(rect);
    editor->show();
    editor->raise();
    editor->setFocus();
}

bool TfrmEditAContract::GridCellClick(int row) {
    finishEdit();
    hideEditors();
    if (m_form.isLocked() || row < 0 || row >= fieldRowCount())
        return false;
    const RecordField& f = m_form.rows[row];
    if (IsComputedFormula(f.CalcStr))
        return false;
    Grid->selectRow(row);
    Grid->scrollToItem(Grid->item(row, ColValue));
    CurEditDataType = f.PropertyType;
    switch (f.PropertyType) {
    case 1: // number
        m_editRow = row;
        CurIsInputNum = true;
        EditText->setText(RemoveCommas(f.Value));
        EditText->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        placeEditor(EditText, row);
        EditText->selectAll();
        return true;
    case 2: { // date
        m_editRow = row;
        EditDate->setDisplayFormat(QtDateFormat(f.FormatStr));
        EditDate->setSpecialValueText(QString());
        std::optional<QDate> date;
        if (f.Value.isEmpty()) {
            date = QDate::currentDate();
        } else if (!(date = ReadDateText(f.Value, f.FormatStr))) {
            bool failed = false;
            const QDateTime read = StrToDateLoose(f.Value, f.FormatStr, failed);
            if (!failed)
                date = read.date();
        }
        if (date) {
            EditDate->setDate(*date);
        } else {
            // Shown as it is stored, and kept unless the clerk picks a date: the editor's
            // lowest date stands for the stored text.
            EditDate->setSpecialValueText(f.Value);
            EditDate->setDate(EditDate->minimumDate());
            m_prompt.information(
                QStringLiteral(u"“%1”的日期值“%2”无法按格式“%3”读取，原值保留不变；"
                               u"如需修改，请选择新的日期。")
                    .arg(f.PropertyName, f.Value,
                         f.FormatStr.isEmpty() ? QStringLiteral(u"yyyy-MM-dd") : f.FormatStr));
        }
        m_dateShown = EditDate->date();
        placeEditor(EditDate, row);
        return true;
    }
    case 3: // long text: edited by a double click
        return false;
    case 4: { // picture
        m_editRow = row;
        EditLink->setText(f.Value);
        placeEditor(PanelLink, row);
        const QString file = m_session.TempPath + f.Value;
        if (!f.Value.isEmpty() && QFile::exists(file)) {
            m_previewLarge = false;
            ImagePreview->setPixmap(
                QPixmap(file).scaled(168, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            const QRect cellRect = Grid->visualRect(Grid->model()->index(row, ColValue));
            const QPoint inWindow = Grid->viewport()->mapTo(this, cellRect.topLeft());
            const int top = std::min(inWindow.y(), height() - 300);
            ImagePreview->setGeometry(width() - 168 - 4, top, 168, 200);
            ImagePreview->show();
            ImagePreview->raise();
        }
        return true;
    }
    default: // text
        m_editRow = row;
        EditText->setInputMethodHints(Qt::ImhNone);
        if (IsKeyLinkFormula(f.CalcStr)) {
            EditLink->setText(f.Value);
            placeEditor(PanelLink, row);
            return true;
        }
        if (!f.DefaultSelect.isEmpty() || f.HisSelect == 1) {
            const QSignalBlocker blocker(cmbSelect);
            cmbSelect->clear();
            if (!f.DefaultSelect.isEmpty()) {
                cmbSelect->addItems(f.DefaultSelect.split(u';'));
            } else {
                try {
                    cmbSelect->addItems(HistoryValues(m_dm, m_form.SelTypeCode, f.DataFieldA));
                } catch (const std::exception& e) {
                    // The field can still be typed, but a failing store is never hidden.
                    m_prompt.warning(QStringLiteral(u"读取历史值失败！\r\n错误原因：") +
                                     QString::fromUtf8(e.what()));
                }
            }
            cmbSelect->setEditText(f.Value);
            placeEditor(cmbSelect, row);
            return true;
        }
        EditText->setText(f.Value);
        placeEditor(EditText, row);
        return true;
    }
}

bool TfrmEditAContract::finishEdit() {
    if (m_finishing || m_editRow < 0 || m_editRow >= fieldRowCount())
        return true;
    m_finishing = true;
    const int row = m_editRow;
    const RecordField& f = m_form.rows[row];
    bool ok = true;
    QString value;
    if (!EditText->isHidden()) {
        const QString typed = EditText->text();
        if (f.FormatStr.isEmpty()) {
            value = typed;
        } else if (f.PropertyType == 1) {
            bool isNumber = false;
            const QString normal = NormalizeNumText(typed);
            const double number = normal.toDouble(&isNumber);
            if (!isNumber) {
                m_prompt.warning(QStringLiteral(u"“") + typed + QStringLiteral(u"”不是有效的数值。"));
                ok = false;
            } else {
                value = FormatFloat(number, FormatToZeroMask(f.FormatStr));
            }
        } else {
            value = NormalizeNumText(typed);
        }
    } else if (!cmbSelect->isHidden()) {
        value = cmbSelect->currentText();
    } else if (!EditDate->isHidden()) {
        // A date the clerk did not change keeps its stored text, whatever its layout.
        const bool unchanged = !f.Value.isEmpty() && EditDate->date() == m_dateShown;
        value = unchanged ? f.Value : FormatDateText(EditDate->date(), f.FormatStr);
    } else if (!PanelLink->isHidden()) {
        value = EditLink->text();
    } else {
        m_finishing = false;
        return true;
    }
    if (ok && value != f.Value)
        setRowValue(row, value);
    else if (ok)
        showRowValue(row);
    m_finishing = false;
    return ok;
}

void TfrmEditAContract::moveToNextRow() {
    const int row = m_editRow;
    const bool fromText = !EditText->isHidden();
    if (row < 0 || row + 1 >= Grid->rowCount())
        return;
    if (!finishEdit())
        return;
    hideEditors();
    const int next = row + 1;
    if (fromText && next < fieldRowCount() && m_form.rows[next].PropertyType == 2 &&
        m_form.rows[next].Value.isEmpty())
        setRowValue(next, FormatDateText(QDate::currentDate(), QStringLiteral(u"yyyy年MM月DD日")));
    Grid->selectRow(next);
    Grid->scrollToItem(Grid->item(next, ColValue));
    GridCellClick(next);
}

bool TfrmEditAContract::eventFilter(QObject* watched, QEvent* event) {
    if (!ImagePreview) // still being built
        return QDialog::eventFilter(watched, event);
    if (watched == Grid && event->type() == QEvent::Resize) {
        // The single height follows the grid's height; a height below 25 is too small to read.
        if (m_rowStep == 1 || Grid->verticalHeader()->defaultSectionSize() < 25)
            applyRowHeight(m_rowStep);
        return false;
    }
    if (watched == Grid->viewport() && event->type() == QEvent::Wheel) {
        finishEdit();
        hideEditors();
        return false;
    }
    if (watched == ImagePreview && event->type() == QEvent::MouseButtonRelease) {
        // A click switches between the small view and one that fills the window below the top bar.
        m_previewLarge = !m_previewLarge;
        const QString file = m_form.rows.value(m_editRow).Value;
        const QPixmap pixmap(m_session.TempPath + file);
        if (m_previewLarge) {
            const QRect area(0, 44, width(), height() - 44);
            ImagePreview->setGeometry(area);
            ImagePreview->setPixmap(
                pixmap.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            ImagePreview->setGeometry(width() - 172, 44, 168, 200);
            ImagePreview->setPixmap(pixmap.scaled(168, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        return true;
    }
    const bool isEditor = watched == EditText || watched == cmbSelect || watched == cmbSelect->lineEdit() ||
                          watched == EditDate;
    if (!isEditor)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == EditText && CurIsInputNum && !isNumberKey(key))
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The last field row keeps the selection; the empty rows below only give scroll room.
            if (m_editRow + 1 < fieldRowCount())
                moveToNextRow();
            else
                finishEdit();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        auto* focus = static_cast<QFocusEvent*>(event);
        // An open choice list takes the focus for a moment; nothing is stored then.
        if (focus->reason() == Qt::PopupFocusReason)
            return false;
        QWidget* now = QApplication::focusWidget();
        if (now && (now == cmbSelect || now == cmbSelect->lineEdit() || now == EditDate ||
                    EditDate->isAncestorOf(now)))
            return false;
        finishEdit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmEditAContract::GridCellDblClick(int row) {
    if (m_form.isLocked() || row < 0 || row >= fieldRowCount())
        return;
    const RecordField& f = m_form.rows[row];
    if (f.PropertyType != 3)
        return;
    TfrmLongTextEdit editor(QStringLiteral(u"修改") + f.PropertyName, f.Value, this);
    if (m_prompt.execDialog(editor) == QDialog::Accepted)
        setRowValue(row, editor.MemoResult());
}

void TfrmEditAContract::btnLinkClick() {
    const int row = m_editRow;
    if (row < 0 || row >= fieldRowCount() || !m_linkPicker)
        return;
    PanelLink->hide();
    const std::optional<QStringList> lines = m_linkPicker(m_form.rows[row].CalcStr);
    if (!lines)
        return;
    for (const QString& line : *lines) {
        const qsizetype eq = line.indexOf(u'=');
        const int target = m_form.rowOf(line.left(eq));
        if (eq < 0 || target < 0)
            break;
        m_form.rows[target].Value = line.mid(eq + 1);
        showRowValue(target);
    }
    if (!m_engine)
        return;
    try {
        for (int r = 1; r < fieldRowCount(); ++r)
            m_engine->CheckAutoCalc(m_form.rows[r].PropertyName, m_form.rows[r].Value);
    } catch (const std::exception& e) {
        m_prompt.warning(QString::fromUtf8(e.what()));
    }
}

bool TfrmEditAContract::SaveData() {
    if (!finishEdit())
        return false;
    hideEditors();
    SaveResult result;
    try {
        result = ::SaveData(m_dm, m_form);
    } catch (const std::exception& e) {
        result.message = QStringLiteral(u"存储错误！\r\n错误原因：") + QString::fromUtf8(e.what()) + u'\r';
    }
    if (result.status != SaveStatus::Saved) {
        if (!result.message.isEmpty())
            m_prompt.warning(result.message);
        return false;
    }
    m_contentChanged = true;
    accept();
    return true;
}

void TfrmEditAContract::applyRowHeight(int n) {
    m_rowStep = n;
    int height = 52;
    if (n == 1)
        height = std::max(1, (Grid->height() - 27) / 16);
    else if (n == 3)
        height = 78;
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
