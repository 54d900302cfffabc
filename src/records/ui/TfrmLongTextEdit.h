#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

// A plain multi-line editor for a long-text value: OK keeps the edited text.
class TfrmLongTextEdit : public QDialog {
    Q_OBJECT
public:
    TfrmLongTextEdit(const QString& caption, const QString& text, QWidget* parent = nullptr);

    QString MemoResult() const;
    QPlainTextEdit* editor() const { return m_edit; }

private:
    QPlainTextEdit* m_edit = nullptr;
};
