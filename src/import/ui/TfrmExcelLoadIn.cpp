/*
 * A dialog that loads an xlsx workbook, previews one of its sheets, maps each record field to a
 * sheet column, takes the duplicate handling and then runs the import. Construction creates the
 * ExcelImport for the type code, builds and wires the widgets, and fills the mapping grid from the
 * import's fields. Loading a workbook replaces the reader and reads its first sheet through
 * RedySheet, which gathers the row-1 headers and a preview, auto-maps the fields and refreshes the
 * detail-sheet notes. m_columns holds, per field row, a 1-based index into m_headers, with 0 for
 * unmapped; Run receives it as it stands. While Run works, its progress callback pumps events, and
 * m_cancelled, set by the cancel button or by reject, makes the callback return false.
 */
#include "import/ui/TfrmExcelLoadIn.h"

#include "common/Choices.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "import/ExcelImport.h"
#include "import/ImportError.h"
#include "import/TXLSXReader.h"
#include "import/ui/SheetModel.h"
#include "import/ui/TfrmSelectGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::importing::ui {

namespace {
// Indices of the mapping grid's columns in the order of the headers given to MakeGrid;
// MapColumnCount bounds the cell loop in ReadyP.
enum MapColumn { MapName, MapColumnName, MapKind, MapUnique, MapRequired, MapExcel, MapColumnCount };

// Rows of a sheet shown before the import; the import itself reads them all.
constexpr int kPreviewRows = 200;

} // namespace

TfrmExcelLoadIn::TfrmExcelLoadIn(TDM& dm, Session& session, UserPrompt& prompt, const QString& typeCode,
                                 QWidget* parent)
    : QDialog(parent), OrderTypeCode(typeCode), m_dm(dm), m_session(session), m_prompt(prompt) {
    setObjectName(QStringLiteral("TfrmExcelLoadIn"));
    setWindowTitle(QStringLiteral(u"Excel数据导入"));
    resize(1100, 680);
    // The import must exist before ReadyP, which reads its fields to fill the grid and the
    // key-field combo.
    m_import = std::make_unique<ExcelImport>(m_dm, m_session.DBPath, OrderTypeCode);
    buildUi();
    ReadyP();
}

TfrmExcelLoadIn::~TfrmExcelLoadIn() = default;

void TfrmExcelLoadIn::buildUi() {
    layOut();
    connectSignals();
}

void TfrmExcelLoadIn::layOut() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    lblHint1 = MakeLabel(this, QStringLiteral(u"提示"));
    lblHint1->setObjectName(QStringLiteral("lblHint1"));
    top->addWidget(lblHint1, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setVisible(false);
    top->addWidget(ProgressBar1, 1);
    cmdCancel = MakeButton(this, "cmdCancel", QStringLiteral(u"取消"));
    cmdCancel->setVisible(false);
    top->addWidget(cmdCancel);
    TextCLose = MakeButton(this, "TextCLose", QStringLiteral(u"退出"));
    TextLoad = MakeButton(this, "TextLoad", QStringLiteral(u"导入"));
    // Enter in a field must neither import nor close the window.
    for (QPushButton* b : {TextCLose, TextLoad, cmdCancel})
        b->setAutoDefault(false);
    top->addWidget(TextCLose);
    top->addWidget(TextLoad);
    layout->addLayout(top);

    auto* page = new QGroupBox(QStringLiteral(u"请选择用于导入的Excel文件"), this);
    page->setObjectName(QStringLiteral("TabItem1"));
    auto* pageLayout = new QHBoxLayout(page);
    auto* splitter = new QSplitter(page);
    pageLayout->addWidget(splitter);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* sheetBar = new QHBoxLayout;
    TextLoadXlsx = MakeButton(left, "TextLoadXlsx", QStringLiteral(u"选择来源Xlsx数据"));
    sheetBar->addWidget(TextLoadXlsx);
    sheetBar->addWidget(MakeLabel(left, QStringLiteral(u"包含数据表")));
    cmbTables = new QComboBox(left);
    cmbTables->setObjectName(QStringLiteral("cmbTables"));
    cmbTables->setMinimumWidth(160);
    sheetBar->addWidget(cmbTables, 1);
    leftLayout->addLayout(sheetBar);
    leftLayout->addWidget(MakeLabel(left, QStringLiteral(u"第一行为列标题，其后每行导入为一条记录。")));
    lblPreview = MakeLabel(left, QString());
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    leftLayout->addWidget(lblPreview);
    GridSou = new QTableView(left);
    GridSou->setObjectName(QStringLiteral("GridSou"));
    // Parented to the view, so Qt deletes the model with it.
    m_sheetModel = new SheetModel(GridSou);
    GridSou->setModel(m_sheetModel);
    GridSou->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridSou->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridSou->verticalHeader()->setDefaultSectionSize(24);
    GridSou->horizontalHeader()->setDefaultSectionSize(64);
    leftLayout->addWidget(GridSou, 1);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* mapBar = new QHBoxLayout;
    mapBar->addWidget(MakeLabel(right, QStringLiteral(u"字段对应设定")), 1);
    Button2 = MakeButton(right, "Button2", QStringLiteral(u"自动对应"));
    Button3 = MakeButton(right, "Button3", QStringLiteral(u"对应设定"));
    mapBar->addWidget(Button2);
    mapBar->addWidget(Button3);
    rightLayout->addLayout(mapBar);
    Grid = MakeGrid(right, QStringLiteral("Grid"),
                    {QStringLiteral(u"指标名称"), QStringLiteral(u"字段名称"), QStringLiteral(u"指标类型"),
                     QStringLiteral(u"唯一性关键字段"), QStringLiteral(u"必填字段"),
                     QStringLiteral(u"对应Excel列")});
    // Both are still filled in ReadyP; the unique column always holds "N".
    Grid->setColumnHidden(MapUnique, true);
    Grid->setColumnHidden(MapRequired, true);
    Grid->horizontalHeader()->setStretchLastSection(true);
    rightLayout->addWidget(Grid, 1);
    auto* repeat = new QGroupBox(QStringLiteral(u"重复数据处理设定"), right);
    repeat->setObjectName(QStringLiteral("PanelRepeat"));
    auto* repeatLayout = new QVBoxLayout(repeat);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(MakeLabel(repeat, QStringLiteral(u"重复性判断指标")));
    cmbRepeatField = new QComboBox(repeat);
    cmbRepeatField->setObjectName(QStringLiteral("cmbRepeatField"));
    fieldRow->addWidget(cmbRepeatField, 1);
    repeatLayout->addLayout(fieldRow);
    auto* dealRow = new QHBoxLayout;
    dealRow->addWidget(MakeLabel(repeat, QStringLiteral(u"重复数据处理方式")));
    cmbRepeatDealType = new QComboBox(repeat);
    cmbRepeatDealType->setObjectName(QStringLiteral("cmbRepeatDealType"));
    // The order matters: chosenOptions takes index 1 as overwrite.
    cmbRepeatDealType->addItems(
        {QStringLiteral(u"不覆盖已有数据"), QStringLiteral(u"覆盖已有数据(多条重复以最后一条为准)")});
    dealRow->addWidget(cmbRepeatDealType, 1);
    repeatLayout->addLayout(dealRow);
    // What becomes of the sheets named as detail tables, said before the import.
    lblLines = MakeLabel(repeat, QString());
    lblLines->setObjectName(QStringLiteral("lblLines"));
    lblLines->setWordWrap(true);
    lblLines->setVisible(false);
    repeatLayout->addWidget(lblLines);
    rightLayout->addWidget(repeat);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(page, 1);
}

void TfrmExcelLoadIn::connectSignals() {
    connect(TextLoadXlsx, &QPushButton::clicked, this, &TfrmExcelLoadIn::TextLoadXlsxClick);
    connect(cmbTables, &QComboBox::currentIndexChanged, this, &TfrmExcelLoadIn::cmbTablesChange);
    connect(Button2, &QPushButton::clicked, this, &TfrmExcelLoadIn::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmExcelLoadIn::Button3Click);
    connect(TextLoad, &QPushButton::clicked, this, &TfrmExcelLoadIn::TextLoadClick);
    connect(TextCLose, &QPushButton::clicked, this, &TfrmExcelLoadIn::TextCLoseClick);
    // Only the flag is set here; the progress callback reads it on its next call, which the
    // processEvents in TextLoadClick lets this click reach while Run is going.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    // The detail-sheet notes depend on the chosen options, so both combos refresh them.
    connect(cmbRepeatField, &QComboBox::currentIndexChanged, this, &TfrmExcelLoadIn::showLineSheets);
    connect(cmbRepeatDealType, &QComboBox::currentIndexChanged, this, &TfrmExcelLoadIn::showLineSheets);
}

// Entry 0 of the key combo means no key, so field r sits at combo index r + 1 and chosenOptions
// reads the text only above 0.
void TfrmExcelLoadIn::ReadyP() {
    cmbRepeatField->clear();
    cmbRepeatField->addItem(QStringLiteral(u"不指定（记录均为新增）"));
    const QList<RecordField>& fields = m_import->Fields();
    Grid->setRowCount(int(fields.size()));
    for (int r = 0; r < fields.size(); ++r) {
        const RecordField& f = fields[r];
        const QStringList cells{f.PropertyName,
                                f.DataFieldA,
                                FieldStorageKind(f.PropertyType),
                                QStringLiteral("N"),
                                f.NoNull == 1 ? QStringLiteral("Y") : QStringLiteral("N"),
                                QString()};
        for (int c = 0; c < MapColumnCount; ++c)
            Grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        cmbRepeatField->addItem(f.PropertyName);
    }
    // One entry per grid row, 0 meaning no Excel column; Button3Click indexes it by grid row.
    m_columns = QList<int>(fields.size(), 0);
    if (Grid->rowCount() > 0)
        Grid->setCurrentCell(0, MapName);
}

void TfrmExcelLoadIn::TextLoadXlsxClick() {
    // The directory of the workbook read last, in this window or an earlier import.
    const QString dir = NowExcelFile.isEmpty() ? Choices::ImportDir.value(m_session.RootPath)
                                               : QFileInfo(NowExcelFile).absolutePath();
    const QString file = m_prompt.openFileName(QStringLiteral(u"选择用来导入的xlsx数据文件"), dir,
                                               QStringLiteral(u"Excel 数据文件(*.xlsx)"));
    // An empty name leaves the directory choice and the loaded workbook as they were.
    if (file.isEmpty())
        return;
    Choices::ImportDir.set(QFileInfo(file).absolutePath());
    LoadWorkbook(file);
}

// The file is read into a fresh reader, so a load that throws or returns false only warns and
// returns false, keeping the current workbook. On success the preview is emptied first, so if
// RedySheet finds no first sheet the grid shows nothing rather than the old workbook's rows.
bool TfrmExcelLoadIn::LoadWorkbook(const QString& fileName) {
    auto reader = std::make_unique<TXLSXReader>();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool loaded = false;
    QString failure;
    try {
        loaded = reader->LoadFromFile(fileName);
    } catch (const ImportError& e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty() || !loaded) {
        // The sheet list and the grids stay as they were.
        m_prompt.warning(failure.isEmpty() ? QStringLiteral(u"无法加载XLSX文件") : failure);
        return false;
    }
    m_sheetModel->setRows({}, {});
    m_reader = std::move(reader);
    NowExcelFile = fileName;
    {
        // Blocking keeps clear and the refill from calling cmbTablesChange for each change; the
        // first sheet is then read once, below.
        const QSignalBlocker blocker(cmbTables);
        cmbTables->clear();
        for (int i = 0; i < m_reader->GetSheetCount(); ++i)
            cmbTables->addItem(m_reader->GetSheet(i)->FName);
        cmbTables->setCurrentIndex(0);
    }
    RedySheet(0);
    return true;
}

// The index is -1 while the combo is empty.
void TfrmExcelLoadIn::cmbTablesChange(int index) {
    if (index >= 0)
        RedySheet(index);
}

// Rebuilds everything that depends on the shown sheet: headers, preview, row and column counts,
// the automatic mapping and the detail-sheet notes. With no reader or no such sheet nothing
// changes.
void TfrmExcelLoadIn::RedySheet(int SheetIdx) {
    const TXLSXWorksheet* sheet = m_reader ? m_reader->GetSheet(SheetIdx) : nullptr;
    if (!sheet)
        return;
    // One pass over the start of the sheet: the headers of row 1 and the first rows to show.
    std::vector<QString> headerTexts;
    QList<QStringList> preview;
    bool more = false;
    QString failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        sheet->ReadRows([&](const SheetRow& row) {
            if (row.row < 2) {
                if (row.row == 1)
                    for (const SheetCell& cell : row.cells) {
                        // Columns are 1-based; the list grows to the highest column holding a
                        // cell, so gaps stay empty. Cells in A and D give four entries, B and C
                        // empty.
                        if (size_t(cell.col) > headerTexts.size())
                            headerTexts.resize(size_t(cell.col));
                        headerTexts[size_t(cell.col) - 1] = sheet->CellText(row, cell);
                    }
                // Row 1 is only read for headers and is not counted in the preview.
                return true;
            }
            // Checked before adding, so the preview holds at most kPreviewRows rows; more is set
            // only when a further data row exists, and returning false ends the pass there.
            if (preview.size() >= kPreviewRows) {
                more = true;
                return false;
            }
            QStringList texts;
            for (const SheetCell& cell : row.cells) {
                if (cell.col > 1024)
                    continue; // far beyond any header shown
                // Pads so column n lands at index n - 1; a row with a cell only in C gives two
                // empty strings and then its text.
                while (texts.size() < cell.col)
                    texts.append(QString());
                texts[cell.col - 1] = sheet->CellText(row, cell);
            }
            preview.append(texts);
            return true;
        });
    } catch (const ImportError& e) {
        failure = e.message();
    }
    QApplication::restoreOverrideCursor();
    // After a read failure the headers and rows gathered before it are still shown.
    if (!failure.isEmpty())
        m_prompt.warning(failure);

    // m_sheetHeaders pairs each non-empty cleaned header with its column for AutoMapping, and
    // FieldList lists them for the manual choice. m_headers keeps one entry per column up to the
    // last headed one, blanks included, so a mapping value c names m_headers[c - 1]. Cleaned
    // headers Name, empty, Qty in A to C give pairs (1, Name) and (3, Qty) and three m_headers.
    m_headers.clear();
    FieldList.clear();
    m_sheetHeaders.clear();
    int lastHeaded = 0;
    for (size_t c = 0; c < headerTexts.size(); ++c) {
        const QString h = ExcelImport::CleanHeader(headerTexts[c]);
        if (h.isEmpty())
            continue;
        m_sheetHeaders.emplace_back(int(c) + 1, h);
        FieldList.append(h);
        lastHeaded = int(c) + 1;
    }
    // Columns after the last headed one are never imported, so they are not shown either.
    for (int c = 1; c <= lastHeaded; ++c)
        m_headers.append(ExcelImport::CleanHeader(headerTexts[size_t(c) - 1]));
    // The sheet's declared extents win when present; FMaxRow - 1 leaves out the header row.
    NowTblCols = sheet->FMaxCol > 0 ? sheet->FMaxCol : lastHeaded;
    NowTblRows = sheet->FMaxRow > 1 ? sheet->FMaxRow - 1 : int(preview.size());
    // The larger of the two is shown, since a sheet with no declared size falls back to the
    // preview count.
    if (more)
        lblPreview->setText(QStringLiteral(u"预览前 %1 行（共约 %2 行），导入时读取全部行。")
                                .arg(preview.size())
                                .arg(std::max<qsizetype>(NowTblRows, preview.size())));
    else
        lblPreview->setText(QStringLiteral(u"共 %1 行数据。").arg(preview.size()));
    m_sheetModel->setRows(std::move(preview), m_headers);
    // Remaps every field automatically, replacing any manual choices made for the previous sheet.
    Button2Click();
    showLineSheets();
}

// Key entry 0 leaves keyField at its default; deal-type index 1 means overwrite, 0 keeps existing
// data.
ExcelImport::Options TfrmExcelLoadIn::chosenOptions() const {
    ExcelImport::Options options;
    if (cmbRepeatField->currentIndex() > 0)
        options.keyField = cmbRepeatField->currentText();
    options.overwrite = cmbRepeatDealType->currentIndex() == 1;
    return options;
}

// Asks the import which sheets are detail sheets of the current one and shows its notes for the
// chosen options; with no workbook or no notes the label hides.
void TfrmExcelLoadIn::showLineSheets() {
    const TXLSXWorksheet* sheet = m_reader ? m_reader->GetSheet(cmbTables->currentIndex()) : nullptr;
    const QStringList notes =
        sheet ? ExcelImport::LineSheetNotes(m_import->LineSheets(*m_reader, *sheet), chosenOptions())
              : QStringList();
    lblLines->setText(notes.join(u'\n'));
    lblLines->setVisible(!notes.isEmpty());
}

void TfrmExcelLoadIn::Button2Click() {
    // Replaces the whole mapping with the import's own column choice per field.
    m_columns = m_import->AutoMapping(m_sheetHeaders);
    showMapping();
}

void TfrmExcelLoadIn::Button3Click() {
    // The grid row is the field row; nothing happens without a selected row or a headed column to
    // offer.
    const int row = Grid->currentRow();
    if (row < 0 || FieldList.isEmpty())
        return;
    const std::optional<QString> chosen = SelectGroup(m_prompt, FieldList, this);
    if (!chosen)
        return;
    // indexOf finds the leftmost match, so a duplicated cleaned header maps to its first column;
    // choosing Qty among Name, empty, Qty stores 3. A name not found gives -1 + 1 = 0, unmapped.
    m_columns[row] = int(m_headers.indexOf(*chosen)) + 1;
    showMapping();
}

void TfrmExcelLoadIn::showMapping() {
    for (int r = 0; r < Grid->rowCount() && r < m_columns.size(); ++r) {
        const int c = m_columns[r];
        // 0 and any index beyond the current headers show an empty cell.
        Grid->item(r, MapExcel)->setText(c > 0 && c <= m_headers.size() ? m_headers[c - 1] : QString());
    }
}

// While Run pumps events, every control that could change the input, start another import or close
// the window is disabled; only the progress bar and Cancel appear.
void TfrmExcelLoadIn::setRunning(bool running) {
    m_running = running;
    for (QWidget* w : std::initializer_list<QWidget*>{TextLoad, TextCLose, TextLoadXlsx, Button2, Button3,
                                                      cmbTables, cmbRepeatField, cmbRepeatDealType, Grid})
        w->setEnabled(!running);
    ProgressBar1->setVisible(running);
    cmdCancel->setVisible(running);
}

void TfrmExcelLoadIn::TextLoadClick() {
    const TXLSXWorksheet* sheet = m_reader ? m_reader->GetSheet(cmbTables->currentIndex()) : nullptr;
    // No preview rows means the sheet has nothing below its header row.
    if (!sheet || m_sheetModel->rowCount() == 0) {
        m_prompt.information(QStringLiteral(u"请选择要导入的数据表！"));
        return;
    }
    const ExcelImport::Options options = chosenOptions();

    m_cancelled = false;
    setRunning(true);
    // The range matches the permille the progress callback passes.
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    lblHint1->setText(QStringLiteral(u"导入进度：已读 0 行"));
    ExcelImport::Summary summary;
    QString failure;
    // The window answers while the rows are read: the progress and a cancel are looked at a
    // few times a second, whatever the size of the sheet.
    QElapsedTimer shown;
    int rowsRead = 0;
    const auto showProgress = [&](int rows, int permille) {
        // The sheet's declared size gives the total when it has one.
        lblHint1->setText(sheet->FMaxRow > 1
                              ? QStringLiteral(u"导入进度：%1/%2").arg(rows).arg(sheet->FMaxRow - 1)
                              : QStringLiteral(u"导入进度：已读 %1 行").arg(rows));
        ProgressBar1->setValue(permille);
    };
    try {
        summary = m_import->Run(*m_reader, *sheet, m_columns, options, [&](int rows, int permille) {
            rowsRead = rows;
            // The timer is invalid until started, so the first call always updates; after that at
            // most one update per 50 ms. processEvents lets the cancel click and a close reach the
            // window.
            if (!shown.isValid() || shown.elapsed() >= 50) {
                showProgress(rows, permille);
                QApplication::processEvents();
                shown.start();
            }
            // Returning false asks Run to stop.
            return !m_cancelled;
        });
    } catch (const std::exception& e) {
        failure = ErrorText(e);
    }
    setRunning(false);
    if (!failure.isEmpty()) {
        lblHint1->setText(QStringLiteral(u"提示"));
        m_prompt.warning(failure);
        return;
    }
    // The last rows came in between two updates; the summary is read beside the final count.
    showProgress(rowsRead, 1000);
    QString text = ExcelImport::SummaryText(summary);
    if (!summary.formulaErrors.isEmpty())
        text += QStringLiteral(u"\n\n") + summary.formulaErrors.first();
    // Reported as imported only when a row was added or updated; OpenExcelImport returns this.
    m_imported = summary.added + summary.updated > 0;
    m_prompt.information(text);
    accept();
}

void TfrmExcelLoadIn::TextCLoseClick() {
    reject();
}

// QDialog sends Escape and the title-bar close here too, so during an import they only cancel it.
void TfrmExcelLoadIn::reject() {
    if (m_running) {
        m_cancelled = true; // the running import stops and writes nothing
        return;
    }
    QDialog::reject();
}

// Shows the window modally under RunGuarded and reports whether anything was imported; if the body
// does not finish, the result stays false.
bool OpenExcelImport(TDM& dm, Session& session, UserPrompt& prompt, const QString& typeCode,
                     QWidget* parent) {
    bool imported = false;
    RunGuarded(prompt, [&] {
        TfrmExcelLoadIn window(dm, session, prompt, typeCode, parent);
        prompt.execDialog(window);
        imported = window.imported();
    });
    return imported;
}

} // namespace tess::importing::ui
