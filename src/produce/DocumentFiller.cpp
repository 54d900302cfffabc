#include "produce/DocumentFiller.h"

#include "common/OutOfMemory.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/CompiledTemplate.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QFileInfo>

DocumentFiller::DocumentFiller() = default;
DocumentFiller::~DocumentFiller() = default;

std::shared_ptr<const OoxmlPackage> DocumentFiller::Template(const QString& path) {
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const auto it = m_templates.find(path);
    if (it != m_templates.end() && it->second.modified == modified && it->second.size == info.size()) {
        if (!it->second.package)
            throw DocumentError(it->second.error);
        return it->second.package;
    }
    // A refused template is remembered too: a run over many records reads it once.
    try {
        auto package = OoxmlPackage::Load(path);
        m_templates[path] = Cached{package, QString(), modified, info.size()};
        return package;
    } catch (const DocumentError& e) {
        m_templates[path] = Cached{nullptr, e.message(), modified, info.size()};
        throw;
    } catch (const std::bad_alloc&) {
        m_templates.erase(path);
        throw DocumentError(OutOfMemoryText());
    }
}

std::shared_ptr<const CompiledTemplate>
DocumentFiller::Compiled(const QString& path, const std::shared_ptr<const OoxmlPackage>& package,
                         DocumentType type, const ReplacementList& pairs, const PlaceholderKinds& kinds) {
    const auto sameSearches = [&](const std::vector<QString>& searches) {
        if (searches.size() != pairs.size())
            return false;
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (searches[i] != pairs[i].first)
                return false;
        }
        return true;
    };
    const auto it = m_compiled.find(path);
    if (it != m_compiled.end() && it->second.package == package && it->second.type == type &&
        sameSearches(it->second.searches) && it->second.kinds == kinds)
        return it->second.compiled;
    CompiledCache entry;
    entry.package = package;
    entry.type = type;
    entry.kinds = kinds;
    entry.compiled = CompiledTemplate::Compile(package, type, pairs, kinds);
    for (const auto& pair : pairs)
        entry.searches.push_back(pair.first);
    m_compiled[path] = entry;
    return entry.compiled;
}

std::shared_ptr<const CompiledTemplate> DocumentFiller::Prepare(const QString& path, DocumentType type,
                                                                const ReplacementList& pairs,
                                                                const PlaceholderKinds& kinds) {
    if (!m_compiling || !QFileInfo(path).isFile())
        return nullptr;
    try {
        const auto package = Template(path);
        return Compiled(path, package, type, pairs, kinds);
    } catch (const DocumentError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool DocumentFiller::Opens(const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;
    try {
        Template(path);
        return true;
    } catch (const DocumentError&) {
        return false;
    }
}

namespace {
const std::string kDocumentPart = "word/document.xml";
const std::string kWorkbookPart = "xl/workbook.xml";

using PackagePtr = std::shared_ptr<const OoxmlPackage>;

// Writes the output of a compiled template; empty on success, else the error text.
QString writeCompiled(const CompiledTemplate& compiled, const QString& TgtFile, const ReplacementList& pairs,
                      const QString& saveFailed) {
    try {
        WriteOutputFile(TgtFile, compiled.Fill(pairs));
    } catch (const DocumentError& e) {
        return saveFailed + e.message();
    }
    return QString();
}

// The steps every fill shares: the template must be there and readable, and whatever stops the
// fill comes back as its text. fill gets the template read and returns the error text or empty.
template <typename FillPackage>
QString fillFromTemplate(DocumentFiller& filler, const QString& ModFile, const QString& openFailed,
                         FillPackage fill) {
    if (!QFileInfo(ModFile).isFile())
        return QStringLiteral(u"底版文件不存在: ") + ModFile;
    try {
        PackagePtr package;
        try {
            package = filler.Template(ModFile);
        } catch (const DocumentError& e) {
            return openFailed + e.message();
        }
        return fill(std::move(package));
    } catch (const DocumentError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return OutOfMemoryText();
    }
}
} // namespace

QString DocumentFiller::FillCompiled(const CompiledTemplate& compiled, DocumentType type,
                                     const QString& TgtFile, const ReplacementList& pairs) {
    try {
        return writeCompiled(
            compiled, TgtFile, pairs,
            SaveFailedText(type == kDocTypeDocx ? PackageFormat::Docx : PackageFormat::Xlsx));
    } catch (const std::bad_alloc&) {
        return OutOfMemoryText();
    }
}

QString DocumentFiller::FillDocx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                                 const PlaceholderKinds& kinds) {
    const QString openFailed = OpenFailedText(PackageFormat::Docx);
    return fillFromTemplate(*this, ModFile, openFailed, [&](PackagePtr package) -> QString {
        // An empty target would save over the template: that stays with the processor's rules.
        if (m_compiling && !TgtFile.isEmpty()) {
            if (const auto compiled = Compiled(ModFile, package, kDocTypeDocx, pairs, kinds))
                return writeCompiled(*compiled, TgtFile, pairs, SaveFailedText(PackageFormat::Docx));
        }
        TDocXProcessor processor;
        if (!processor.OpenDocX(std::move(package), ModFile))
            return openFailed + QStringLiteral(u"缺少 word/document.xml");
        processor.ReplaceAll(pairs, kinds);
        if (!processor.SaveDocX(TgtFile, true))
            return SaveFailedText(PackageFormat::Docx) + TgtFile;
        return QString();
    });
}

QString DocumentFiller::FillXlsx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                                 const PlaceholderKinds& kinds) {
    const QString openFailed = OpenFailedText(PackageFormat::Xlsx);
    return fillFromTemplate(*this, ModFile, openFailed, [&](PackagePtr package) -> QString {
        if (!package->find(kWorkbookPart))
            return openFailed + QStringLiteral(u"缺少 xl/workbook.xml");
        if (m_compiling && !TgtFile.isEmpty()) {
            if (const auto compiled = Compiled(ModFile, package, kDocTypeXlsx, pairs, kinds))
                return writeCompiled(*compiled, TgtFile, pairs, SaveFailedText(PackageFormat::Xlsx));
        }
        TXLSXProcessor processor;
        processor.OpenXLSX(std::move(package), ModFile);
        processor.ReplaceAll(pairs, kinds);
        if (!processor.SaveXLSX(TgtFile, true))
            return SaveFailedText(PackageFormat::Xlsx) + TgtFile;
        return QString();
    });
}

QString DocumentFiller::Fill(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                             const PlaceholderKinds& kinds) {
    const QString lower = ModFile.toLower();
    if (lower.endsWith(QStringLiteral(".docx")))
        return FillDocx(ModFile, TgtFile, pairs, kinds);
    if (lower.endsWith(QStringLiteral(".xlsx")))
        return FillXlsx(ModFile, TgtFile, pairs, kinds);
    if (!QFileInfo(ModFile).isFile())
        return QStringLiteral(u"底版文件不存在: ") + ModFile;
    try {
        const auto package = Template(ModFile);
        if (package->find(kDocumentPart))
            return FillDocx(ModFile, TgtFile, pairs, kinds);
        if (package->find(kWorkbookPart))
            return FillXlsx(ModFile, TgtFile, pairs, kinds);
        return QStringLiteral(u"无法打开文件: 缺少 word/document.xml 或 xl/workbook.xml");
    } catch (const DocumentError& e) {
        return QStringLiteral(u"无法打开文件: ") + e.message();
    }
}
