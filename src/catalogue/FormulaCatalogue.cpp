/*
 * Holds the fixed table of formula-picker entries and looks up a formula by its tag. The table is
 * built once, on the first call, and returned by reference. The list order is the picker order and
 * does not follow the tag numbers. FormulaTemplate scans the list linearly and takes the first
 * entry whose tag matches.
 */
#include "catalogue/FormulaCatalogue.h"
#include "common/Namespaces.h"

namespace tess::catalogue {

// Each of the 24 tags appears only once, so a lookup by tag finds exactly one entry. The
// LONGTXTLINK entry's formula is the same text LongTextLinkFormula returns, so comparing an
// entry's formula with that function's result picks out this entry.
const QList<FormulaEntry>& FormulaCatalogue() {
    // Tags that take their value from another field insert just the tag: the user appends the
    // field reference "[name]". Tags with arguments insert their braces with the separators.
    static const QList<FormulaEntry> entries{
        {1, QStringLiteral(u"MONEY_STOB 人民币小写转大写【大小写】"), QStringLiteral("[MONEY_STOB]")},
        {29, QStringLiteral(u"MONEY_STOB_Z 人民币小写转大写含整【大小写】"),
         QStringLiteral("[MONEY_STOB_Z]")},
        {26, QStringLiteral(u"MONEY_BTOS 大写人民币转小写数值【大小写】"), QStringLiteral("[MONEY_BTOS]")},
        {17, QStringLiteral(u"MONEY_STOBEN 外币小写转大写【大小写】"), QStringLiteral("[MONEY_STOBEN]")},
        {2, QStringLiteral(u"DATE_STOB日期小写转大写【大小写】"), QStringLiteral("[DATE_STOB]")},
        {18, QStringLiteral(u"NUMTOCHNNUM 数值转换为中文小写文本（一二三）【大小写】"),
         QStringLiteral("[NUMTOCHNNUM]")},
        {4, QStringLiteral(u"BIRTHDAYFROMID 获取身份证生日【身份证】"), QStringLiteral("[BIRTHDAYFROMID]")},
        {5, QStringLiteral(u"SEXFROMID 获取身份证性别【身份证】"), QStringLiteral("[SEXFROMID]")},
        {6, QStringLiteral(u"AREAFROMID 获取身份证地区【身份证】部分新代码无法获取"),
         QStringLiteral("[AREAFROMID]")},
        {7, QStringLiteral(u"AGEFROMID 根据身份证获取当前年龄【身份证】"), QStringLiteral("[AGEFROMID]")},
        {8, QStringLiteral(u"NOWADDX 当前日期加一定天数【日期】"), QStringLiteral("[NOWADD]0")},
        {19, QStringLiteral(u"DATEADDM 指定日期加M整月偏移D天【日期】"), QStringLiteral("[DATEADDM]{,,0}")},
        {9, QStringLiteral(u"DAYOFDATE 获取日期中的天【日期】"), QStringLiteral("[DAYOFDATE]")},
        {10, QStringLiteral(u"DAYBETWEEN 获取两个日期之间的天数【日期】"), QStringLiteral("[DAYBETWEEN]{,}")},
        {11, QStringLiteral(u"LEFT 获取字符串或变量左边N个字符【文本截取】"), QStringLiteral("[LEFT]{10}")},
        {12, QStringLiteral(u"RIGHT 获取字符串或变量右边N个字符【文本截取】"), QStringLiteral("[RIGHT]{10}")},
        {13, QStringLiteral(u"MID 获取字符串或变量X位置开始共N个字符【文本截取】"),
         QStringLiteral("[MID]{10,10}")},
        // Source field, then start words / include start / end words / include end / remove spaces.
        {22, QStringLiteral(u"CUTTXT 从其他文本中截取指定条件文本【文本截取】"),
         QStringLiteral("[CUTTXT]{[]}{////}")},
        {16, QStringLiteral(u"GETPYWHENNULL 当值为空则获取指定字段的拼音首字母【拼音】"),
         QStringLiteral("[GETPYWHENNULL]")},
        {3, QStringLiteral(u"GETBILLID自动合同编号 【自动编号】"),
         QStringLiteral("[GETBILLID]{C[YYYY][MM][DD][IIII]}")},
        {21, QStringLiteral(u"LONGTXTLINK 指定长文本默认分类【基础资料关联】"),
         QStringLiteral("[LONGTXTLINK]")},
        {27, QStringLiteral(u"GETNUM 从其他文本中提取数值文本串{含中文字符}"),
         QStringLiteral("[GETNUM]{,元}")},
        {20, QStringLiteral(u"MULTISELECT 多个选项中勾选，选中与未选中用不同符号标记【选项】"),
         QStringLiteral(u"[MULTISELECT]{选项1;选项2;选项3}{□;■}")},
        {25, QStringLiteral(u"TEIMNUMERIAL 从其他指标中只保留数字和小数点【文本截取】"),
         QStringLiteral("[TEIMNUMERIAL]")},
    };
    // A function-local static is initialized once, on the first call, and later calls return the
    // same list.
    return entries;
}

// An unknown tag, 0 included, matches no entry and gives an empty string.
QString FormulaTemplate(int tag) {
    for (const FormulaEntry& e : FormulaCatalogue())
        if (e.tag == tag)
            return e.formula;
    return QString();
}

} // namespace tess::catalogue
