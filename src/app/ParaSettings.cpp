/*
 * Reads and writes the settings of the first TPara row, and tests home-page addresses. The first
 * row is the one with the smallest value in the table's row key column, both when reading and when
 * saving. A store made before the HomePage column existed reads as having no home page, and the
 * column is added on its first save.
 */
#include "app/ParaSettings.h"

#include "common/Namespaces.h"
#include "storage/TDM.h"

#include <QUrl>

namespace tess::app {

namespace {

bool hasHomePageColumn(TDM& dm) {
    return dm.db().hasColumn(QStringLiteral("TPara"), QStringLiteral("HomePage"));
}

} // namespace

QString ReadHomePage(TDM& dm) {
    if (!hasHomePageColumn(dm))
        return QString();
    const QString key = dm.db().rowKeyColumn();
    return dm.GetDataBySQL(QStringLiteral("SELECT HomePage FROM TPara ORDER BY %1 LIMIT 1").arg(key));
}

void SaveParaSet(TDM& dm, const ParaSetValues& values) {
    Database& db = dm.db();
    // The column change and the row write share this transaction, so an error before commit leaves
    // both undone.
    Transaction transaction(db);
    if (!hasHomePageColumn(dm))
        db.exec(QStringLiteral("ALTER TABLE TPara ADD COLUMN HomePage TEXT"));
    const QString key = db.rowKeyColumn();
    // An empty result means the table has no row yet, so the values are inserted instead of
    // updated.
    const QString first = db.scalar(QStringLiteral("SELECT %1 FROM TPara ORDER BY %1 LIMIT 1").arg(key));
    if (first.isEmpty()) {
        db.exec(QStringLiteral("INSERT INTO TPara (NetName, MoneyUnit, HomePage) VALUES (?, ?, ?)"),
                {values.SoftName, values.MoneyUnit, values.HomePage});
    } else {
        db.exec(
            QStringLiteral("UPDATE TPara SET NetName = ?, MoneyUnit = ?, HomePage = ? WHERE %1 = ?").arg(key),
            {values.SoftName, values.MoneyUnit, values.HomePage, first});
    }
    transaction.commit();
}

bool IsAcceptableHomePage(const QString& address) {
    if (address.isEmpty())
        return true;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() &&
           (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https")) &&
           !url.host().isEmpty();
}

} // namespace tess::app
