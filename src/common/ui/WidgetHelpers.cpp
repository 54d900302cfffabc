#include "common/ui/WidgetHelpers.h"

#include "common/AppError.h"
#include "common/UserPrompt.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

QPushButton* MakeButton(QWidget* parent, const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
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

bool RunGuarded(UserPrompt& prompt, const std::function<void()>& command, const QString& prefix) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        prompt.warning(prefix + ErrorText(e));
    }
    return false;
}
