// The production window's outputs after a run: the check before it, PDF output and printing.
#include "produce/ui/TfrmProduct.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "produce/BaseDocumentCheck.h"
#include "produce/Launchers.h"
#include "produce/PdfConverter.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>

#include <algorithm>

namespace tess::produce::ui {

// The current item must also be selected, so a row that is current but deselected is not printed.
// The item's row goes to printRows like any other chosen row.
void TfrmProduct::TextPrintOneClick() {
    QListWidgetItem* item = ListBoxSuccess->currentItem();
    if (!item || !item->isSelected()) {
        m_prompt.information(QStringLiteral(u"请先选择要打印的文件。"));
        return;
    }
    printRows({ListBoxSuccess->row(item)});
}

namespace {
// "合同.docx × 2 份" for each file sent, one a line.
QString sentLines(const QStringList& files, const QList<int>& copies) {
    // files and copies are parallel lists, and line i pairs the file name at i with the count at
    // i. For example, a path ending in 合同.docx with 2 copies gives "合同.docx × 2 份", and the lines
    // are joined with CRLF.
    QStringList lines;
    for (qsizetype i = 0; i < files.size(); ++i)
        lines << QStringLiteral(u"%1 × %2 份").arg(QFileInfo(files[i]).fileName()).arg(copies[i]);
    return lines.join(QStringLiteral("\r\n"));
}
} // namespace

// Every listed row is chosen, in list order, and printRows applies the same range check and tool
// choice as for a single file.
void TfrmProduct::TextPrintAllClick() {
    if (ListBoxSuccess->count() == 0) {
        m_prompt.information(QStringLiteral(u"没有可打印的文件。"));
        return;
    }
    QList<int> rows;
    for (int i = 0; i < ListBoxSuccess->count(); ++i)
        rows << i;
    printRows(rows);
}

// The system button wins when it is checked. Otherwise LibreOffice is used when its button is
// checked, and WPS is used when neither is.
PrintTool TfrmProduct::chosenPrintTool() const {
    if (rbSystem->isChecked())
        return PrintTool::SystemPdf;
    return rbLibre->isChecked() ? PrintTool::LibreOffice : PrintTool::Wps;
}

// Returns at once when no printer is set or a job already exists, so only one print job runs at a
// time. Rows outside m_listed are dropped, which can leave nothing to print.
void TfrmProduct::printRows(const QList<int>& chosen) {
    if (!m_print || m_printing)
        return;
    QList<int> rows;
    for (int row : chosen)
        if (row >= 0 && row < m_listed.size())
            rows << row;
    const PrintTool tool = chosenPrintTool();
    // Every listed output, not just the chosen rows, goes to PdfPathFor here and to ConvertToPdf
    // below.
    QStringList all;
    for (const ProducedDocument& d : m_listed)
        all << d.FilePath;
    QStringList files;
    for (int row : rows)
        files << (tool == PrintTool::SystemPdf ? PdfPathFor(m_listed[row].FilePath, all)
                                               : m_listed[row].FilePath);
    if (tool == PrintTool::SystemPdf) {
        // The print service prints PDFs: the ones not made with the run are made now.
        QStringList missing;
        // files[i] belongs to rows[i]. missing gathers the source documents, not the PDF paths,
        // because those are what gets converted.
        for (int i = 0; i < rows.size(); ++i)
            if (!QFileInfo::exists(files[i]))
                missing << m_listed[rows[i]].FilePath;
        if (!missing.isEmpty()) {
            LabelHint->setText(QStringLiteral(u"正在转换PDF…"));
            // Lets the hint repaint before the blocking conversion, while clicks are held back.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            const PdfConversion conversion = ConvertToPdf(missing, {}, all);
            // When the conversion cannot start, the user is warned and nothing is printed.
            // m_printing is not set yet, so the controls are still active.
            if (!conversion.started) {
                m_prompt.warning(conversion.error);
                return;
            }
        }
    }
    // Every file is handed over in turn; the first that fails ends printing, and the clerk is
    // told what went to the printer before it and why it failed.
    m_printing = std::make_unique<Printing>();
    m_printing->tool = tool;
    m_printing->files = files;
    // Each file is printed at least once. A PrintCopys of 0 or below gives 1 copy.
    for (int row : rows)
        m_printing->copies << std::max(1, m_listed[row].Document.PrintCopys);
    m_printing->program = PrintToolName(tool);
    // A stop from an earlier run must not end this job before its first file.
    m_stopRequested = false;
    // Controls are paused before the first hand-over, because printing goes on asynchronously
    // through printed.
    pauseControls();
    printNext();
}

// The number of files already sent is the index of the next file. With 3 files and 1 sent, the
// hint reads 2/3 and files[1] goes out. A stop takes effect only between files.
void TfrmProduct::printNext() {
    Printing& job = *m_printing;
    if (job.sent.size() == job.files.size() || m_stopRequested)
        return endPrinting();
    const int i = int(job.sent.size());
    // Counts only in the hint: a file name may be wider than the window.
    LabelHint->setText(QStringLiteral(u"正在打印：%1/%2").arg(i + 1).arg(job.files.size()));
    // The window is the context: once it is gone, nobody is told and nothing more is sent.
    m_print(job.files[i], job.tool, job.copies[i], [this](const LaunchResult& result) { printed(result); });
}

// Ignored once the job is gone. sent grows only on success, so its size is the index of the file
// this result is for. On failure the job is cleared and the controls resume before the warning,
// and the warning lists the files sent earlier.
void TfrmProduct::printed(const LaunchResult& result) {
    if (!m_printing)
        return;
    Printing& job = *m_printing;
    const int i = int(job.sent.size());
    // Each result that names a program replaces the text, so the messages show the tool followed
    // by the last program that answered.
    if (!result.program.isEmpty())
        job.program =
            PrintToolName(job.tool) + QStringLiteral(u"（") + result.program + QStringLiteral(u"）");
    if (result.ok()) {
        job.sent << job.files[i];
        job.sentCopies << job.copies[i];
        printNext();
        return;
    }
    QString message = QStringLiteral(u"打印“%1”失败（打印程序：%2）。\r\n")
                          .arg(QFileInfo(job.files[i]).fileName(), job.program) +
                      (result.error.isEmpty() ? QStringLiteral(u"打印程序没有完成打印。") : result.error);
    if (!job.sent.isEmpty())
        message += QStringLiteral(u"\r\n\r\n此前已送往打印机：\r\n") + sentLines(job.sent, job.sentCopies);
    LabelHint->setText(QStringLiteral(u"打印失败：第 %1 个文件").arg(i + 1));
    m_printing.reset();
    resumeControls();
    m_prompt.warning(message);
}

// The job is moved out first, so m_printing is already empty when the controls resume and a new
// job may start. Fewer sent than listed means a stop ended the job. With nothing sent and no stop
// (no files at all), nothing is said. Example: two files sent with 2 and 1 copies gives "2 个文件，共 3
// 份".
void TfrmProduct::endPrinting() {
    const std::unique_ptr<Printing> job = std::move(m_printing);
    resumeControls();
    const bool stopped = job->sent.size() < job->files.size();
    if (job->sent.isEmpty()) {
        if (stopped)
            LabelHint->setText(QStringLiteral(u"打印已停止，没有文件送往打印机。"));
        return;
    }
    int total = 0;
    for (int c : job->sentCopies)
        total += c;
    LabelHint->setText(QStringLiteral(u"已送往打印机：%1 个文件，共 %2 份").arg(job->sent.size()).arg(total) +
                       (stopped ? QStringLiteral(u"（已停止）") : QString()));
    m_prompt.information(QStringLiteral(u"已送往打印机（打印程序：%1）：\r\n").arg(job->program) +
                         sentLines(job->sent, job->sentCopies));
}

// Field names and the category's detail tables are what each template is checked against. If
// reading the tables fails, the run does not go on. Each problem line is prefixed with its
// document's title, and section problems of kind NeverEmpty are left out. When nothing is found,
// the run goes on without asking.
bool TfrmProduct::confirmUnknownPlaceholders(const QList<BaseDocument>& documents) {
    QStringList names;
    for (const FieldDefinition& f : m_fields)
        names << f.PropertyName;
    QList<DetailTable> tables;
    if (!RunGuarded(
            m_prompt, [&] { tables = DetailStore(m_dm.db()).Tables(ActTypeCode); },
            QStringLiteral(u"生成前检查底版失败：")))
        return false;
    QStringList lines, misplaced, sections;
    for (const BaseDocument& doc : documents) {
        const DocumentCheck check =
            CheckBaseDocumentFile(m_engine->TemplatePath(doc), doc.DocType, names, tables);
        for (const UnknownPlaceholder& u : check.unknown) {
            QString line = QStringLiteral(u"【%1】[<%2>]").arg(doc.DocTitle, u.name);
            if (!u.suggestion.isEmpty())
                line += QStringLiteral(u"（是否应为 [<%1>]？）").arg(u.suggestion);
            lines << line;
        }
        for (const MisplacedDetailPlaceholder& m : check.misplaced)
            misplaced << QStringLiteral(u"【%1】").arg(doc.DocTitle) + MisplacedDetailText(m);
        for (const SectionProblem& p : check.sections) {
            if (p.kind != SectionProblem::Kind::NeverEmpty)
                sections << QStringLiteral(u"【%1】").arg(doc.DocTitle) + SectionProblemText(p);
        }
    }
    if (lines.isEmpty() && misplaced.isEmpty() && sections.isEmpty())
        return true;
    QString text;
    if (!lines.isEmpty())
        text += QStringLiteral(u"以下底版中的占位符没有对应的字段，生成的文档中将原样保留：\n") +
                lines.join(u'\n') + QStringLiteral("\n\n");
    if (!misplaced.isEmpty())
        text += QStringLiteral(u"以下底版中的明细占位符所在位置不能按明细行重复：\n") +
                misplaced.join(u'\n') + QStringLiteral("\n\n");
    // Markers that do not pair stop that document; a name that is nothing drops its section.
    if (!sections.isEmpty())
        text += QStringLiteral(u"以下底版中的区段标记有误（标记不成对的底版不会生成）：\n") +
                sections.join(u'\n') + QStringLiteral("\n\n");
    return m_prompt.question(text + QStringLiteral(u"是否继续生成？"));
}

// Converts every output listed in ListBoxSuccess. The progress callback updates the label and the
// bar and processes events without user input, so the window repaints during the blocking
// conversion. After a conversion that started, the names of the sources whose output is not ok are
// listed, followed by the conversion's error text when there is one.
void TfrmProduct::convertRunToPdf() {
    QStringList sources;
    for (const ProducedDocument& d : m_listed)
        sources << d.FilePath;
    LabelHint->setText(QStringLiteral(u"PDF转换进度：0/") + QString::number(sources.size()));
    ProgressBar->setRange(0, int(sources.size()));
    ProgressBar->setValue(0);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const PdfConversion conversion = ConvertToPdf(sources, [this](int done, int all) {
        LabelHint->setText(QStringLiteral(u"PDF转换进度：") + QString::number(done) + u'/' +
                           QString::number(all));
        ProgressBar->setValue(done);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (!conversion.started) {
        m_prompt.warning(conversion.error);
        return;
    }
    QStringList failed;
    for (const PdfOutput& o : conversion.outputs)
        if (!o.ok)
            failed << QFileInfo(o.source).fileName();
    if (!failed.isEmpty())
        m_prompt.warning(
            QStringLiteral(u"以下文档未能转换为PDF：\n") + failed.join(u'\n') +
            (conversion.error.isEmpty() ? QString() : QStringLiteral("\n\n") + conversion.error));
}

} // namespace tess::produce::ui
