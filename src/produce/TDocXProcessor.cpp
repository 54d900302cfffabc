#include "produce/TDocXProcessor.h"

#include "produce/DocumentError.h"
#include "produce/DocxPart.h"
#include "produce/OoxmlPackage.h"

#include <QFileInfo>
#include <map>

namespace {

const QString kOpenFailed = QStringLiteral(u"无法打开 DOCX 文件: ");
const QString kSaveFailed = QStringLiteral(u"无法保存 DOCX 文件: ");
const std::string kDocumentEntry = "word/document.xml";

bool isHeaderOrFooter(const std::string& name) {
    return (name.rfind("word/header", 0) == 0 || name.rfind("word/footer", 0) == 0) && name.size() > 4 &&
           name.compare(name.size() - 4, 4, ".xml") == 0;
}
} // namespace

struct TDocXProcessor::Impl {
    std::shared_ptr<const OoxmlPackage> FZipFile; // the package as read; FFileDict is its entries
    std::unique_ptr<DocxPart> FDocumentXML;
    std::map<std::string, std::unique_ptr<DocxPart>> FHeaderFooterXMLs;
    bool FModified = false;
    QString FOriginalFileName;
    bool FIsOpen = false;

    void close() {
        FIsOpen = false;
        FDocumentXML.reset();
        FHeaderFooterXMLs.clear();
        FModified = false;
        FOriginalFileName.clear();
        FZipFile.reset();
    }
};

TDocXProcessor::TDocXProcessor() : d(std::make_unique<Impl>()) {}
TDocXProcessor::~TDocXProcessor() {
    CloseDocX();
}

bool TDocXProcessor::IsOpen() const {
    return d->FIsOpen && d->FDocumentXML;
}

bool TDocXProcessor::OpenDocX(const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        return false;
    CloseDocX(); // a package that cannot be read leaves nothing open
    return OpenDocX(LoadPackageFile(FileName, kOpenFailed), FileName);
}

bool TDocXProcessor::OpenDocX(std::shared_ptr<const OoxmlPackage> Package, const QString& FileName) {
    CloseDocX();
    if (!Package)
        return false;
    d->FOriginalFileName = FileName;
    d->FZipFile = std::move(Package);
    d->FIsOpen = true;
    try {
        const QByteArray* document = d->FZipFile->find(kDocumentEntry);
        if (!document) {
            CloseDocX();
            return false;
        }
        d->FDocumentXML = std::make_unique<DocxPart>(kDocumentEntry, *document);
        d->FDocumentXML->MergePlaceholderRuns();
        for (const OoxmlPackage::Entry& entry : d->FZipFile->entries()) {
            if (!isHeaderOrFooter(entry.name))
                continue;
            auto part = std::make_unique<DocxPart>(entry.name, entry.data);
            part->MergePlaceholderRuns();
            d->FHeaderFooterXMLs.emplace(entry.name, std::move(part));
        }
    } catch (const DocumentError& e) {
        CloseDocX();
        throw DocumentError(kOpenFailed + e.message());
    } catch (const std::bad_alloc&) {
        CloseDocX();
        throw DocumentError(kOpenFailed + QStringLiteral(u"内存不足"));
    }
    d->FModified = false;
    return true;
}

bool TDocXProcessor::SaveDocX(const QString& FileName, bool Overwrite) {
    if (!IsOpen())
        return false;
    const auto changedParts = [this] {
        std::map<std::string, QByteArray> replaced;
        if (d->FModified) {
            replaced.emplace(kDocumentEntry, d->FDocumentXML->Serialize());
            for (auto& [name, part] : d->FHeaderFooterXMLs)
                replaced.emplace(name, part->Serialize());
        }
        return replaced;
    };
    const QString target =
        SavePackageFile(*d->FZipFile, FileName, d->FOriginalFileName, Overwrite, kSaveFailed, changedParts);
    if (target.isEmpty())
        return false;
    d->FModified = false;
    if (target == d->FOriginalFileName) {
        CloseDocX();
        OpenDocX(target);
    }
    return true;
}

void TDocXProcessor::VisitChangedParts(
    const std::function<void(const std::string& entry, pugi::xml_document& tree)>& visit) {
    if (!IsOpen() || !d->FModified)
        return;
    visit(kDocumentEntry, d->FDocumentXML->Finish());
    for (auto& [name, part] : d->FHeaderFooterXMLs)
        visit(name, part->Finish());
}

void TDocXProcessor::CloseDocX() {
    d->close();
}

QString TDocXProcessor::ReadAllText() {
    if (!IsOpen())
        return QString();
    QString text = d->FDocumentXML->NodeText(d->FDocumentXML->root().parent());
    text += QStringLiteral("\r\n");
    for (const auto& [name, part] : d->FHeaderFooterXMLs) {
        if (part->root())
            text += part->NodeText(part->root().parent());
    }
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

bool TDocXProcessor::FindText(const QString& SearchText) {
    if (!IsOpen())
        return false;
    return TextContains(ReadAllText(), SearchText);
}

bool TDocXProcessor::ReplaceText(const QString& SearchText, const QString& ReplaceText) {
    if (!IsOpen())
        return false;
    const TextMatcher matcher(SearchText, ReplaceText);
    d->FDocumentXML->MergePlaceholderRuns();
    bool found = d->FDocumentXML->Replace(matcher, true) > 0;
    for (auto it = d->FHeaderFooterXMLs.begin(); !found && it != d->FHeaderFooterXMLs.end(); ++it) {
        it->second->MergePlaceholderRuns();
        found = it->second->Replace(matcher, true) > 0;
    }
    if (found)
        d->FModified = true;
    return found;
}

int TDocXProcessor::ReplaceAllText(const QString& SearchText, const QString& ReplaceText) {
    if (!IsOpen())
        return 0;
    return ReplaceAll({{SearchText, ReplaceText}});
}

int TDocXProcessor::ReplaceAll(const ReplacementList& Pairs) {
    if (!IsOpen())
        return 0;
    if (Pairs.size() > 1 && !TextMatcher::CanScanAsPlaceholders(Pairs)) {
        int total = 0;
        for (const auto& [search, replace] : Pairs)
            total += ReplaceAll({{search, replace}});
        return total;
    }
    const TextMatcher matcher =
        Pairs.size() == 1 ? TextMatcher(Pairs[0].first, Pairs[0].second) : TextMatcher(Pairs);
    if (matcher.isEmpty())
        return 0;
    int total = 0;
    d->FDocumentXML->MergePlaceholderRuns();
    total += d->FDocumentXML->Replace(matcher, false);
    for (auto& [name, part] : d->FHeaderFooterXMLs) {
        part->MergePlaceholderRuns();
        total += part->Replace(matcher, false);
    }
    if (total > 0)
        d->FModified = true;
    return total;
}

QString TDocXProcessor::ReadParagraph(int Index) {
    if (!IsOpen() || Index < 0)
        return QString();
    const auto paragraphs = d->FDocumentXML->Paragraphs();
    if (size_t(Index) >= paragraphs.size())
        return QString();
    return d->FDocumentXML->NodeText(paragraphs[size_t(Index)]);
}

int TDocXProcessor::GetParagraphCount() {
    if (!IsOpen())
        return 0;
    return int(d->FDocumentXML->Paragraphs().size());
}

QStringList TDocXProcessor::PlaceholderNames() {
    if (!IsOpen())
        return {};
    QStringList names = d->FDocumentXML->PlaceholderNames();
    for (const auto& [name, part] : d->FHeaderFooterXMLs) {
        for (const QString& n : part->PlaceholderNames()) {
            if (!names.contains(n))
                names.append(n);
        }
    }
    return names;
}
