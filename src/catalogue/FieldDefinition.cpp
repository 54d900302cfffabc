/*
 * Maps a property type number to its caption through a fixed list of five names, built once; a
 * number outside 0..4 gives an empty string.
 */
#include "catalogue/FieldDefinition.h"

const QStringList& PropertyTypeNames() {
    static const QStringList names{QStringLiteral(u"文本"), QStringLiteral(u"数值"), QStringLiteral(u"日期"),
                                   QStringLiteral(u"长文本"), QStringLiteral(u"图片")};
    return names;
}

QString PropertyTypeName(int type) {
    const QStringList& names = PropertyTypeNames();
    return type >= 0 && type < names.size() ? names.at(type) : QString();
}
