#include "produce/DocumentFiller.h"

#include "produce/DocumentError.h"
#include "produce/OoxmlPackage.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QFileInfo>

DocumentFiller::DocumentFiller() = default;
DocumentFiller::~DocumentFiller() = default;

std::shared_ptr<const OoxmlPackage> DocumentFiller::Template(const QString& path) {
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const auto it = m_templates.find(path);
    if (it != m_templates.end() && it->second.modified == modified && it->second.size == info.size())
        return it->second.package;
    auto package = OoxmlPackage::Load(path);
    m_templates[path] = Cached{package, modified, info.size()};
    return package;
}

QString DocumentFiller::FillDocx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs) {
    if (!QFileInfo(ModFile).isFile())
        return QStringLiteral(u"底版文件不存在: ") + ModFile;
    try {
        std::shared_ptr<const OoxmlPackage> package;
        try {
            package = Template(ModFile);
        } catch (const DocumentError& e) {
            return QStringLiteral(u"无法打开 DOCX 文件: ") + e.message();
        }
        TDocXProcessor processor;
        if (!processor.OpenDocX(package, ModFile))
            return QStringLiteral(u"无法打开 DOCX 文件: 缺少 word/document.xml");
        processor.ReplaceAll(pairs);
        if (!processor.SaveDocX(TgtFile, true))
            return QStringLiteral(u"无法保存 DOCX 文件: ") + TgtFile;
        return QString();
    } catch (const DocumentError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral(u"内存不足");
    }
}

QString DocumentFiller::FillXlsx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs) {
    if (!QFileInfo(ModFile).isFile())
        return QStringLiteral(u"底版文件不存在: ") + ModFile;
    try {
        std::shared_ptr<const OoxmlPackage> package;
        try {
            package = Template(ModFile);
        } catch (const DocumentError& e) {
            return QStringLiteral(u"无法打开 XLSX 文件: ") + e.message();
        }
        TXLSXProcessor processor;
        processor.OpenXLSX(package, ModFile);
        processor.ReplaceAll(pairs);
        if (!processor.SaveXLSX(TgtFile, true))
            return QStringLiteral(u"无法保存 XLSX 文件: ") + TgtFile;
        return QString();
    } catch (const DocumentError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral(u"内存不足");
    }
}

QString DocumentFiller::Fill(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs) {
    const QString lower = ModFile.toLower();
    if (lower.endsWith(QStringLiteral(".docx")))
        return FillDocx(ModFile, TgtFile, pairs);
    if (lower.endsWith(QStringLiteral(".xlsx")))
        return FillXlsx(ModFile, TgtFile, pairs);
    if (!QFileInfo(ModFile).isFile())
        return QStringLiteral(u"底版文件不存在: ") + ModFile;
    try {
        const auto package = Template(ModFile);
        if (package->find("word/document.xml"))
            return FillDocx(ModFile, TgtFile, pairs);
        return FillXlsx(ModFile, TgtFile, pairs);
    } catch (const DocumentError& e) {
        return QStringLiteral(u"无法打开文件: ") + e.message();
    }
}
