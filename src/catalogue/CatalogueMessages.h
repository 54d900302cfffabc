#pragma once

#include "common/Namespaces.h"

#include <QString>
#include <QStringList>

namespace tess::catalogue {

// Texts shown by the template windows; the logic and the windows share them.
namespace CatalogueMessages {
inline QString NoCategory() {
    return QStringLiteral(u"请建立或选择一个分类，然后再增加指标！");
}
inline QString TooDeep() {
    return QStringLiteral(u"软件最多支持4级分类");
}
inline QString ParentFull() {
    return QStringLiteral(u"分类编号已用完（同一上级分类下最多9999个分类），不能再增加分类！");
}
inline QString HasChildren() {
    return QStringLiteral(u"指定分类下有子分类，不能直接删除！请先删除子分类！");
}
// The question before a category goes, naming what goes with it.
inline QString DeleteCategoryQuestion(int records, int documents) {
    return QStringLiteral(u"您确认删除选定分类吗？\r\n将同时删除 %1 条记录和 %2 个底版。")
        .arg(records)
        .arg(documents);
}
// After a category was deleted: files of it that stayed behind.
inline QString FilesNotRemoved(const QStringList& files) {
    return QStringLiteral(u"分类已删除，但以下文件未能删除，请手工删除：\r\n") +
           files.join(QStringLiteral("\r\n"));
}
inline QString DeleteFailed() {
    return QStringLiteral(u"删除数据发生错误，可能该分类已经被使用。");
}
inline QString EmptyFieldName() {
    return QStringLiteral(u"指标名称不能为空！");
}
inline QString FieldExists(const QString& name) {
    return QStringLiteral(u"名称为 [") + name + QStringLiteral(u"] 的指标已经存在！");
}
inline QString LongTextLimit() {
    return QStringLiteral(u"[长文本] 类型的指标一个模板分类下最多只能有50个！");
}
inline QString LongTextNote() {
    return QStringLiteral(u"[长文本] 类型的指标，只能用于Word类型的文本插入，不支持Excel类型文本插入！\r\n") +
           LongTextLimit();
}
inline QString ShortFieldLimit() {
    return QStringLiteral(u"非 [长文本] 类型的指标一个模板分类下最多只能有180个！");
}
inline QString BatchTooManyFields() {
    return QStringLiteral(u"指标数量超出了一个模板分类可容纳的上限，本次没有增加任何指标！\r\n");
}
// A long-text field whose values do not all fit a short column keeps its type.
inline QString ValueTooLongForShortField(const QString& field, qint64 recordId, qsizetype length,
                                         qsizetype limit) {
    return QStringLiteral(u"记录（ID %1）的指标 [%2] 有 %3 个字符，非 [长文本] 类型的指标最多只能保存 %4 "
                          u"个字符，指标类型没有修改！")
        .arg(recordId)
        .arg(field)
        .arg(length)
        .arg(limit);
}
inline QString BadDocTitle() {
    return QStringLiteral(u"底版命名将用于输出文档的文件名，不能包含  /\\:*?<>") + QLatin1Char('"') +
           QStringLiteral(u"| 这类文件夹关键字符！");
}
inline QString NoBaseDocument() {
    return QStringLiteral(u"请先增加一个底版并指定底版类型和命名！");
}
inline QString BaseDocumentToolTip(qint64 id) {
    return QStringLiteral(u"底版ID：") + QString::number(id);
}
// "从..复制" between a Word document and a workbook.
inline QString OtherKindOfDocument(const QString& targetLabel) {
    return QStringLiteral(u"只能在同类底版之间复制：要填入的是%1底版，请选择一个%1底版！").arg(targetLabel);
}
inline QString MoveNeedsLeaf() {
    return QStringLiteral(u"底版只能移动到没有下级分类的分类！");
}
inline QString CopyTemplateFailed() {
    return QStringLiteral(u"复制模板异常，确认目标模板文件没有被Office打开！");
}
} // namespace CatalogueMessages

} // namespace tess::catalogue
