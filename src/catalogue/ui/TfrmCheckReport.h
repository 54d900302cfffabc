#pragma once

#include <QDialog>

class UserPrompt;
class QPlainTextEdit;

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
