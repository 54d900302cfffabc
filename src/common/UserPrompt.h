#pragma once

#include <QString>
#include <optional>

class QDialog;

namespace tess::common {

// Every question the program asks the user goes through this interface: the Qt implementation
// shows real message boxes and dialogs, the scripted one used by tests records what was shown
// and answers from a queue, so no test ever blocks on a modal window.
class UserPrompt {
public:
    virtual ~UserPrompt() = default;

    // Information box with an OK button.
    virtual void information(const QString& text, const QString& title = QString()) = 0;
    // Warning / error box with an OK button.
    virtual void warning(const QString& text, const QString& title = QString()) = 0;
    // Yes/No question; true for yes.
    virtual bool question(const QString& text, const QString& title = QString()) = 0;
    // One line of text; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString& title, const QString& label,
                                             const QString& defaultText = QString()) = 0;
    // File and directory choosers; an empty text when cancelled.
    virtual QString openFileName(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString existingDirectory(const QString& title, const QString& dir) = 0;
    // Runs one of the program's own modal dialogs and returns its QDialog result code.
    // The scripted implementation hands the live dialog to the test instead of running a loop.
    virtual int execDialog(QDialog& dialog) = 0;
};

} // namespace tess::common
