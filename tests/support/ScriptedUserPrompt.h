#pragma once

#include "common/Namespaces.h"
#include "common/UserPrompt.h"

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

using namespace tess::all;

// UserPrompt for tests: records every message shown and answers questions from queues.
// An unexpected question (empty queue) fails the running test and answers "no"/cancel.
class ScriptedUserPrompt : public UserPrompt {
public:
    struct Shown {
        QString kind; // "information", "warning", "question", "input", "open", "save", "dir", "dialog"
        QString text;
        QString title;
    };

    void information(const QString& text, const QString& title = QString()) override;
    void warning(const QString& text, const QString& title = QString()) override;
    bool question(const QString& text, const QString& title = QString()) override;
    std::optional<QString> inputText(const QString& title, const QString& label,
                                     const QString& defaultText = QString()) override;
    QString openFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& dir, const QString& filter) override;
    QString existingDirectory(const QString& title, const QString& dir) override;
    int execDialog(QDialog& dialog) override;

    // Answers, consumed in order.
    std::deque<bool> questionAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<QString> fileAnswers; // open, save and directory choosers alike
    // Each runs against the live dialog (fill fields, click buttons) and returns its result
    // code; when it returns -1 the dialog's own result() is used.
    std::deque<std::function<int(QDialog&)>> dialogHandlers;

    std::vector<Shown> shown;
    // The start directory or default path each file or directory chooser was given.
    QStringList fileDirs;

    // Texts of the information and warning boxes shown so far.
    QStringList messages() const;
    QString lastMessage() const;

private:
    void record(const QString& kind, const QString& text, const QString& title);
};
