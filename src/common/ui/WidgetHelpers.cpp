/*
 * Shared builders and behaviours for the windows: controls created with object names, keys named
 * in tooltips, window sizes bounded by the screen, double clicks turned into a callback, and
 * command exceptions turned into a warning through UserPrompt.
 */
#include "common/ui/WidgetHelpers.h"

#include "common/AppError.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace tess::common::ui {

namespace {
QString withKey(QString text, const QKeySequence& key) {
    // Mnemonic markers go and the key is written in the platform's native form: "&Backup" with
    // Ctrl+B gives "Backup (Ctrl+B)".
    text.remove(u'&');
    return text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + u')';
}
} // namespace

void SetKey(QAbstractButton* button, const QKeySequence& key) {
    button->setShortcut(key);
    // The tooltip is built from the text at this moment; a later change of the text does not
    // update it.
    button->setToolTip(withKey(button->text(), key));
}

void SetKey(QAction* action, const QKeySequence& key) {
    action->setShortcut(key);
    action->setToolTip(withKey(action->text(), key));
}

void ResizeWithinScreen(QWidget* window, const QSize& wanted) {
    // A title bar and a frame, as most window managers draw them.
    constexpr int kDecorationWidth = 16;
    constexpr int kDecorationHeight = 48;
    QSize size = wanted;
    if (const QScreen* screen = window->screen()) {
        const QSize desktop = screen->availableGeometry().size();
        // boundedTo keeps each dimension at the smaller of the two: with 1366×728 available,
        // wanted 1400×900 becomes 1350×680, while 800×600 stays as it is. With no screen the
        // wanted size is used unchanged.
        size =
            size.boundedTo(QSize(desktop.width() - kDecorationWidth, desktop.height() - kDecorationHeight));
    }
    window->resize(size);
}

QPushButton* MakeButton(QWidget* parent, const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

QHBoxLayout* MakeButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    // The leading stretch pushes the buttons right; the row has no parent until the caller adds
    // it.
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

QLabel* MakeLabel(QWidget* parent, const QString& text) {
    return new QLabel(text, parent);
}

QTableWidget* MakeGrid(QWidget* parent, const QString& objectName, const QStringList& headers) {
    auto* grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(objectName);
    grid->setHorizontalHeaderLabels(headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(26);
    return grid;
}

namespace {
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(QObject* parent, std::function<void()> action)
        : QObject(parent), m_action(std::move(action)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_action();
            // Returning true consumes the double click, so the widget itself never receives it;
            // every other event goes on.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};
} // namespace

void OnDoubleClick(QWidget* widget, std::function<void()> action) {
    widget->installEventFilter(new DoubleClickFilter(widget, std::move(action)));
}

bool RunGuarded(UserPrompt& prompt, const std::function<void()>& command, const QString& prefix) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        prompt.warning(prefix + ErrorText(e));
    }
    return false;
}

} // namespace tess::common::ui
