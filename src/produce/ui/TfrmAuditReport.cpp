/*
 * Builds the pre-run check dialog from an AuditResult. The summary label gets extra hints only for
 * the kinds of findings present. The read-only report lists the findings up to kListedFindings and
 * then any formula errors. Each of the three buttons ends exec() with its own Choice value, and
 * recomputing is offered only when something is recomputable.
 */
#include "produce/ui/TfrmAuditReport.h"

#include "common/Namespaces.h"
#include "common/ui/WidgetHelpers.h"
#include "records/RecordAudit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::produce::ui {

namespace {
// Lines listed in the window; the rest is counted.
constexpr int kListedFindings = 500;
} // namespace

TfrmAuditReport::TfrmAuditReport(const AuditResult& result, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmAuditReport"));
    setWindowTitle(QStringLiteral(u"生成前检查"));
    ResizeWithinScreen(this, QSize(760, 480));

    QString summary = result.Summary();
    // Each hint is added only when its count is positive, so a result with no recomputable values
    // never mentions the recompute button.
    if (result.recomputable() > 0)
        summary += QStringLiteral(
            u"\n“重新计算并保存”按来源重新计算不一致的值并存入记录（已审核锁定的记录不改），然后生成。");
    if (result.checkFailures() > 0)
        summary += QStringLiteral(u"\n未通过校验的值请在记录中核对；确需按原样使用时可选“仍然生成”。");
    lblAuditSummary = MakeLabel(this, summary);
    lblAuditSummary->setObjectName(QStringLiteral("lblAuditSummary"));
    lblAuditSummary->setWordWrap(true);

    // The report is capped here, but the formula errors appended below are listed in full.
    QString report = result.Report(kListedFindings);
    if (!result.formulaErrors.isEmpty())
        report += QStringLiteral(u"\n\n重新计算时公式出错：\n") + result.formulaErrors.join(u'\n');
    MemoAudit = new QPlainTextEdit(report, this);
    MemoAudit->setObjectName(QStringLiteral("MemoAudit"));
    MemoAudit->setReadOnly(true);
    // No wrapping keeps each finding on one line, so long values scroll sideways and do not break
    // the list.
    MemoAudit->setLineWrapMode(QPlainTextEdit::NoWrap);

    btnRecompute = MakeButton(this, "btnRecompute", QStringLiteral(u"重新计算并保存"));
    btnRecompute->setEnabled(result.recomputable() > 0);
    btnProduceAnyway = MakeButton(this, "btnProduceAnyway", QStringLiteral(u"仍然生成"));
    btnStop = MakeButton(this, "btnStop", QStringLiteral(u"停止"));
    // Making "停止" the default means pressing Enter stops the run rather than producing.
    btnStop->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAuditSummary);
    layout->addWidget(MemoAudit, 1);
    layout->addLayout(MakeButtonRow({btnRecompute, btnProduceAnyway, btnStop}));

    // done() with the Choice values makes exec() return them. Closing the window calls reject(),
    // which returns QDialog::Rejected, 0, the same as Stop.
    connect(btnRecompute, &QPushButton::clicked, this, [this] { done(Recompute); });
    connect(btnProduceAnyway, &QPushButton::clicked, this, [this] { done(ProduceAnyway); });
    connect(btnStop, &QPushButton::clicked, this, [this] { done(Stop); });
}

} // namespace tess::produce::ui
