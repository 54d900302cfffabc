/*
 * Builds and reads category codes made of four-digit groups, and orders category rows so that each
 * parent is placed before its children.
 */
#include "catalogue/CategoryCodes.h"
#include "common/Namespaces.h"

#include <QSet>

namespace tess::catalogue {

std::optional<QString> NextCategoryCode(const QString& parCode, const QString& maxSiblingCode) {
    if (maxSiblingCode.isEmpty())
        return parCode + QStringLiteral("0001");
    QString last = maxSiblingCode;
    // Keeps only the last group of a code up to four groups long. "000100020003" drops two groups
    // to "0003", which gives parCode + "0004".
    for (int i = 0; i < 3; ++i)
        if (last.length() > kCategoryGroupLength)
            last.remove(0, kCategoryGroupLength);
    bool ok = false;
    const int number = last.toInt(&ok);
    if (!ok || number >= 9999)
        return std::nullopt;
    return parCode + QStringLiteral("%1").arg(number + 1, kCategoryGroupLength, 10, QLatin1Char('0'));
}

int CategoryDepth(const QString& code) {
    return int(code.length() / kCategoryGroupLength);
}

int ClassLevealForChild(const QString& parCode) {
    return parCode.isEmpty() ? 0 : CategoryDepth(parCode) + 1;
}

QString CutCategoryName(const QString& name) {
    return name.left(kMaxCategoryNameLength);
}

QList<CategoryRow> OrderRowsForTree(const QList<CategoryRow>& rowsInCodeOrder) {
    QList<CategoryRow> placed;
    QSet<QString> inTree;
    // Going level by level places parents before their children. A row at level 1 or deeper is
    // placed only when its parent is already placed, so orphans and rows outside levels 0 to 4 are
    // dropped.
    for (int level = 0; level <= kMaxCategoryLevels; ++level) {
        for (const CategoryRow& row : rowsInCodeOrder) {
            if (row.ClassLeveal != level)
                continue;
            if (level > 0 && !inTree.contains(row.ParTypeCode))
                continue;
            placed.append(row);
            inTree.insert(row.TypeCode);
        }
    }
    return placed;
}

} // namespace tess::catalogue
