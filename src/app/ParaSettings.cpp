#include "app/ParaSettings.h"

#include "common/Namespaces.h"
#include "storage/TDM.h"

#include <QUrl>

namespace tess::app {

namespace {

bool hasHomePageColumn(TDM& dm) {
    return dm.GetDataBySQL(
               QStringLiteral("SELECT count(*) FROM pragma_table_info('TPara') WHERE name = 'HomePage'")) ==
           QStringLiteral("1");
}

} // namespace

QString ReadHomePage(TDM& dm) {
    if (!hasHomePageColumn(dm))
        return QString();
    return dm.GetDataBySQL(QStringLiteral("SELECT HomePage FROM TPara ORDER BY rowid LIMIT 1"));
}

void SaveParaSet(TDM& dm, const ParaSetValues& values) {
    Database& db = dm.db();
    Transaction transaction(db);
    if (!hasHomePageColumn(dm))
        db.exec(QStringLiteral("ALTER TABLE TPara ADD COLUMN HomePage TEXT"));
    const QString rowid = db.scalar(QStringLiteral("SELECT rowid FROM TPara ORDER BY rowid LIMIT 1"));
    if (rowid.isEmpty()) {
        db.exec(QStringLiteral("INSERT INTO TPara (NetName, MoneyUnit, HomePage) VALUES (?, ?, ?)"),
                {values.SoftName, values.MoneyUnit, values.HomePage});
    } else {
        db.exec(QStringLiteral("UPDATE TPara SET NetName = ?, MoneyUnit = ?, HomePage = ? WHERE rowid = ?"),
                {values.SoftName, values.MoneyUnit, values.HomePage, rowid.toLongLong()});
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
