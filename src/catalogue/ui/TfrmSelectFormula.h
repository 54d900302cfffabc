#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::catalogue::ui {

// Picker of the formula catalogue; the chosen entry's formula text is the result.
class TfrmSelectFormula : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectFormula(QWidget* parent = nullptr);

    // The chosen formula; empty when the window closed without one.
    const QString& FromulaSelected() const { return m_selected; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose();

    QString m_selected;
    QTreeWidget* TreeShareClass = nullptr;
    QPushButton* cmdSelect = nullptr;
    QPushButton* cmdBack = nullptr;
};

// Opens the picker through the prompt; the chosen formula or an empty text.
QString SelectFormula(UserPrompt& prompt, QWidget* parent = nullptr);

} // namespace tess::catalogue::ui
