#pragma once

#include "catalogue/CategoryRow.h"
#include "common/Namespaces.h"

#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace tess::catalogue::ui {

// Helpers shared by every category tree and the long-text dictionary tree. An item shows the
// name as its text and carries the code as a hidden tag (Qt::UserRole of column 0).

// The code tag of an item.
QString TreeItemCode(const QTreeWidgetItem* item);
// A new item with this text and code, appended under parent (top level when parent is null).
QTreeWidgetItem* AddTreeItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                             const QString& code);

// A category item's tooltip names its code, the one tessarin-cli's --category takes.
QString CategoryToolTip(const QString& code);
void ShowCodeAsToolTip(QTreeWidgetItem* item);

// Depth-first search in item order under start (or over the top-level items when start is null);
// the first item whose code equals code, or null.
QTreeWidgetItem* FindTreeItemByCode(QTreeWidget* tree, QTreeWidgetItem* start, const QString& code);
// Texts from the top-level ancestor down to the item, joined by "\".
QString TreeItemPath(const QTreeWidgetItem* item);
// Text size of every item of the first three levels; deeper items keep the style's size.
void SetTreeFontSize(QTreeWidget* tree, int size);
// Clears target and copies every item (text, code and tooltip) of source with the same nesting.
void CopyTree(const QTreeWidget* source, QTreeWidget* target);

// Clears the tree and fills it from category rows in code order, level by level; a row whose
// parent is missing is left out. Each item's tooltip names its code. Applies text size 13;
// selects nothing.
void FillCategoryTree(QTreeWidget* tree, const QList<CategoryRow>& rowsInCodeOrder);

// Depth of an item: 1 for a top-level item.
int TreeItemDepth(const QTreeWidgetItem* item);

} // namespace tess::catalogue::ui
