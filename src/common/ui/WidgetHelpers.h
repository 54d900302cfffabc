#pragma once

#include "common/AppError.h"
#include "common/Namespaces.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QAction;
class QHBoxLayout;
class QKeySequence;
class QLabel;
class QPushButton;
class QSize;
class QTableWidget;
class QWidget;

namespace tess::common {
class UserPrompt;
} // namespace tess::common

namespace tess::common::ui {

// Small builders the windows share, so every control gets its object name the same way.

// A push button with its object name (tests find controls by it).
QPushButton* MakeButton(QWidget* parent, const QString& objectName, const QString& text);
inline QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& text) {
    return MakeButton(parent, QString::fromLatin1(objectName), text);
}
// A label with its text.
QLabel* MakeLabel(QWidget* parent, const QString& text);
// The buttons in a row at the right, in the order given (the confirming one first).
QHBoxLayout* MakeButtonRow(std::initializer_list<QPushButton*> buttons);
// A read-only grid selecting whole rows, one at a time, without row numbers.
QTableWidget* MakeGrid(QWidget* parent, const QString& objectName, const QStringList& headers);

// Gives a button or an action its key and names the key in its tooltip: "备份 (Ctrl+Shift+B)".
// An action in a menu shows the key beside its text as well.
void SetKey(QAbstractButton* button, const QKeySequence& key);
void SetKey(QAction* action, const QKeySequence& key);

// Sizes a window as wanted, but never larger than the desktop of its screen less the room a
// window manager's title bar and frame take, so that on a small screen (1366×768 with a panel)
// its lowest controls stay on the screen.
void ResizeWithinScreen(QWidget* window, const QSize& wanted);

// Runs action on a double click into widget (the click is not passed on); the filter is owned
// by the widget.
void OnDoubleClick(QWidget* widget, std::function<void()> action);

// Runs a window command; an exception it lets through is shown to the user as prefix + its
// text (never passed on into the event loop) and the command counts as failed. True when it
// completed. For a failed write to the store the prefix is StorageErrorText().
bool RunGuarded(UserPrompt& prompt, const std::function<void()>& command, const QString& prefix = QString());

} // namespace tess::common::ui
