/*
 * Declares the UserPrompt that shows real Qt boxes and dialogs over one parent window, set at
 * construction or later with setParent; every call passes that window on as the dialog's parent.
 */
#pragma once

#include "common/Namespaces.h"
#include "common/UserPrompt.h"

class QWidget;

namespace tess::common::ui {

// UserPrompt shown with real Qt message boxes and dialogs, parented to a window.
class QtUserPrompt : public UserPrompt {
public:
    explicit QtUserPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void information(const QString& text, const QString& title = QString()) override;
    void warning(const QString& text, const QString& title = QString()) override;
    bool question(const QString& text, const QString& title = QString()) override;
    std::optional<QString> inputText(const QString& title, const QString& label,
                                     const QString& defaultText = QString()) override;
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString existingDirectory(const QString& title, const QString& dir) override;
    int execDialog(QDialog& dialog) override;

private:
    // Not owned and may be null, in which case the dialogs open as top-level windows.
    QWidget* m_parent;
};

} // namespace tess::common::ui
