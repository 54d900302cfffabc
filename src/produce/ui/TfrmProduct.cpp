/*
 * Runs the production window for one record category. ReadyData loads the category's fields,
 * records and base documents through ProductionEngine, fills both grids and restores the
 * remembered prefix fields. It must succeed before the window is shown, which OpenProductWindow
 * ensures. TextStartProductClick builds a ProductionRequest from the grids and controls, asks for
 * confirmation, then runs the engine synchronously while pumping events. m_running, m_printing and
 * m_stopRequested are shared with done() and the stop button, so closing during a run only asks it
 * to stop. When the window does close, FormCloseQuery saves the prefix choice.
 */
#include "produce/ui/TfrmProduct.h"

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "produce/FormattedPlaceholders.h"
#include "produce/Launchers.h"
#include "produce/ui/ProductChoices.h"
#include "produce/ui/ProductRecordModel.h"
#include "storage/TDM.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::produce::ui {

namespace {
// This order must match the header labels set in layOutSelection and the cells built in ReadyData.
enum ModColumn { ModId, ModDocType, ModExt, ModTitle, ModChosen, ModCopies, ModColumnCount };

// Whether a document is chosen lives only in its cell's text; isChosen compares that text with
// this one string.
const QString& yes() {
    static const QString s = QStringLiteral(u"Yes");
    return s;
}

} // namespace

TfrmProduct::TfrmProduct(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_session(session), m_prompt(prompt),
      m_engine(std::make_unique<ProductionEngine>(dm, session.DBPath, session.TempPath)) {
    setObjectName(QStringLiteral("TfrmProduct"));
    setWindowTitle(QStringLiteral(u"文档生成"));
    ResizeWithinScreen(this, QSize(1100, 760));
    // Called at the end of a run, and only when it is set.
    m_openDirectory = [this](const QString& dir) {
        StartProgram(OpenDirectoryPlan(dir), this, [this, dir](const LaunchResult& r) {
            if (r.ok())
                return;
            // A missing directory is named as it is; otherwise the documents are written and
            // only the file manager is missing or failed, which is said with its reason.
            m_prompt.warning(QFileInfo(dir).isDir()
                                 ? QStringLiteral(u"文档已生成，但无法打开输出目录：\r\n") + r.error
                                 : r.error);
        });
    };
    // Wraps the chosen print tool, file and copy count into a launch plan and hands the completion
    // callback through unchanged.
    m_print = [this](const QString& file, PrintTool tool, int copies, LaunchDone done) {
        StartProgram(PrintPlan(tool, file, copies), this, std::move(done));
    };
    buildUi();

    // The documents directory, or the directory chosen last time.
    // A desktop without a documents directory falls back to the home directory, which exists.
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The fallback order is the documents directory, then the session root, then the home
    // directory.
    if (documents.isEmpty() || !QDir(documents).exists())
        documents = m_session.RootPath.isEmpty() ? QDir::homePath() : m_session.RootPath;
    EditPath->setText(documents);
    // The remembered directory replaces the default only when one was read.
    const QString last = DataFiles::ReadLastPath(m_session.TempPath);
    if (!last.isEmpty())
        EditPath->setText(last);
    FileFJ = DataFiles::ReadPrefixLines(m_session.DBPath);

    // rbWps is already checked when it is built, so this only moves the choice to the saved tool.
    switch (PrintToolFromKey(DataFiles::ReadPrintTool(m_session.TempPath))) {
    case PrintTool::LibreOffice:
        rbLibre->setChecked(true);
        break;
    case PrintTool::SystemPdf:
        rbSystem->setChecked(true);
        break;
    case PrintTool::Wps:
        rbWps->setChecked(true);
        break;
    }
    // The choice is remembered as soon as it is made; failing to remember it stops nothing.
    for (QRadioButton* rb : {rbWps, rbLibre, rbSystem})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                DataFiles::WritePrintTool(PrintToolKey(chosenPrintTool()));
        });
}

TfrmProduct::~TfrmProduct() {
    // Mirrors done(), which refuses to close while a preview is pending, so members are not
    // destroyed under it.
    waitForPreview();
}

void TfrmProduct::buildUi() {
    layOut();
    // The connections refer to the widgets that layOut creates, so layOut must run first.
    connectSignals();
}

void TfrmProduct::layOut() {
    auto* layout = new QVBoxLayout(this);
    layOutSelection(layout);
    layOutRunControls(layout);
    layOutOutputs(layout);
}

// Top: base documents and records side by side.
void TfrmProduct::layOutSelection(QVBoxLayout* layout) {
    auto* topBar = new QHBoxLayout;
    topBar->addWidget(MakeLabel(this, QStringLiteral(u"已选中底版：")));
    topBar->addStretch(1);
    TextPreview = MakeButton(this, QStringLiteral("TextPreview"), QStringLiteral(u"预览"));
    topBar->addWidget(TextPreview);
    TextClose = MakeButton(this, QStringLiteral("TextClose"), QStringLiteral(u"关闭"));
    topBar->addWidget(TextClose);
    layout->addLayout(topBar);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    GridMod = new QTableWidget(0, ModColumnCount, splitter);
    GridMod->setObjectName(QStringLiteral("GridMod"));
    GridMod->setHorizontalHeaderLabels({QStringLiteral(u"ID"), QStringLiteral(u"DocTypeInt"),
                                        QStringLiteral(u"文档类型"), QStringLiteral(u"底版名称"),
                                        QStringLiteral(u"是否生成"), QStringLiteral(u"打印份数")});
    // The ID and document-type columns stay hidden but keep the values each row carries.
    GridMod->setColumnHidden(ModId, true);
    GridMod->setColumnHidden(ModDocType, true);
    GridMod->setColumnWidth(ModExt, 80);
    GridMod->setColumnWidth(ModTitle, 360);
    GridMod->setColumnWidth(ModChosen, 80);
    // Cells cannot be edited; the chosen state changes only by double-clicking, in
    // GridModCellDblClick.
    GridMod->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridMod->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMod->verticalHeader()->setVisible(false);
    GridMod->horizontalHeader()->setStretchLastSection(true);

    auto* recordsBox = new QWidget(splitter);
    auto* recordsLayout = new QVBoxLayout(recordsBox);
    recordsLayout->setContentsMargins(0, 0, 0, 0);
    recordsLayout->addWidget(MakeLabel(recordsBox, QStringLiteral(u"已选中数据记录：")));
    GridData = new QTableView(recordsBox);
    GridData->setObjectName(QStringLiteral("GridData"));
    m_recordModel = new ProductRecordModel(this);
    GridData->setModel(m_recordModel);
    GridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridData->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridData->verticalHeader()->setVisible(false);
    GridData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridData->verticalHeader()->setDefaultSectionSize(24);
    GridData->horizontalHeader()->setFixedHeight(26);
    recordsLayout->addWidget(GridData, 1);
    splitter->setSizes({180, 300});
    layout->addWidget(splitter, 1);
}

// Middle: output names and directory, start and progress.
void TfrmProduct::layOutRunControls(QVBoxLayout* layout) {
    auto* middle = new QGridLayout;
    middle->addWidget(MakeLabel(this, QStringLiteral(u"输出文件名前附加：")), 0, 0);
    cmbTitleFields = new QComboBox(this);
    cmbTitleFields->setObjectName(QStringLiteral("cmbTitleFields"));
    // Editable, so the current text may be something typed that is not a field name; it is stored
    // as typed when the window closes.
    cmbTitleFields->setEditable(true);
    cmbTitleFields->setMinimumWidth(160);
    middle->addWidget(cmbTitleFields, 0, 1);
    middle->addWidget(MakeLabel(this, QStringLiteral(u"附加2：")), 0, 2);
    cmbTitleFields2 = new QComboBox(this);
    cmbTitleFields2->setObjectName(QStringLiteral("cmbTitleFields2"));
    cmbTitleFields2->setEditable(true);
    cmbTitleFields2->setMinimumWidth(160);
    middle->addWidget(cmbTitleFields2, 0, 3);
    middle->addWidget(MakeLabel(this, QStringLiteral(u"文书输出目标目录：")), 1, 0);
    EditPath = new QLineEdit(this);
    EditPath->setObjectName(QStringLiteral("EditPath"));
    middle->addWidget(EditPath, 1, 1, 1, 3);
    TextEditRec = MakeButton(this, QStringLiteral("TextEditRec"), QStringLiteral(u"选择目录"));
    middle->addWidget(TextEditRec, 1, 4);
    TextStartProduct = MakeButton(this, QStringLiteral("TextStartProduct"), QStringLiteral(u"开始生成"));
    middle->addWidget(TextStartProduct, 1, 5);
    chkPdf = new QCheckBox(QStringLiteral(u"同时输出PDF"), this);
    chkPdf->setObjectName(QStringLiteral("chkPdf"));
    middle->addWidget(chkPdf, 0, 5);
    TextStopProduct = MakeButton(this, QStringLiteral("TextStopProduct"), QStringLiteral(u"停止"));
    // Disabled until pauseControls enables it for a run.
    TextStopProduct->setEnabled(false);
    middle->addWidget(TextStopProduct, 1, 6);
    LabelHint = new QLabel(QStringLiteral(u"输出进度提示："), this);
    LabelHint->setObjectName(QStringLiteral("LabelHint"));
    middle->addWidget(LabelHint, 2, 0, 1, 2);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A range of 0 to 1 shows an empty bar; a range of 0 to 0 would show a busy indicator.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    middle->addWidget(ProgressBar, 2, 2, 1, 4);
    middle->setColumnStretch(3, 1);
    layout->addLayout(middle);
}

// Bottom: outputs and printing.
void TfrmProduct::layOutOutputs(QVBoxLayout* layout) {
    auto* bottom = new QHBoxLayout;
    auto* outputs = new QVBoxLayout;
    outputs->addWidget(MakeLabel(this, QStringLiteral(u"已输出文件：")));
    ListBoxSuccess = new QListWidget(this);
    ListBoxSuccess->setObjectName(QStringLiteral("ListBoxSuccess"));
    // Every row is one file name on one line: the list is laid out without measuring each of
    // the thousands a long run adds while it goes on.
    ListBoxSuccess->setUniformItemSizes(true);
    outputs->addWidget(ListBoxSuccess, 1);
    bottom->addLayout(outputs, 1);

    auto* printColumn = new QVBoxLayout;
    printColumn->addWidget(MakeLabel(this, QStringLiteral(u"打印工具：")));
    auto* printTool = new QGroupBox(this);
    printTool->setObjectName(QStringLiteral("PrintTool"));
    auto* toolLayout = new QVBoxLayout(printTool);
    rbWps = new QRadioButton(QStringLiteral(u"WPS Office"), printTool);
    rbWps->setObjectName(QStringLiteral("rbWps"));
    rbWps->setChecked(true);
    rbLibre = new QRadioButton(QStringLiteral(u"LibreOffice"), printTool);
    rbLibre->setObjectName(QStringLiteral("rbLibre"));
    rbSystem = new QRadioButton(QStringLiteral(u"系统打印（PDF）"), printTool);
    rbSystem->setObjectName(QStringLiteral("rbSystem"));
    toolLayout->addWidget(rbWps);
    toolLayout->addWidget(rbLibre);
    toolLayout->addWidget(rbSystem);
    printColumn->addWidget(printTool);
    for (const QString& hint :
         {QStringLiteral(u"终端中执行以下指令安装："), QStringLiteral(u"sudo apt update"),
          QStringLiteral(u"sudo apt install libreoffice -y"), QStringLiteral(u"应用商店安装WPS")})
        printColumn->addWidget(MakeLabel(this, hint));
    TextPrintOne = MakeButton(this, QStringLiteral("TextPrintOne"), QStringLiteral(u"打印选定文件"));
    TextPrintAll =
        MakeButton(this, QStringLiteral("TextPrintAll"), QStringLiteral(u"连续打印已输出单面打印文件"));
    printColumn->addWidget(TextPrintOne);
    printColumn->addWidget(TextPrintAll);
    printColumn->addStretch(1);
    bottom->addLayout(printColumn);
    layout->addLayout(bottom, 1);
}

void TfrmProduct::connectSignals() {
    connect(TextClose, &QPushButton::clicked, this, &TfrmProduct::TextCloseClick);
    connect(TextEditRec, &QPushButton::clicked, this, &TfrmProduct::TextEditRecClick);
    connect(TextStartProduct, &QPushButton::clicked, this, &TfrmProduct::TextStartProductClick);
    connect(TextPreview, &QPushButton::clicked, this, &TfrmProduct::TextPreviewClick);
    connect(TextStopProduct, &QPushButton::clicked, this, &TfrmProduct::TextStopProductClick);
    connect(TextPrintOne, &QPushButton::clicked, this, &TfrmProduct::TextPrintOneClick);
    connect(TextPrintAll, &QPushButton::clicked, this, &TfrmProduct::TextPrintAllClick);
    connect(GridMod, &QTableWidget::cellDoubleClicked, this, &TfrmProduct::GridModCellDblClick);
}

QString TfrmProduct::EditPathText() const {
    return EditPath->text();
}

void TfrmProduct::ReadyGridFD() {
    cmbTitleFields->clear();
    cmbTitleFields2->clear();
    // This can throw; ReadyData catches the exception and reports it as a network failure.
    m_fields = m_engine->Fields(ActTypeCode);
    for (const FieldDefinition& f : m_fields) {
        cmbTitleFields->addItem(f.PropertyName);
        cmbTitleFields2->addItem(f.PropertyName);
    }
    // The first prefix defaults to the first field. The second starts with no selection, so its
    // current text is empty.
    cmbTitleFields->setCurrentIndex(m_fields.isEmpty() ? -1 : 0);
    cmbTitleFields2->setCurrentIndex(-1);
}

bool TfrmProduct::ReadyData(const QString& TypeCode, const QList<qint64>& IDs) {
    ActTypeCode = TypeCode;
    SelIDList = IDs;
    try {
        ReadyGridFD();
    } catch (const std::exception&) {
        m_prompt.warning(QStringLiteral(u"连接服务器网络异常!"));
        return false;
    }
    // On failure RunGuarded returns false and the window is not opened.
    if (!RunGuarded(m_prompt, [&] {
            m_recordModel->setRecords(m_fields, m_engine->Records(ActTypeCode, SelIDList, m_fields));
            m_documents = m_engine->BaseDocuments(ActTypeCode);
        }))
        return false;
    GridData->setColumnHidden(0, true);
    GridData->setColumnWidth(1, 60);
    GridData->setColumnHidden(2, true);
    // A stored column width of 0 means 100 pixels.
    for (int i = 0; i < m_fields.size(); ++i)
        GridData->setColumnWidth(ProductRecordModel::kFirstFieldCol + i,
                                 m_fields[i].ColWidth == 0 ? 100 : m_fields[i].ColWidth);

    // Row r of the grid corresponds to m_documents[r]; TextStartProductClick relies on this when
    // it picks documents by row.
    GridMod->setRowCount(int(m_documents.size()));
    for (int r = 0; r < m_documents.size(); ++r) {
        const BaseDocument& d = m_documents[r];
        const QStringList cells{QString::number(d.ID),
                                QString::number(d.DocType),
                                d.Extension(),
                                d.DocTitle,
                                d.DefaultSelect == 0 ? yes() : QStringLiteral(u"No"),
                                QString::number(d.PrintCopys)};
        for (int c = 0; c < ModColumnCount; ++c)
            GridMod->setItem(r, c, new QTableWidgetItem(cells[c]));
        paintGridModRow(r);
    }
    ReadyHisTitle();
    return true;
}

bool TfrmProduct::isChosen(int row) const {
    const QTableWidgetItem* item = GridMod->item(row, ModChosen);
    return item && item->text() == yes();
}

void TfrmProduct::paintGridModRow(int row) {
    // Base documents left out of the run are shown on light yellow.
    const QBrush brush = isChosen(row) ? QBrush() : QBrush(QColor(0xFF, 0xFA, 0xCD));
    for (int c = 0; c < ModColumnCount; ++c)
        if (QTableWidgetItem* item = GridMod->item(row, c))
            item->setBackground(brush);
}

void TfrmProduct::GridModCellDblClick(int row, int) {
    QTableWidgetItem* item = GridMod->item(row, ModChosen);
    if (!item)
        return;
    // Toggles between "Yes" and "No", then recolours the row to match.
    item->setText(isChosen(row) ? QStringLiteral(u"No") : yes());
    paintGridModRow(row);
}

void TfrmProduct::ReadyHisTitle() {
    // A remembered field is restored only if it still exists in the combo box; otherwise the
    // defaults from ReadyGridFD stay.
    const PrefixChoice choice = FindPrefixChoice(FileFJ, ActTypeCode);
    if (!choice.found)
        return;
    if (!choice.first.isEmpty()) {
        const int i = cmbTitleFields->findText(choice.first);
        if (i >= 0)
            cmbTitleFields->setCurrentIndex(i);
    }
    if (!choice.second.isEmpty()) {
        const int i = cmbTitleFields2->findText(choice.second);
        if (i >= 0)
            cmbTitleFields2->setCurrentIndex(i);
    }
}

void TfrmProduct::FormCloseQuery() {
    // With no category loaded there is nothing to store under.
    if (ActTypeCode.isEmpty())
        return;
    // Stores the current text, which is empty for a prefix with no selection.
    StorePrefixChoice(FileFJ, ActTypeCode, cmbTitleFields->currentText(), cmbTitleFields2->currentText());
    // Remembering the prefix fields is a convenience; closing goes on when it cannot be saved.
    DataFiles::WritePrefixLines(m_session.DBPath, FileFJ);
}

void TfrmProduct::done(int result) {
    // The window cannot go while a run or printing is under way: closing it stops that instead.
    // A preview being made takes a few seconds: the window waits for it.
    if (m_preview)
        return;
    if (m_running || m_printing) {
        // The window stays open; the run sees the request through request.Cancelled, and the clerk
        // closes the window again afterwards.
        m_stopRequested = true;
        return;
    }
    FormCloseQuery();
    QDialog::done(result);
}

void TfrmProduct::TextStopProductClick() {
    m_stopRequested = true;
}

void TfrmProduct::TextCloseClick() {
    // Goes through done(), so the same run and preview guards apply.
    accept();
}

void TfrmProduct::TextEditRecClick() {
    const QString chosen =
        m_prompt.existingDirectory(QStringLiteral(u"选择文书输出目标目录"), EditPath->text());
    if (chosen.isEmpty())
        return;
    const QString dir = DataFiles::DirWithSlash(chosen);
    EditPath->setText(dir);
    // A failed write is reported, but the chosen directory stays in the field for this run.
    if (!DataFiles::WriteLastPath(dir))
        m_prompt.warning(
            QStringLiteral(u"创建文件目录配置文件失败，请关闭程序，然后以管理员身份运行本软件。"));
}

void TfrmProduct::TextStartProductClick() {
    if (EditPath->text().isEmpty()) {
        m_prompt.information(QStringLiteral(u"目标输出路径未指定。"));
        return;
    }
    // The normalised text, with a trailing slash, becomes the request's OutputDir below.
    EditPath->setText(DataFiles::DirWithSlash(EditPath->text()));
    ListBoxSuccess->clear();
    // m_listed collects this run's successful documents; it is used for PDF conversion and as the
    // run's result.
    m_listed.clear();

    ProductionRequest request;
    request.TypeCode = ActTypeCode;
    // Every record loaded into the model goes into the run, not just the rows selected in the
    // view.
    for (const ProductionRecord& r : m_recordModel->records())
        request.RecordIds.append(r.ID);
    for (int row = 0; row < GridMod->rowCount(); ++row)
        if (isChosen(row))
            request.Documents.append(m_documents[row]);
    request.TitleField = cmbTitleFields->currentText();
    request.TitleField2 = cmbTitleFields2->currentText();
    request.OutputDir = EditPath->text();
    if (request.Documents.isEmpty()) {
        m_prompt.information(
            QStringLiteral(u"没有选中要生成的底版：请在底版列表中双击，将“是否生成”设为 Yes。"));
        return;
    }
    // The checks run in order. Declining either one returns before any run state or control is
    // changed.
    if (!confirmUnknownPlaceholders(request.Documents) || !confirmRecordAudit(request.RecordIds))
        return;

    const int total = int(request.RecordIds.size());
    // With no records the range stays 0 to 1 instead of turning into a busy indicator.
    ProgressBar->setRange(0, std::max(1, total));
    ProgressBar->setValue(0);
    pauseControls();
    m_running = true;
    m_stopRequested = false;
    // The engine polls this callback. The stop button and done() both set the flag it reads.
    request.Cancelled = [this] { return m_stopRequested; };
    // Captures by reference and is called on both the normal and the exception path, so controls
    // always come back.
    const auto resume = [&] {
        m_running = false;
        resumeControls();
    };
    // Outputs are listed as they are finished, and the label, bar and list shown again at most
    // every 50 ms (and for the first and last record): repainting after every record of a long
    // run would cost more than filling it.
    QStringList failed, finished, notes;
    // A success is queued for the list and kept in m_listed, and each of its notes is prefixed
    // with its file name. A failure is kept with its error text.
    request.Finished = [&](const ProducedDocument& d) {
        if (d.Ok) {
            finished << d.FileName;
            m_listed.append(d);
            for (const QString& note : d.Notes)
                notes << d.FileName + QStringLiteral(u"：") + note;
        } else {
            failed << d.FileName + QStringLiteral(u"：") + d.Error;
        }
    };
    const auto showFinished = [&] {
        ListBoxSuccess->addItems(finished);
        finished.clear();
    };
    int lastDone = 0, lastAll = 0;
    const auto showProgress = [&] {
        showFinished();
        LabelHint->setText(QStringLiteral(u"处理进度：") + QString::number(lastDone) + u'/' +
                           QString::number(lastAll));
        ProgressBar->setValue(lastDone);
    };
    QElapsedTimer shown;
    const auto progress = [&](int done, int all) {
        lastDone = done;
        lastAll = all;
        // The first call always shows, because the timer is not started yet, and so does the last
        // call, where done equals all. For example, record 3 arriving 20 ms after the last update
        // is only recorded.
        if (shown.isValid() && shown.elapsed() < 50 && done != all)
            return;
        shown.start();
        showProgress();
        // Let the label, bar and list repaint and "停止" be pressed.
        QApplication::processEvents();
    };
    try {
        m_lastRun = m_engine->Run(request, progress);
    } catch (const std::exception& e) {
        // The records could not be read; an exception must not cross the event loop. What was
        // written before stays listed.
        resume();
        showFinished();
        // The run's result is whatever had been written before the failure.
        m_lastRun = m_listed;
        m_prompt.warning(ErrorText(e));
        return;
    }
    resume();
    // A positive lastAll means progress was reported at least once, so a final update flushes the
    // remaining names and shows the last count. Otherwise only the list is flushed.
    if (lastAll > 0)
        showProgress();
    else
        showFinished();
    if (m_stopRequested)
        LabelHint->setText(LabelHint->text() + QStringLiteral(u"（已停止）"));
    // A document that could not be written is said, so that a finished run never hides a
    // missing contract. A missing output directory is reported once when it is opened below.
    if (!failed.isEmpty() && QDir(EditPath->text()).exists()) {
        // The first ones by name, so that the message fits on the screen however many failed.
        constexpr qsizetype kNamed = 20;
        // For example, 35 failures show the first 20 names followed by the line with the total of
        // 35.
        QString text = QStringLiteral(u"以下文档未能生成：\n") + failed.mid(0, kNamed).join(u'\n');
        if (failed.size() > kNamed)
            text += QStringLiteral(u"\n……共 %1 个文档未能生成。").arg(failed.size());
        m_prompt.warning(text);
    }
    if (!notes.isEmpty())
        m_prompt.warning(FormatMisfitsText(notes));
    // PDFs are made only when at least one document was written.
    if (chkPdf->isChecked() && !m_listed.isEmpty())
        convertRunToPdf();
    if (m_openDirectory)
        m_openDirectory(EditPath->text());
}

void TfrmProduct::pauseControls() {
    // Everything but "停止" waits for the run or printing to end.
    auto* stop = findChild<QPushButton*>(QStringLiteral("TextStopProduct"));
    m_paused.clear();
    // Only widgets that are enabled now are recorded, so resumeControls does not enable widgets
    // that were already disabled before the run.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w != stop && w->isEnabled() &&
            (qobject_cast<QAbstractButton*>(w) || w == GridMod || w == cmbTitleFields ||
             w == cmbTitleFields2 || w == EditPath || w == ListBoxSuccess)) {
            w->setEnabled(false);
            m_paused.append(w);
        }
    }
    // Enabled even though the loop above skipped it.
    stop->setEnabled(true);
}

void TfrmProduct::resumeControls() {
    findChild<QPushButton*>(QStringLiteral("TextStopProduct"))->setEnabled(false);
    for (QWidget* w : m_paused)
        w->setEnabled(true);
    m_paused.clear();
}

bool OpenProductWindow(TDM& dm, Session& session, UserPrompt& prompt, const QString& TypeCode,
                       const QList<qint64>& IDs, QWidget* parent, bool* recordsChanged) {
    TfrmProduct window(dm, session, prompt, parent);
    // When loading fails the window is never shown, and the caller gets false.
    if (!window.ReadyData(TypeCode, IDs))
        return false;
    // Blocks until the window closes.
    prompt.execDialog(window);
    // Optional: a caller that passes null does not learn whether records changed.
    if (recordsChanged)
        *recordsChanged = window.RecordsChanged();
    return true;
}

} // namespace tess::produce::ui
