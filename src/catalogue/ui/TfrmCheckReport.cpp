/*
 * Shows a report string in a read-only text box with a copy button and a close button;
 * ShowCheckReport builds the dialog and hands it to the prompt to run.
 */
#include "catalogue/ui/TfrmCheckReport.h"

#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

TfrmCheckReport::TfrmCheckReport(const QString& report, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmCheckReport"));
    setWindowTitle(QStringLiteral(u"检查底版"));
    resize(640, 420);
    MemoReport = new QPlainTextEdit(this);
    MemoReport->setObjectName(QStringLiteral("MemoReport"));
    MemoReport->setReadOnly(true);
    // Read-only keeps the text selectable for copying while preventing edits, so ReportText gives
    // back exactly the report passed in.
    MemoReport->setPlainText(report);
    QPushButton* copy = MakeButton(this, "cmdCopy", QStringLiteral(u"复制"));
    QPushButton* close = MakeButton(this, "cmdClose", QStringLiteral(u"关闭"));

    auto* buttons = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge, and the text box below takes all spare
    // height.
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MemoReport, 1);
    layout->addLayout(buttons);

    // Copies the whole text, not just the selected part.
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(ReportText()); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QString TfrmCheckReport::ReportText() const {
    return MemoReport->toPlainText();
}

void ShowCheckReport(UserPrompt& prompt, const QString& report, QWidget* parent) {
    // The dialog is a local, so it exists only for the length of this call.
    TfrmCheckReport dialog(report, parent);
    prompt.execDialog(dialog);
}

} // namespace tess::catalogue::ui
