/*
 * Opens a Word package, parses its main document and its header and footer parts into DocxPart
 * trees with placeholder runs merged, replaces text in them, and saves only the changed parts
 * through SavePackageFile. A package must be open first; otherwise every public method returns
 * false, zero or empty. Picture fields follow a separate path: ReplaceAll with kinds swaps each
 * picture value for a marker and records the file under the pair's index. When a part is
 * serialized or finished, it calls insertPicture through the installed inserter, which adds the
 * image part, its relationship and an inline drawing. The picture state lasts until close and
 * shares drawing ids and image parts across all parts.
 */
#include "produce/TDocXProcessor.h"

#include "common/Namespaces.h"
#include "common/OutOfMemory.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "produce/DocxPart.h"
#include "produce/PictureParts.h"

#include <QFileInfo>
#include <map>
#include <optional>

namespace tess::produce {

namespace {

const QString kDocxOpenFailed = OpenFailedText(PackageFormat::Docx);
const QString kDocxSaveFailed = SaveFailedText(PackageFormat::Docx);
const std::string kDocumentEntry = "word/document.xml";

// An attribute by local name ("w:w" read as "w").
pugi::xml_attribute attributeNamed(const pugi::xml_node& n, std::string_view local) {
    // The prefix before ':' is ignored, so "w:left" matches "left" and an unprefixed name compares
    // whole; when nothing matches, the returned empty attribute makes as_llong give its default.
    for (pugi::xml_attribute a : n.attributes()) {
        std::string_view name = a.name();
        const size_t colon = name.find(':');
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == local)
            return a;
    }
    return pugi::xml_attribute();
}

} // namespace

// One fill's pictures, keyed by each pair's index in the replacement list; a file is read at most
// once, and data stays empty when it cannot be read.
struct DocxPictures {
    struct Picture {
        QString file, format;
        bool read = false;
        std::optional<PictureData> data;
        std::string media; // the image part, once added
    };
    std::map<int, Picture> byIndex;
    // Made on the first picture actually inserted; it collects the new image entries, content-type
    // defaults and relationships.
    std::unique_ptr<PackageAdditions> additions;
    std::map<QString, std::string> mediaOfFile;                        // picture file -> image part
    // One relationship id per part and image: a second use in the same part reuses the id, while
    // another part showing that image gets an id of its own.
    std::map<std::pair<std::string, std::string>, std::string> embeds; // (part, image part) -> id
    int nextId = 0;                                                    // last drawing id given
    qint64 textWidth = 0;
};

struct TDocXProcessor::Impl {
    std::shared_ptr<const OoxmlPackage> FZipFile; // the package as read; FFileDict is its entries
    std::unique_ptr<DocxPart> FDocumentXML;
    std::map<std::string, std::unique_ptr<DocxPart>> FHeaderFooterXMLs;
    bool FModified = false;
    QString FOriginalFileName;
    bool FIsOpen = false;
    // Made by the first picture pair ReplaceAll meets; it is reset on close.
    std::unique_ptr<DocxPictures> pictures; // while pictures are filled in

    void preparePictures();
    pugi::xml_node insertPicture(const std::string& entry, pugi::xml_node run, pugi::xml_node after,
                                 int index);

    void close() {
        pictures.reset();
        FIsOpen = false;
        FDocumentXML.reset();
        FHeaderFooterXMLs.clear();
        FModified = false;
        FOriginalFileName.clear();
        FZipFile.reset();
    }
};

// Runs once, when the first picture pair is seen, after every part has been loaded: it finds the
// highest drawing id, measures the text width and installs the inserter in each part.
void TDocXProcessor::Impl::preparePictures() {
    DocxPictures& p = *pictures;
    // Drawing ids are unique in the whole document: go on from the highest one found.
    auto scan = [&](DocxPart& part) {
        WalkTree(part.root().parent(), [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (LocalName(n) == "docPr")
                p.nextId = std::max(p.nextId, n.attribute("id").as_int());
            return true;
        });
    };
    scan(*FDocumentXML);
    for (auto& [name, part] : FHeaderFooterXMLs)
        scan(*part);
    // The text width of the page: the page less its side margins, from the body's section.
    p.textWidth = kDefaultTextWidthEmu;
    const pugi::xml_node body = ChildNamed(FDocumentXML->root(), "body");
    pugi::xml_node section;
    // The body's own section properties are its last sectPr child, so the search runs from the
    // end.
    for (pugi::xml_node c = body.last_child(); c && !section; c = c.previous_sibling()) {
        if (c.type() == pugi::node_element && LocalName(c) == "sectPr")
            section = c;
    }
    const pugi::xml_node size = ChildNamed(section, "pgSz"), margins = ChildNamed(section, "pgMar");
    // Widths are in twentieths of a point; for example 11906 less margins of 1800 and 1800 leaves
    // 8306, which times 635 gives 5,274,310 EMU. A missing page size or margin, or a width that is
    // not positive, keeps the default.
    const qint64 width = attributeNamed(size, "w").as_llong(0);
    if (width > 0 && margins) {
        const qint64 text = width - attributeNamed(margins, "left").as_llong(0) -
                            attributeNamed(margins, "right").as_llong(0);
        if (text > 0)
            p.textWidth = text * 635; // twentieths of a point to EMU
    }
    const auto insert = [this](const std::string& entry, pugi::xml_node run, pugi::xml_node after,
                               int index) { return insertPicture(entry, run, after, index); };
    FDocumentXML->SetPictureInserter(insert);
    for (auto& [name, part] : FHeaderFooterXMLs)
        part->SetPictureInserter(insert);
}

// Returns the node after which the part continues: the new drawing, or after unchanged when the
// index has no picture or the picture field is empty.
pugi::xml_node TDocXProcessor::Impl::insertPicture(const std::string& entry, pugi::xml_node run,
                                                   pugi::xml_node after, int index) {
    DocxPictures& p = *pictures;
    const auto it = p.byIndex.find(index);
    if (it == p.byIndex.end())
        return after;
    DocxPictures::Picture& picture = it->second;
    // Read once and reused wherever the same field stands again.
    if (!picture.read) {
        picture.data = ReadPictureFile(picture.file);
        picture.read = true;
    }
    if (!picture.data) {
        // A field whose file name trims to empty places no picture, while a named file that cannot
        // be read fails the whole document.
        if (picture.file.trimmed().isEmpty())
            return after; // an empty picture field: its placeholder is only removed
        throw DocumentError(UnreadablePictureText(picture.file));
    }
    if (!p.additions)
        p.additions = std::make_unique<PackageAdditions>(*FZipFile);
    if (picture.media.empty()) {
        // Fields showing the same file share one image part.
        std::string& media = p.mediaOfFile[picture.file];
        if (media.empty()) {
            media = p.additions->UniqueName("word/media/tessarin_image", "." + picture.data->ext);
            p.additions->AddEntry(media, picture.data->bytes);
            p.additions->EnsureDefault(picture.data->ext, picture.data->contentType);
        }
        picture.media = media;
    }
    std::string& embed = p.embeds[{entry, picture.media}];
    if (embed.empty())
        embed = p.additions->AddRelationship(entry, kImageRelType, picture.media);
    // Ids continue past the highest found: if that was 7, the pictures get 8, 9 and so on.
    const int id = ++p.nextId;
    const auto [cx, cy] = PictureExtent(*picture.data, picture.format, p.textWidth);
    const std::string_view runName = run.name();
    const size_t colon = runName.find(':');
    // The run's namespace prefix is reused for the new element, so "w:r" gets "w:drawing" and an
    // unprefixed run gets "drawing".
    const std::string w =
        colon == std::string_view::npos ? std::string() : std::string(runName.substr(0, colon + 1));
    const std::string ext = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
    // The image part's file name after its last '/' serves as the picture's name.
    const std::string file = picture.media.substr(picture.media.rfind('/') + 1);
    const std::string xml =
        "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" xmlns:r=\"" +
        std::string(kRelationshipsNs) + "\"><wp:extent " + ext +
        "/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + std::to_string(id) +
        "\" name=\"Picture " + std::to_string(id) +
        "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
        std::to_string(id) + "\" name=\"" + file +
        "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + embed +
        "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
        "y=\"0\"/><a:ext " +
        ext +
        "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline>";
    // The fragment declares its own namespaces, so it is parsed in a scratch document and copied
    // under the new drawing element.
    pugi::xml_document scratch;
    if (!scratch.load_buffer(xml.data(), xml.size()))
        throw DocumentError(QStringLiteral(u"图片生成失败"));
    pugi::xml_node drawing = run.insert_child_after((w + "drawing").c_str(), after);
    drawing.append_copy(scratch.document_element());
    return drawing;
}

TDocXProcessor::TDocXProcessor() : d(std::make_unique<Impl>()) {}
TDocXProcessor::~TDocXProcessor() {
    CloseDocX();
}

bool TDocXProcessor::IsOpen() const {
    return d->FIsOpen && d->FDocumentXML;
}

bool TDocXProcessor::OpenDocX(const QString& FileName) {
    // A path that is not an existing file returns false and leaves the current package open.
    if (!QFileInfo(FileName).isFile())
        return false;
    CloseDocX(); // a package that cannot be read leaves nothing open
    return OpenDocX(LoadPackageFile(FileName, kDocxOpenFailed), FileName);
}

// Errors raised while parsing close the processor and are rethrown with the open-failure text in
// front, so a failed open never leaves a half-read package behind.
bool TDocXProcessor::OpenDocX(std::shared_ptr<const OoxmlPackage> Package, const QString& FileName) {
    CloseDocX();
    if (!Package)
        return false;
    d->FOriginalFileName = FileName;
    d->FZipFile = std::move(Package);
    d->FIsOpen = true;
    try {
        const QByteArray* document = d->FZipFile->find(kDocumentEntry);
        // A package with no word/document.xml is closed and reported with false rather than an
        // error.
        if (!document) {
            CloseDocX();
            return false;
        }
        d->FDocumentXML = std::make_unique<DocxPart>(kDocumentEntry, *document);
        d->FDocumentXML->MergePlaceholderRuns();
        // Every header and footer entry is parsed and kept by entry name; merging placeholder runs
        // lets a placeholder split across runs be found.
        for (const OoxmlPackage::Entry& entry : d->FZipFile->entries()) {
            if (!IsHeaderOrFooterPart(entry.name))
                continue;
            auto part = std::make_unique<DocxPart>(entry.name, entry.data);
            part->MergePlaceholderRuns();
            d->FHeaderFooterXMLs.emplace(entry.name, std::move(part));
        }
    } catch (const DocumentError& e) {
        CloseDocX();
        throw DocumentError(kDocxOpenFailed + e.message());
    } catch (const std::bad_alloc&) {
        CloseDocX();
        throw DocumentError(kDocxOpenFailed + OutOfMemoryText());
    }
    d->FModified = false;
    return true;
}

bool TDocXProcessor::SaveDocX(const QString& FileName, bool Overwrite) {
    if (!IsOpen())
        return false;
    const auto changedParts = [this] {
        std::map<std::string, QByteArray> replaced;
        // An unmodified package hands over no replaced parts.
        if (d->FModified) {
            replaced.emplace(kDocumentEntry, d->FDocumentXML->Serialize());
            for (auto& [name, part] : d->FHeaderFooterXMLs)
                replaced.emplace(name, part->Serialize());
            // Pictures were put in while serializing: their parts and relationships now.
            if (d->pictures && d->pictures->additions)
                d->pictures->additions->CollectInto(replaced);
        }
        return replaced;
    };
    const QString target = SavePackageFile(*d->FZipFile, FileName, d->FOriginalFileName, Overwrite,
                                           kDocxSaveFailed, changedParts);
    if (target.isEmpty())
        return false;
    d->FModified = false;
    // After a save over the file it was read from, the processor is closed and reopened from that
    // file, which drops the parsed trees and any picture state.
    if (target == d->FOriginalFileName) {
        CloseDocX();
        OpenDocX(target);
    }
    return true;
}

void TDocXProcessor::VisitChangedParts(
    const std::function<void(const std::string& entry, pugi::xml_document& tree)>& visit) {
    // Hands over the main document's finished tree and then each header and footer's, and does so
    // only when something was replaced.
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
    // Main document text, then CRLF, then every header and footer; characters with codes up to 32
    // are trimmed from both ends.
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
    // Header and footer parts are searched only while nothing has been found, so at most one part
    // changes.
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
    // Several pairs that cannot be scanned together are replaced one pair at a time, each in a
    // full pass, and the counts are summed; a later pair then sees text that earlier ones put in.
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
    // The package counts as modified only when something was replaced; otherwise SaveDocX writes
    // no changed part.
    if (total > 0)
        d->FModified = true;
    return total;
}

int TDocXProcessor::ReplaceAll(const ReplacementList& Pairs, const PlaceholderKinds& Kinds) {
    if (!IsOpen())
        return 0;
    ReplacementList text = Pairs;
    for (size_t i = 0; i < text.size() && i < 0xFFFF; ++i) {
        const PlaceholderKind kind = KindOf(Kinds, text[i].first);
        if (kind.type != kTypePicture)
            continue;
        // The first picture pair prepares the picture state, which scans ids and installs the
        // inserter in every part.
        if (!d->pictures) {
            d->pictures = std::make_unique<DocxPictures>();
            d->preparePictures();
        }
        // The text keeps the picture's place; the picture goes there when the part is finished.
        d->pictures->byIndex[int(i)] = DocxPictures::Picture{text[i].second.trimmed(), kind.FormatStr};
        text[i].second = QString::fromStdString(DocxPart::PictureMarker(int(i)));
    }
    return ReplaceAll(text);
}

int TDocXProcessor::TypedPlaceholders() const {
    // Counts the picture markers still in the parts; zero when no picture pair was given.
    if (!IsOpen() || !d->pictures)
        return 0;
    int n = d->FDocumentXML->PictureMarkers();
    for (const auto& [name, part] : d->FHeaderFooterXMLs)
        n += part->PictureMarkers();
    return n;
}

QString TDocXProcessor::ReadParagraph(int Index) {
    if (!IsOpen() || Index < 0)
        return QString();
    const auto paragraphs = d->FDocumentXML->Paragraphs();
    // An index past the last paragraph gives empty text.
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
    // Main document names first, then each header and footer's in entry-name order, each name kept
    // once.
    QStringList names = d->FDocumentXML->PlaceholderNames();
    for (const auto& [name, part] : d->FHeaderFooterXMLs) {
        for (const QString& n : part->PlaceholderNames()) {
            if (!names.contains(n))
                names.append(n);
        }
    }
    return names;
}

} // namespace tess::produce
