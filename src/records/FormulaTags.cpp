#include "records/FormulaTags.h"

bool IsKeyLinkFormula(const QString& calcStr) {
    return calcStr.trimmed().startsWith(QStringLiteral("[KEYLINK]"));
}

QString LongTxtLinkCode(const QString& calcStr) {
    const QString f = calcStr.trimmed();
    const QString tag = QStringLiteral("[LONGTXTLINK]{");
    if (!f.startsWith(tag) || !f.endsWith(u'}'))
        return QString();
    return f.mid(tag.size(), f.size() - tag.size() - 1);
}
