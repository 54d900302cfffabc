#pragma once

#include "common/Namespaces.h"

#include <QDialog>

class QPlainTextEdit;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::catalogue::ui {

// Shows the outcome of a base-document check as text the clerk can select and copy.
class TfrmCheckReport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCheckReport(const QString& report, QWidget* parent = nullptr);
    QString ReportText() const;

private:
    QPlainTextEdit* MemoReport = nullptr;
};

// Shows the report through the prompt.
void ShowCheckReport(UserPrompt& prompt, const QString& report, QWidget* parent = nullptr);

} // namespace tess::catalogue::ui
