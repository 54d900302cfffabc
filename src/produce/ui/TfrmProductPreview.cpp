// The production window's preview: one base document filled for one record, shown as PDF pages.
#include "produce/ui/TfrmProduct.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "produce/PdfConverter.h"
#include "produce/ui/ProductRecordModel.h"
#include "produce/ui/TfrmPreview.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

namespace tess::produce::ui {

// row must index the model's records. Example: for the first row with no prefix and only blank
// values, the name is "序号 1".
QString TfrmProduct::previewRecordName(int row) const {
    const ProductionRecord& record = m_recordModel->records().at(row);
    const QString prefix =
        ProductionEngine::BuildPrefix(m_fields, record.Values, cmbTitleFields->currentText(),
                                      cmbTitleFields2->currentText())
            .trimmed();
    if (!prefix.isEmpty())
        return prefix;
    for (const QString& value : record.Values)
        if (!value.trimmed().isEmpty())
            return value.trimmed();
    return QStringLiteral(u"序号 %1").arg(row + 1);
}

// The document comes from the current GridMod row, which must be valid. The record is the current
// GridData row when it is valid and in range, else row 0.
void TfrmProduct::TextPreviewClick() {
    if (m_preview) {
        m_prompt.information(QStringLiteral(u"正在生成预览，请稍候。"));
        return;
    }
    const int docRow = GridMod->currentRow();
    if (docRow < 0 || docRow >= m_documents.size()) {
        m_prompt.information(QStringLiteral(u"请先在底版列表中选中要预览的底版。"));
        return;
    }
    const QList<ProductionRecord>& records = m_recordModel->records();
    if (records.isEmpty()) {
        m_prompt.information(QStringLiteral(u"没有可预览的记录。"));
        return;
    }
    const QModelIndex current = GridData->currentIndex();
    const int recordRow = current.isValid() && current.row() < records.size() ? current.row() : 0;
    const BaseDocument doc = m_documents.at(docRow);

    // When the temporary directory cannot be made, the preview is dropped before anything is
    // filled.
    auto preview = std::make_unique<Preview>();
    preview->dir = std::make_unique<QTemporaryDir>();
    if (!preview->dir->isValid()) {
        m_prompt.warning(QStringLiteral(u"无法生成预览：无法创建临时目录: ") + preview->dir->errorString());
        return;
    }
    // The document is filled here, as a run fills it; only the conversion goes to a thread.
    preview->source = preview->dir->filePath(QStringLiteral("preview.") + doc.Extension());
    ProducedDocument filled;
    // When RunGuarded returns false, or the fill reports no success, the unique_ptr drops the
    // preview along with its temporary directory.
    if (!RunGuarded(
            m_prompt,
            [&] { filled = m_engine->FillOne(ActTypeCode, records.at(recordRow).ID, doc, preview->source); },
            QStringLiteral(u"无法生成预览：")))
        return;
    if (!filled.Ok) {
        m_prompt.warning(QStringLiteral(u"无法生成预览：\n") + filled.Error);
        return;
    }
    preview->notes = filled.Notes;
    preview->title = QStringLiteral(u"预览 — %1（%2）").arg(doc.DocTitle, previewRecordName(recordRow));

    // The hint is saved here and restored in previewConverted.
    preview->hint = LabelHint->text();
    LabelHint->setText(QStringLiteral(u"正在生成预览…"));
    setCursor(Qt::WaitCursor);
    // Only buttons enabled now are disabled and remembered, so buttons already disabled stay
    // disabled after the preview.
    for (QPushButton* b : {TextPreview, TextStartProduct, TextPrintOne, TextPrintAll}) {
        if (b->isEnabled()) {
            b->setEnabled(false);
            preview->paused << b;
        }
    }
    // The thread writes into the Preview through this raw pointer. m_preview owns it until the
    // thread has finished, in previewConverted or waitForPreview, so it stays valid. It is stored
    // before start, because previewConverted needs it.
    Preview* job = preview.get();
    job->thread = QThread::create([job] { job->conversion = ConvertToPdf({job->source}); });
    // With the window as receiver, previewConverted runs on the window's thread.
    connect(job->thread, &QThread::finished, this, &TfrmProduct::previewConverted);
    m_preview = std::move(preview);
    job->thread->start();
}

// The thread writes into m_preview, so it is joined before the thread and the preview, with its
// temporary files, are deleted.
void TfrmProduct::waitForPreview() {
    if (!m_preview)
        return;
    m_preview->thread->wait();
    delete m_preview->thread;
    m_preview.reset();
}

// Returns unless the preview under way has truly finished. The cursor, hint and paused buttons are
// restored before any message. value(0) gives a default-constructed output when there are no
// outputs.
void TfrmProduct::previewConverted() {
    if (!m_preview || !m_preview->thread->isFinished())
        return;
    const std::unique_ptr<Preview> job = std::move(m_preview);
    delete job->thread;
    unsetCursor();
    LabelHint->setText(job->hint);
    for (QPushButton* b : job->paused)
        b->setEnabled(true);

    const PdfConversion& conversion = job->conversion;
    if (!conversion.started) {
        m_prompt.warning(conversion.error);
        return;
    }
    const PdfOutput output = conversion.outputs.value(0);
    if (!output.ok) {
        m_prompt.warning(QStringLiteral(u"无法生成预览：文档未能转换为PDF。") +
                         (conversion.error.isEmpty() ? QString() : QStringLiteral("\n") + conversion.error));
        return;
    }
    // The window takes the temporary directory: the files go when it closes.
    TfrmPreview window(std::move(job->dir), output.pdf, job->title, job->notes, this);
    // On a load error the preview window and the temporary directory it took are destroyed on
    // return.
    if (!window.loadError().isEmpty()) {
        m_prompt.warning(QStringLiteral(u"无法显示预览：") + window.loadError());
        return;
    }
    m_prompt.execDialog(window);
}

} // namespace tess::produce::ui
