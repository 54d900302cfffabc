#pragma once

#include "common/Namespaces.h"

#include <QList>
#include <QPair>
#include <QString>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::records {

// One node of the long-text dictionary (a row of TLongTxtModN).
struct LongTxtNode {
    QString TypeCode;
    QString Title;
    QString Content;
    QString ParTypeCode; // empty for a top-level node
    int nLeveal = 0;     // 0 for a top-level node, the parent's depth otherwise
};

// The long-text dictionary: a tree of titled text blocks of at most five levels, coded like the
// category tree. Every write runs in one transaction; database errors (DbError) pass to the caller.
class LongTxtStore {
public:
    static constexpr int kMaxDepth = 5;

    explicit LongTxtStore(TDM& dm) : m_dm(dm) {}

    // Every node in code order (parents before their children).
    QList<LongTxtNode> ReadAll();
    // The code for a new child of parCode (top level when empty): the next number after the
    // highest sibling, skipping codes that a field's "[LONGTXTLINK]" formula still names, so a
    // deleted node's code is never handed to a different text. Empty when the level is full.
    QString GetMaxNum(const QString& parCode);
    // Adds a node under parCode (parentDepth: the parent's depth, 0 for the top level) and returns
    // its code; empty when no code is free.
    QString AddNode(const QString& parCode, int parentDepth, const QString& title);
    // Deletes a node that has no children; false (nothing deleted) when it has some.
    bool DeleteLeaf(const QString& typeCode);
    void Update(const QString& typeCode, const QString& title, const QString& content);

    // Earlier values of a long-text field: the column in the newest records of the category, as
    // (title, value) with the title being the first 50 characters; a value whose title was seen
    // already is left out.
    QList<QPair<QString, QString>> History(const QString& typeCode, const QString& column, int records = 50);

private:
    TDM& m_dm;
};

} // namespace tess::records
