#pragma once

#include "catalogue/CategoryRow.h"
#include "common/Namespaces.h"

#include <QList>
#include <QString>
#include <optional>

namespace tess::catalogue {

// Category codes are four-digit groups, one group per tree level.
inline constexpr int kCategoryGroupLength = 4;
inline constexpr int kMaxCategoryLevels = 4;
inline constexpr int kMaxCategoryNameLength = 30;

// Code of the next child of parCode given the highest existing sibling code (empty when the
// parent has no children yet). nullopt when the last group is already 9999: a fifth digit would
// make a malformed code.
std::optional<QString> NextCategoryCode(const QString& parCode, const QString& maxSiblingCode);

// Tree depth of a code: 1 for a top-level code, 2 for its children and so on.
int CategoryDepth(const QString& code);

// ClassLeveal stored for a new category under parCode: 0 at the top, else the parent's depth + 1.
int ClassLevealForChild(const QString& parCode);

// A typed category name as stored: its first 30 characters.
QString CutCategoryName(const QString& name);

// The rows that appear in a tree, in the order they are attached: level by level (ClassLeveal
// 0 to 4), in code order within a level; a row whose parent is not in the tree is left out.
QList<CategoryRow> OrderRowsForTree(const QList<CategoryRow>& rowsInCodeOrder);

} // namespace tess::catalogue
