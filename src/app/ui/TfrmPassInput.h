#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class UserPrompt;

// The small password prompt of the start-up login. Both buttons close the window; the typed
// text is returned in either case.
class TfrmPassInput : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassInput(QWidget* parent = nullptr);
    QString typed() const;

private:
    QLabel* m_lblHint;
    QLineEdit* m_editPass;
};

// Shows the prompt modally with the given caption and label text and returns what was typed.
QString PassInput(UserPrompt& prompt, const QString& caption, const QString& label,
                  QWidget* parent = nullptr);
