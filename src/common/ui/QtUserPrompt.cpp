/*
 * Carries out each UserPrompt question with a blocking Qt static dialog parented to m_parent, so
 * each call returns only after the user has closed the window. Message boxes use the application's
 * display name when no title is given; the file and directory choosers pass their title through
 * unchanged.
 */
#include "common/ui/QtUserPrompt.h"
#include "common/Namespaces.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tess::common::ui {

namespace {
// An empty title would leave the box without a caption, so the application's display name is used
// instead.
QString titleOr(const QString& title) {
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}
} // namespace

void QtUserPrompt::information(const QString& text, const QString& title) {
    QMessageBox::information(m_parent, titleOr(title), text);
}

void QtUserPrompt::warning(const QString& text, const QString& title) {
    QMessageBox::warning(m_parent, titleOr(title), text);
}

bool QtUserPrompt::question(const QString& text, const QString& title) {
    // Any answer other than Yes, including closing the box, gives false.
    return QMessageBox::question(m_parent, titleOr(title), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtUserPrompt::inputText(const QString& title, const QString& label,
                                               const QString& defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_parent, titleOr(title), label, QLineEdit::Normal, defaultText, &ok);
    // ok is false only on cancel; a confirmed empty line comes back as an empty string, not
    // nullopt.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtUserPrompt::openFileName(const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(m_parent, title, dir, filter);
}

QString QtUserPrompt::saveFileName(const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(m_parent, title, dir, filter);
}

QString QtUserPrompt::existingDirectory(const QString& title, const QString& dir) {
    return QFileDialog::getExistingDirectory(m_parent, title, dir);
}

int QtUserPrompt::execDialog(QDialog& dialog) {
    return dialog.exec();
}

} // namespace tess::common::ui
