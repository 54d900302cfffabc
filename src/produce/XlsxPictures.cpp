/*
 * Anchors pictures at the cells that held picture placeholders. placePictures takes the anchors
 * that fillTypedCells collected and reads each picture file once. It gets the sheet's drawing
 * through drawingOf, adds one image part per file and one relationship per drawing and image pair,
 * then appends a oneCellAnchor shape. drawingOf keeps each parsed drawing in m_drawings by entry
 * name, so every anchor on the same sheet extends one document. It relies on m_additions, which
 * placePictures creates before its first call.
 */
#include "produce/XlsxWorkbook.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"

#include <cstring>
#include <optional>

namespace tess::produce {

// Pictures: a cell holding a picture placeholder gets the picture anchored at it, in the sheet's
// drawing (made when the sheet has none).

using namespace xlsx;

namespace {

const char* const kDrawingRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
const char* const kDrawingContentType = "application/vnd.openxmlformats-officedocument.drawing+xml";

// Children of a worksheet that come after its drawing.
const char* const kAfterDrawing[] = {"legacyDrawing",   "legacyDrawingHF", "drawingHF",
                                     "picture",         "oleObjects",      "controls",
                                     "webPublishItems", "tableParts",      "extLst"};

} // namespace

// Returns the drawing document of sheet n and sets name to its entry. m_additions must already
// exist, since both branches use it. When the sheet already has a drawing element but its part
// cannot be found or parsed, a DocumentError is thrown rather than a second drawing being made.
pugi::xml_document& TXLSXProcessor::Impl::drawingOf(int n, std::string& name) {
    const std::string sheetName = sheetEntry(n);
    Sheet* sheet = LoadSheet(n);
    pugi::xml_node root = sheet->doc.document_element();
    // A drawing the sheet has already is extended.
    if (const pugi::xml_node existing = ChildNamed(root, "drawing")) {
        std::string id;
        // The relationship id is read from any attribute named "id" or ending in ":id", whatever
        // its prefix, so r:id="rId3" and x:id="rId3" both give "rId3". If several match, the last
        // one wins.
        for (const pugi::xml_attribute& a : existing.attributes()) {
            const std::string_view an = a.name();
            if (an == "id" || (an.size() > 3 && an.substr(an.size() - 3) == ":id"))
                id = a.value();
        }
        // An id the sheet's relationships do not resolve gives an empty name, which skips the
        // lookup below and ends in the throw.
        name = m_additions->RelationshipTarget(sheetName, id);
        // A drawing loaded or made by an earlier call is returned as is, so the anchors added
        // before stay in it.
        if (const auto it = m_drawings.find(name); it != m_drawings.end())
            return *it->second;
        if (const QByteArray* bytes = name.empty() ? nullptr : FZipFile->find(name)) {
            auto doc = std::make_unique<pugi::xml_document>();
            LoadXmlFromBytes(*doc, *bytes, name.c_str());
            if (doc->document_element())
                return *m_drawings.emplace(name, std::move(doc)).first->second;
        }
        throw DocumentError(QStringLiteral(u"工作表的绘图部件无法读取: ") +
                            QString::fromStdString(sheetName));
    }
    // New drawing: its part is named, declared and related before the sheet element that refers to
    // its id is written.
    name = m_additions->UniqueName("xl/drawings/drawing", ".xml");
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node decl = doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node wsDr = doc->append_child("xdr:wsDr");
    wsDr.append_attribute("xmlns:xdr") =
        "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
    wsDr.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
    m_additions->EnsureOverride(name, kDrawingContentType);
    const std::string id = m_additions->AddRelationship(sheetName, kDrawingRelType, name);
    // The drawing element must precede any sibling listed in kAfterDrawing; insertInOrder puts it
    // before the first one found, or last when there is none.
    pugi::xml_node drawing = insertInOrder(root, "drawing", kAfterDrawing);
    std::string prefix;
    // Reuses the prefix that the sheet root already binds to the relationships namespace. If
    // several are bound, the last one wins.
    for (const pugi::xml_attribute& a : root.attributes()) {
        const std::string_view an = a.name();
        if (an.substr(0, 6) == "xmlns:" && std::strcmp(a.value(), kRelationshipsNs) == 0)
            prefix = std::string(an.substr(6));
    }
    // With no such binding on the root, "r" is declared on the drawing element itself, so the id
    // attribute always has a bound prefix.
    if (prefix.empty()) {
        prefix = "r";
        drawing.append_attribute("xmlns:r") = kRelationshipsNs;
    }
    drawing.append_attribute((prefix + ":id").c_str()) = id.c_str();
    sheet->modified = true;
    return *m_drawings.emplace(name, std::move(doc)).first->second;
}

// For each anchor, places the picture of field a.picture at the anchor's 0-based column and row in
// the drawing of sheet a.sheet. An unreadable non-empty picture file throws a DocumentError; an
// empty field is skipped.
void TXLSXProcessor::Impl::placePictures(const ReplacementList& pairs, const PlaceholderKinds& kinds,
                                         const std::vector<Anchor>& anchors) {
    // The result of ReadPictureFile is cached by field index, failures included (nullopt), so a
    // field used in many cells is read only once.
    std::map<size_t, std::optional<PictureData>> pictures;
    std::map<QString, std::string> media;                              // picture file -> image part
    // One relationship per (drawing, image part) pair, so a picture repeated on a sheet shares one
    // r:embed id.
    std::map<std::pair<std::string, std::string>, std::string> embeds; // (drawing, image part) -> id
    for (const Anchor& a : anchors) {
        auto it = pictures.find(a.picture);
        if (it == pictures.end())
            it = pictures.emplace(a.picture, ReadPictureFile(pairs[a.picture].second.trimmed())).first;
        if (!it->second) {
            const QString file = pairs[a.picture].second.trimmed();
            if (file.isEmpty())
                continue; // an empty picture field: the placeholder is only removed
            throw DocumentError(UnreadablePictureText(file));
        }
        const PictureData& picture = *it->second;
        // Created lazily because drawingOf and the image steps below need it, and a workbook whose
        // picture fields are all empty never gets one.
        if (!m_additions)
            m_additions = std::make_unique<PackageAdditions>(*FZipFile);
        std::string drawingName;
        pugi::xml_document& drawing = drawingOf(a.sheet, drawingName);
        // Keyed by the trimmed file text, so two fields naming the same file share one image part.
        // An empty entry means the image is not yet added.
        std::string& image = media[pairs[a.picture].second.trimmed()];
        if (image.empty()) {
            image = m_additions->UniqueName("xl/media/tessarin_image", "." + picture.ext);
            m_additions->AddEntry(image, picture.bytes);
            m_additions->EnsureDefault(picture.ext, picture.contentType);
        }
        std::string& embed = embeds[{drawingName, image}];
        if (embed.empty())
            embed = m_additions->AddRelationship(drawingName, kImageRelType, image);
        // The new shape id is one more than the largest cNvPr id in the drawing, counting anchors
        // appended earlier in this loop. For example, ids 1 and 4 give 5, and a fresh drawing
        // gives 1.
        int id = 0;
        WalkTree(drawing, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (LocalName(n) == "cNvPr")
                id = std::max(id, n.attribute("id").as_int());
            return true;
        });
        ++id;
        const auto [cx, cy] =
            PictureExtent(picture, KindOf(kinds, pairs[a.picture].first).FormatStr, kDefaultTextWidthEmu);
        // The anchor carries its own namespace declarations so that it parses on its own. The same
        // cx and cy go both into the anchor's extent and into the shape's transform, and the
        // offsets within the cell are zero.
        const std::string xml =
            "<xdr:oneCellAnchor "
            "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
            std::string(kRelationshipsNs) + "\"><xdr:from><xdr:col>" + std::to_string(a.col) +
            "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(a.row) +
            "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" + std::to_string(cx) +
            "\" cy=\"" + std::to_string(cy) + "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" +
            std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
            "\"/><xdr:cNvPicPr><a:picLocks "
            "noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip "
            "r:embed=\"" +
            embed +
            "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" "
            "y=\"0\"/><a:ext "
            "cx=\"" +
            std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
            "\"/></a:xfrm><a:prstGeom "
            "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
            "</xdr:oneCellAnchor>";
        // The text is parsed into a scratch document and its root copied into the drawing. A parse
        // failure throws instead of leaving a partial anchor.
        pugi::xml_document scratch;
        if (!scratch.load_buffer(xml.data(), xml.size()))
            throw DocumentError(QStringLiteral(u"图片锚点生成失败"));
        drawing.document_element().append_copy(scratch.document_element());
        FModified = true;
    }
}

} // namespace tess::produce
