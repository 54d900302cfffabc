#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;
class QTabWidget;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::catalogue::ui {

// Field picker: the category's own fields and its public fields ("P_" names, shown without the
// prefix) on two tabs. The chosen name is the result, and "[name]" goes to the clipboard.
class TfrmPropertySel : public QDialog {
    Q_OBJECT
public:
    TfrmPropertySel(const QStringList& CurPryList, QWidget* parent = nullptr);

    // The chosen field's full name (with "P_" for a public one); empty when the window closed
    // without one.
    const QString& SelPropertyName() const { return m_selected; }

private:
    void choose();

    QString m_selected;
    QTabWidget* m_tabs = nullptr;
    QListWidget* ListSlf = nullptr;
    QListWidget* ListPub = nullptr;
    QPushButton* cmdSelect = nullptr;
    QPushButton* cmdBack = nullptr;
};

// Opens the picker through the prompt; the chosen name or an empty text.
QString SelectProperty(UserPrompt& prompt, const QStringList& CurPryList, QWidget* parent = nullptr);

} // namespace tess::catalogue::ui
