#pragma once

#include "produce/Launchers.h"

#include "common/Namespaces.h"
#include "produce/PdfConverter.h"
#include "produce/ProductionEngine.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;
class QThread;
class QVBoxLayout;

namespace tess::common {
struct Session;
class UserPrompt;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::produce::ui {

class ProductRecordModel;

// The production window: the category's base documents and the chosen records; writes one
// output file per record and chosen base document into the output directory and prints the
// outputs through an office suite.
class TfrmProduct : public QDialog {
    Q_OBJECT
public:
    TfrmProduct(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent = nullptr);
    ~TfrmProduct() override;

    // Fills both grids for the category and records and restores the remembered prefix fields.
    // False (after telling the user) when the fields cannot be read.
    bool ReadyData(const QString& TypeCode, const QList<qint64>& IDs);

    // The desktop actions, replaceable by tests: opening the output directory and printing one
    // file with the chosen tool, that many copies (for PrintTool::SystemPdf the file is the
    // document's PDF). Neither waits: the printer calls done with the outcome once the print
    // program has ended, failed or run out of time, and the window goes on meanwhile.
    using DirectoryOpener = std::function<void(const QString& dir)>;
    using Printer = std::function<void(const QString& file, PrintTool tool, int copies, LaunchDone done)>;
    void setDirectoryOpener(DirectoryOpener opener) { m_openDirectory = std::move(opener); }
    void setPrinter(Printer printer) { m_print = std::move(printer); }

    // The outputs of the last run.
    const QList<ProducedDocument>& LastRun() const { return m_lastRun; }
    // Records were recomputed and saved before a run: the record list reloads them.
    bool RecordsChanged() const { return m_recordsChanged; }
    QString EditPathText() const;

public slots:
    void TextStartProductClick();
    // "停止": ends a run after the documents under way, keeping what was written, or printing
    // after the file under way.
    void TextStopProductClick();
    void TextEditRecClick();
    void TextCloseClick();
    void TextPrintOneClick();
    void TextPrintAllClick();
    void GridModCellDblClick(int row, int column);
    // "预览": fills the base document of the current GridMod row for the current record (the
    // first when none is current) into a temporary file, converts it to PDF in the background
    // and shows its pages (TfrmProductPreview.cpp). One preview at a time.
    void TextPreviewClick();

protected:
    void done(int result) override;

private:
    // Asks before a run when a chosen base document has placeholders that name no field;
    // true when the run goes on.
    bool confirmUnknownPlaceholders(const QList<BaseDocument>& documents);
    // Recomputes the computed fields of the records and checks their values before a run
    // (TfrmProductAudit.cpp); when something is off, lists it and asks: recompute and save,
    // produce anyway, or stop. True when the run goes on.
    bool confirmRecordAudit(const QList<qint64>& ids);
    // Shows the preview once its conversion has ended, or says why there is none.
    void previewConverted();
    // Waits for a conversion under way (the window is going).
    void waitForPreview();
    // The record's name in the preview's title: its values of the prefix fields, else its
    // first value, else its row number.
    QString previewRecordName(int row) const;
    // Converts the written documents to PDF beside them, with progress; says what failed.
    void convertRunToPdf();
    PrintTool chosenPrintTool() const;
    // Prints the listed outputs at these rows with their copies; for the system print tool
    // the missing PDFs are made first, in one conversion. The files are handed over one after
    // the other while the window goes on; at the end it says what was sent to the printer, or
    // why printing stopped.
    void printRows(const QList<int>& rows);
    void printNext();
    void printed(const LaunchResult& result);
    void endPrinting();
    // While a run or printing goes on, only "停止" answers.
    void pauseControls();
    void resumeControls();
    void buildUi();
    void layOut();
    void layOutSelection(QVBoxLayout* layout);
    void layOutRunControls(QVBoxLayout* layout);
    void layOutOutputs(QVBoxLayout* layout);
    void connectSignals();
    void ReadyGridFD();
    void ReadyHisTitle();
    void FormCloseQuery();
    void paintGridModRow(int row);
    bool isChosen(int row) const;

    TDM& m_dm;
    Session& m_session;
    UserPrompt& m_prompt;
    std::unique_ptr<ProductionEngine> m_engine;
    QString ActTypeCode;
    QList<qint64> SelIDList;
    QList<FieldDefinition> m_fields;
    QList<BaseDocument> m_documents;
    QStringList FileFJ;
    QList<ProducedDocument> m_lastRun;
    QList<ProducedDocument> m_listed; // the outputs in ListBoxSuccess, row by row
    bool m_running = false;
    bool m_stopRequested = false;
    struct Printing {
        PrintTool tool = PrintTool::Wps;
        QStringList files; // in the order they are sent
        QList<int> copies; // of each file
        QString program;   // as the clerk is told it: the tool, and the program once one answered
        QStringList sent;  // the files sent so far, the first ones of files
        QList<int> sentCopies;
    };
    std::unique_ptr<Printing> m_printing; // the files being printed, while that goes on
    QList<QWidget*> m_paused;
    // A preview while LibreOffice converts it on a thread of its own; the window goes on.
    struct Preview {
        std::unique_ptr<QTemporaryDir> dir; // the filled document and its PDF
        QString source;
        QString title;
        QStringList notes;
        PdfConversion conversion; // written by the thread, read once it has finished
        QThread* thread = nullptr;
        QString hint;               // the progress label's text before the preview
        QList<QPushButton*> paused; // the buttons that wait for the preview
    };
    std::unique_ptr<Preview> m_preview; // the preview being converted, while that goes on
    bool m_recordsChanged = false;
    DirectoryOpener m_openDirectory;
    Printer m_print;

    QTableWidget* GridMod = nullptr;
    QTableView* GridData = nullptr;
    ProductRecordModel* m_recordModel = nullptr;
    QComboBox* cmbTitleFields = nullptr;
    QComboBox* cmbTitleFields2 = nullptr;
    QLineEdit* EditPath = nullptr;
    QLabel* LabelHint = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QListWidget* ListBoxSuccess = nullptr;
    QRadioButton* rbWps = nullptr;
    QRadioButton* rbLibre = nullptr;
    QRadioButton* rbSystem = nullptr;
    QCheckBox* chkPdf = nullptr;
    QPushButton* TextClose = nullptr;
    QPushButton* TextPreview = nullptr;
    QPushButton* TextEditRec = nullptr;
    QPushButton* TextStartProduct = nullptr;
    QPushButton* TextStopProduct = nullptr;
    QPushButton* TextPrintOne = nullptr;
    QPushButton* TextPrintAll = nullptr;
};

// Opens the production window modally for the records of a category; true when it was shown.
// recordsChanged, when given, tells whether records were recomputed and saved meanwhile.
bool OpenProductWindow(TDM& dm, Session& session, UserPrompt& prompt, const QString& TypeCode,
                       const QList<qint64>& IDs, QWidget* parent = nullptr, bool* recordsChanged = nullptr);

} // namespace tess::produce::ui
