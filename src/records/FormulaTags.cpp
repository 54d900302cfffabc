#include "records/FormulaTags.h"

#include <QStringList>

bool IsComputedFormula(const QString& calcStr) {
    static const QStringList names{
        QStringLiteral("MONEY_STOB"), QStringLiteral("DATE_STOB"),  QStringLiteral("BIRTHDAYFROMID"),
        QStringLiteral("SEXFROMID"),  QStringLiteral("AREAFROMID"), QStringLiteral("AGEFROMID"),
        QStringLiteral("DAYOFDATE"),  QStringLiteral("DAYBETWEEN"), QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"),      QStringLiteral("MID"),        QStringLiteral("SUMDETAIL"),
        QStringLiteral("DATEADDM"),   QStringLiteral("MULTISELECT")};
    for (const QString& name : names)
        if (calcStr.contains(name))
            return true;
    return false;
}

bool IsKeyLinkFormula(const QString& calcStr) { return calcStr.trimmed().startsWith(QStringLiteral("[KEYLINK]")); }

QString LongTxtLinkCode(const QString& calcStr) {
    const QString f = calcStr.trimmed();
    const QString tag = QStringLiteral("[LONGTXTLINK]{");
    if (!f.startsWith(tag) || !f.endsWith(u'}'))
        return QString();
    return f.mid(tag.size(), f.size() - tag.size() - 1);
}
