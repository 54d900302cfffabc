// The production window's outputs after a run: the check before it, PDF output and printing.
#include "produce/ui/TfrmProduct.h"

#include "common/UserPrompt.h"
#include "produce/BaseDocumentCheck.h"
#include "produce/Launchers.h"
#include "produce/PdfConverter.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>

#include <algorithm>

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
    QStringList lines;
    for (qsizetype i = 0; i < files.size(); ++i)
        lines << QStringLiteral(u"%1 × %2 份").arg(QFileInfo(files[i]).fileName()).arg(copies[i]);
    return lines.join(QStringLiteral("\r\n"));
}
} // namespace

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

PrintTool TfrmProduct::chosenPrintTool() const {
    if (rbSystem->isChecked())
        return PrintTool::SystemPdf;
    return rbLibre->isChecked() ? PrintTool::LibreOffice : PrintTool::Wps;
}

void TfrmProduct::printRows(const QList<int>& chosen) {
    if (!m_print)
        return;
    QList<int> rows;
    for (int row : chosen)
        if (row >= 0 && row < m_listed.size())
            rows << row;
    const PrintTool tool = chosenPrintTool();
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
        for (int i = 0; i < rows.size(); ++i)
            if (!QFileInfo::exists(files[i]))
                missing << m_listed[rows[i]].FilePath;
        if (!missing.isEmpty()) {
            LabelHint->setText(QStringLiteral(u"正在转换PDF…"));
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            const PdfConversion conversion = ConvertToPdf(missing, {}, all);
            if (!conversion.started) {
                m_prompt.warning(conversion.error);
                return;
            }
        }
    }
    // Every file is handed over in turn; the first that fails ends printing, and the clerk is
    // told what went to the printer before it and why it failed.
    QStringList sent;
    QList<int> sentCopies;
    QString program = PrintToolName(tool);
    for (int i = 0; i < files.size(); ++i) {
        const int copies = std::max(1, m_listed[rows[i]].Document.PrintCopys);
        // Counts only in the hint: a file name may be wider than the window.
        LabelHint->setText(QStringLiteral(u"正在打印：%1/%2").arg(i + 1).arg(files.size()));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const LaunchResult result = m_print(files[i], tool, copies);
        if (!result.program.isEmpty())
            program = PrintToolName(tool) + QStringLiteral(u"（") + result.program + QStringLiteral(u"）");
        if (!result.ok()) {
            QString message =
                QStringLiteral(u"打印“%1”失败（打印程序：%2）。\r\n")
                    .arg(QFileInfo(files[i]).fileName(), program) +
                (result.error.isEmpty() ? QStringLiteral(u"打印程序没有完成打印。") : result.error);
            if (!sent.isEmpty())
                message += QStringLiteral(u"\r\n\r\n此前已送往打印机：\r\n") + sentLines(sent, sentCopies);
            LabelHint->setText(QStringLiteral(u"打印失败：第 %1 个文件").arg(i + 1));
            m_prompt.warning(message);
            return;
        }
        sent << files[i];
        sentCopies << copies;
    }
    int total = 0;
    for (int c : sentCopies)
        total += c;
    LabelHint->setText(QStringLiteral(u"已送往打印机：%1 个文件，共 %2 份").arg(sent.size()).arg(total));
    m_prompt.information(QStringLiteral(u"已送往打印机（打印程序：%1）：\r\n").arg(program) +
                         sentLines(sent, sentCopies));
}

bool TfrmProduct::confirmUnknownPlaceholders(const QList<BaseDocument>& documents) {
    QStringList names;
    for (const ProductionField& f : m_fields)
        names << f.PropertyName;
    QStringList lines;
    for (const BaseDocument& doc : documents) {
        const DocumentCheck check = CheckBaseDocumentFile(m_engine->TemplatePath(doc), doc.DocType, names);
        for (const UnknownPlaceholder& u : check.unknown) {
            QString line = QStringLiteral(u"【%1】[<%2>]").arg(doc.DocTitle, u.name);
            if (!u.suggestion.isEmpty())
                line += QStringLiteral(u"（是否应为 [<%1>]？）").arg(u.suggestion);
            lines << line;
        }
    }
    if (lines.isEmpty())
        return true;
    return m_prompt.question(QStringLiteral(u"以下底版中的占位符没有对应的字段，生成的文档中将原样保留：\n") +
                             lines.join(u'\n') + QStringLiteral(u"\n\n是否继续生成？"));
}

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
