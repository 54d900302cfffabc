/*
 * Plays the user for tests. Every prompt is appended to shown, and answers are taken in order from
 * queues the test fills beforehand, one queue per kind, with all three file dialogs sharing
 * fileAnswers. A prompt with nothing queued records a non-fatal gtest failure and returns a
 * refusing answer: false, no text, an empty path or Rejected.
 */
#include "support/ScriptedUserPrompt.h"
#include "common/Namespaces.h"

#include <gtest/gtest.h>

using namespace tess::all;

// Called first by every prompt, so shown keeps the order in which they appeared, unscripted ones
// included.
void ScriptedUserPrompt::record(const QString& kind, const QString& text, const QString& title) {
    shown.push_back({kind, text, title});
}

void ScriptedUserPrompt::information(const QString& text, const QString& title) {
    record(QStringLiteral("information"), text, title);
}

void ScriptedUserPrompt::warning(const QString& text, const QString& title) {
    record(QStringLiteral("warning"), text, title);
}

bool ScriptedUserPrompt::question(const QString& text, const QString& title) {
    record(QStringLiteral("question"), text, title);
    if (questionAnswers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return false;
    }
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedUserPrompt::inputText(const QString& title, const QString& label,
                                                     const QString& defaultText) {
    Q_UNUSED(defaultText);
    record(QStringLiteral("input"), label, title);
    // A queued nullopt plays a cancelled box. defaultText is neither checked nor recorded.
    if (inputAnswers.empty()) {
        ADD_FAILURE() << "unexpected input box: " << label.toStdString();
        return std::nullopt;
    }
    std::optional<QString> answer = std::move(inputAnswers.front());
    inputAnswers.pop_front();
    return answer;
}

namespace {
QString takeFile(std::deque<QString>& answers, const QString& title) {
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << title.toStdString();
        return QString();
    }
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}
} // namespace

QString ScriptedUserPrompt::openFileName(const QString& title, const QString& dir, const QString& filter) {
    // fileDirs keeps each dialog's starting directory so tests can check it.
    fileDirs << dir;
    record(QStringLiteral("open"), filter, title);
    return takeFile(fileAnswers, title);
}

QString ScriptedUserPrompt::saveFileName(const QString& title, const QString& dir, const QString& filter) {
    fileDirs << dir;
    record(QStringLiteral("save"), filter, title);
    return takeFile(fileAnswers, title);
}

QString ScriptedUserPrompt::existingDirectory(const QString& title, const QString& dir) {
    fileDirs << dir;
    // The recorded text is the starting directory, since there is no filter.
    record(QStringLiteral("dir"), dir, title);
    return takeFile(fileAnswers, title);
}

int ScriptedUserPrompt::execDialog(QDialog& dialog) {
    record(QStringLiteral("dialog"), dialog.objectName(), dialog.windowTitle());
    if (dialogHandlers.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << dialog.objectName().toStdString();
        return QDialog::Rejected;
    }
    auto handler = std::move(dialogHandlers.front());
    dialogHandlers.pop_front();
    const int code = handler(dialog);
    // A handler returns -1 to defer to the dialog's own result, for example Accepted after the
    // handler called accept() on it.
    return code == -1 ? dialog.result() : code;
}

QStringList ScriptedUserPrompt::messages() const {
    QStringList out;
    // Only information and warning count; questions, inputs, file dialogs and dialogs are left
    // out.
    for (const Shown& s : shown)
        if (s.kind == QLatin1String("information") || s.kind == QLatin1String("warning"))
            out << s.text;
    return out;
}

QString ScriptedUserPrompt::lastMessage() const {
    const QStringList all = messages();
    return all.isEmpty() ? QString() : all.last();
}
