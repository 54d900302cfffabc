/*
 * Builds a tree widget from a flat node list in code order. lastAt remembers the latest item at
 * each level and supplies parents, and contents maps each code to its text.
 */
#include "records/ui/LongTxtTree.h"

#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"

#include <QTreeWidget>

namespace tess::records::ui {

QTreeWidgetItem* FillLongTxtTree(QTreeWidget* tree, const QList<LongTxtNode>& nodes,
                                 QHash<QString, QString>& contents, const QString& locate) {
    tree->clear();
    contents.clear();
    // lastAt[k] stays null until an item is placed at level k, and is reset whenever a shallower
    // node comes.
    QTreeWidgetItem* lastAt[LongTxtStore::kMaxDepth] = {};
    QTreeWidgetItem* located = nullptr;
    for (const LongTxtNode& node : nodes) {
        if (node.nLeveal < 0 || node.nLeveal >= LongTxtStore::kMaxDepth)
            continue;
        QTreeWidgetItem* parent = node.nLeveal == 0 ? nullptr : lastAt[node.nLeveal - 1];
        // A node with no item at the level above is skipped. With levels 0, 2, 1, the level-2 node
        // has nothing to hang under.
        if (node.nLeveal > 0 && !parent)
            continue;
        QTreeWidgetItem* item = AddTreeItem(tree, parent, node.Title, node.TypeCode);
        lastAt[node.nLeveal] = item;
        // Deeper levels hang under this item from now on.
        for (int deeper = node.nLeveal + 1; deeper < LongTxtStore::kMaxDepth; ++deeper)
            lastAt[deeper] = nullptr;
        // A repeated code overwrites the earlier content, and located ends as the last match.
        contents.insert(node.TypeCode, node.Content);
        if (!locate.isEmpty() && node.TypeCode == locate)
            located = item;
    }
    return located;
}

} // namespace tess::records::ui
