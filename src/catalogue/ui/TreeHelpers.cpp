/*
 * Helpers over QTreeWidget items whose column-0 text is a name and whose UserRole data is a code
 * string. Items are made with AddTreeItem and read back with TreeItemCode. The other helpers find
 * an item by a depth-first search over codes, copy items recursively between trees and set the
 * font size down to the third level. FillCategoryTree builds a tree from category rows by mapping
 * each code to its item, so a row's parent must come earlier in the order OrderRowsForTree
 * returns.
 */
#include "catalogue/ui/TreeHelpers.h"

#include "catalogue/CategoryCodes.h"
#include "common/Namespaces.h"

#include <QHash>
#include <QTreeWidget>

namespace tess::catalogue::ui {

QString TreeItemCode(const QTreeWidgetItem* item) {
    // A null item gives an empty code.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QTreeWidgetItem* AddTreeItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                             const QString& code) {
    // With a parent, tree is not used; copyChildren relies on this by passing null.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, code);
    return item;
}

QString CategoryToolTip(const QString& code) {
    return QStringLiteral(u"分类编号：") + code;
}

void ShowCodeAsToolTip(QTreeWidgetItem* item) {
    item->setToolTip(0, CategoryToolTip(TreeItemCode(item)));
}

namespace {
// Preorder: each child is compared before its own subtree and before its later siblings. The item
// passed in is never compared itself, so a start item given to FindTreeItemByCode is not found.
QTreeWidgetItem* findBelow(QTreeWidgetItem* item, const QString& code) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (TreeItemCode(child) == code)
            return child;
        if (QTreeWidgetItem* found = findBelow(child, code))
            return found;
    }
    return nullptr;
}

void setFontSize(QTreeWidgetItem* item, int size, int level) {
    // A top-level item is level 1. Levels 1 to 3 get the size, and the recursion stops at level 4
    // without touching that item or anything below it.
    if (level > 3)
        return;
    QFont font = item->font(0);
    font.setPointSize(size);
    item->setFont(0, font);
    for (int i = 0; i < item->childCount(); ++i)
        setFontSize(item->child(i), size, level + 1);
}

void copyChildren(const QTreeWidgetItem* from, QTreeWidgetItem* to) {
    for (int i = 0; i < from->childCount(); ++i) {
        const QTreeWidgetItem* child = from->child(i);
        // A copy takes the text, code and tooltip; every other item property stays at its default.
        QTreeWidgetItem* copy = AddTreeItem(nullptr, to, child->text(0), TreeItemCode(child));
        copy->setToolTip(0, child->toolTip(0));
        copyChildren(child, copy);
    }
}
} // namespace

QTreeWidgetItem* FindTreeItemByCode(QTreeWidget* tree, QTreeWidgetItem* start, const QString& code) {
    if (start)
        return findBelow(start, code);
    // The invisible root's children are the top-level items, so a null start searches the whole
    // tree.
    return findBelow(tree->invisibleRootItem(), code);
}

QString TreeItemPath(const QTreeWidgetItem* item) {
    QStringList texts;
    // Example: item B under top-level item A gives "A\B".
    for (const QTreeWidgetItem* it = item; it; it = it->parent())
        texts.prepend(it->text(0));
    return texts.join(u'\\');
}

void SetTreeFontSize(QTreeWidget* tree, int size) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        setFontSize(tree->topLevelItem(i), size, 1);
}

void CopyTree(const QTreeWidget* source, QTreeWidget* target) {
    target->clear();
    copyChildren(source->invisibleRootItem(), target->invisibleRootItem());
}

void FillCategoryTree(QTreeWidget* tree, const QList<CategoryRow>& rowsInCodeOrder) {
    tree->clear();
    // Codes are unique, so a lookup table finds the same parent the depth-first search would.
    QHash<QString, QTreeWidgetItem*> byCode;
    for (const CategoryRow& row : OrderRowsForTree(rowsInCodeOrder)) {
        // Top-level rows (ClassLeveal 0) ignore ParTypeCode; the others go under the item already
        // made for their parent code, looked up in byCode.
        QTreeWidgetItem* parent = row.ClassLeveal == 0 ? nullptr : byCode.value(row.ParTypeCode);
        QTreeWidgetItem* item = AddTreeItem(tree, parent, row.TypeName, row.TypeCode);
        ShowCodeAsToolTip(item);
        byCode.insert(row.TypeCode, item);
    }
    SetTreeFontSize(tree, 13);
}

int TreeItemDepth(const QTreeWidgetItem* item) {
    int depth = 0;
    // Top-level items have no parent, so counting the items on the way up gives 1 for them.
    for (const QTreeWidgetItem* it = item; it; it = it->parent())
        ++depth;
    return depth;
}

} // namespace tess::catalogue::ui
