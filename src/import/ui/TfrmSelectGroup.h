#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QLineEdit;
class QListWidget;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::importing::ui {

// A small list picker (caption "选择"): a click copies an entry into EditNewGroup, "选中" or a
// double click confirms a non-empty choice and closes the window.
class TfrmSelectGroup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectGroup(const QStringList& lines, QWidget* parent = nullptr);

    bool GroupSelected = false;
    QString SelectGroupRtn; // the confirmed entry, trimmed

public slots:
    void cmdSelectClick();

private:
    QLineEdit* EditNewGroup = nullptr;
    QListWidget* ListGroup = nullptr;
};

// Opens the picker on lines; the chosen entry, or nothing when it was closed without a choice.
std::optional<QString> SelectGroup(UserPrompt& prompt, const QStringList& lines, QWidget* parent = nullptr);

} // namespace tess::importing::ui
