#pragma once

#include "common/Namespaces.h"
#include "records/LongTxtStore.h"

#include <QHash>
#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

namespace tess::records::ui {

// Fills a dictionary tree from nodes in code order: a node of level k hangs under the node of
// level k - 1 read last; nodes of other levels are left out. Each item shows the title and
// carries the code; contents receives code -> text. Returns the item whose code is locate (or
// null).
QTreeWidgetItem* FillLongTxtTree(QTreeWidget* tree, const QList<LongTxtNode>& nodes,
                                 QHash<QString, QString>& contents, const QString& locate = QString());

} // namespace tess::records::ui
