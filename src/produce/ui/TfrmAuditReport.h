#pragma once

#include "common/Namespaces.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tess::records {
struct AuditResult;
} // namespace tess::records

namespace tess::produce::ui {

// The check before a production run found computed values that no longer follow from their
// sources, or values that fail their checks: lists them and lets the clerk recompute and save
// them, produce anyway, or stop. exec() ends with one of Choice.
class TfrmAuditReport : public QDialog {
    Q_OBJECT
public:
    enum Choice { Stop = 0, ProduceAnyway = 1, Recompute = 2 };

    explicit TfrmAuditReport(const AuditResult& result, QWidget* parent = nullptr);

private:
    QLabel* lblAuditSummary = nullptr;
    QPlainTextEdit* MemoAudit = nullptr;
    QPushButton* btnRecompute = nullptr;
    QPushButton* btnProduceAnyway = nullptr;
    QPushButton* btnStop = nullptr;
};

} // namespace tess::produce::ui
