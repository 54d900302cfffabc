/*
 * Reads picture files for embedding and edits the package parts that embedding needs.
 * ReadPictureFile recognises PNG, JPEG, GIF and BMP, keeps the bytes and takes pixel size and
 * resolution from the headers; PictureExtent turns that, or a size written in a field format, into
 * EMU. The path helpers convert between part names and relationship targets. PackageAdditions
 * gathers new entries, relationship parts and the content-types part on top of a read-only
 * package, loading each existing XML part at most once, and CollectInto hands them all back.
 */
#include "produce/PictureParts.h"

#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "records/PictureFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tess::produce {

namespace {

// Byte readers for big- and little-endian fields; every caller checks that the field lies within b
// first.
quint32 be32(const QByteArray& b, qsizetype at) {
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
           (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}
quint16 be16(const QByteArray& b, qsizetype at) {
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}
quint16 le16(const QByteArray& b, qsizetype at) {
    return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8));
}
qint32 le32(const QByteArray& b, qsizetype at) {
    return qint32(quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) |
                  (quint32(quint8(b[at + 2])) << 16) | (quint32(quint8(b[at + 3])) << 24));
}

// A resolution that makes sense, else the screen's 96 dpi. Pixels per metre are whole numbers:
// 7559 stands for 192 dpi, so hundredths of a dot are rounded away.
double sane(double dpi) {
    // Anything below 10 or above 10000 dpi, including 0, falls back to 96; 3780 pixels per metre
    // gives 96.012, stored as 96.01.
    return dpi >= 10 && dpi <= 10000 ? std::round(dpi * 100) / 100 : 96.0;
}

// Only the IHDR type at offset 12 is checked; width and height follow at 16 and 20.
bool readPng(const QByteArray& b, PictureData& p) {
    if (b.size() < 24 || std::memcmp(b.constData() + 12, "IHDR", 4) != 0)
        return false;
    p.width = int(be32(b, 16));
    p.height = int(be32(b, 20));
    // pHYs in pixels per metre gives the resolution; it comes before the image data.
    qsizetype at = 8;
    while (at + 8 <= b.size()) {
        const quint32 length = be32(b, at);
        const QByteArray type = b.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND")
            break;
        if (type == "pHYs" && length >= 9 && at + 8 + 9 <= b.size() && quint8(b[at + 16]) == 1) {
            p.dpiX = sane(be32(b, at + 8) * 0.0254);
            p.dpiY = sane(be32(b, at + 12) * 0.0254);
        }
        // A length that cannot fit in the file ends the walk.
        if (length > quint32(b.size()))
            break;
        at += 12 + qsizetype(length);
    }
    return true;
}

// Walks segments from just after the start marker to the first frame header. A JFIF APP0 segment
// found earlier sets the resolution: unit 1 is per inch, unit 2 is per centimetre, scaled by 2.54.
bool readJpeg(const QByteArray& b, PictureData& p) {
    qsizetype at = 2;
    while (at + 4 <= b.size()) {
        if (quint8(b[at]) != 0xFF)
            return false;
        const quint8 marker = quint8(b[at + 1]);
        // Fill bytes of 0xFF before a marker are skipped one at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Start of image, the restart markers and TEM carry no length field and take two bytes.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false; // image data before any frame header
        const quint16 length = be16(b, at + 2);
        const qsizetype data = at + 4;
        if (marker == 0xE0 && length >= 14 && data + 12 <= b.size() &&
            b.mid(data, 5) == QByteArray("JFIF\0", 5)) {
            const quint8 units = quint8(b[data + 7]);
            const double x = be16(b, data + 8), y = be16(b, data + 10);
            if (units == 1) {
                p.dpiX = sane(x);
                p.dpiY = sane(y);
            } else if (units == 2) {
                p.dpiX = sane(x * 2.54);
                p.dpiY = sane(y * 2.54);
            }
        }
        // C0 to CF are frame headers apart from C4, C8 and CC, which are other markers in the same
        // range.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && data + 5 <= b.size()) {
            // Frame data is a precision byte, then 16-bit height and 16-bit width.
            p.height = be16(b, data + 1);
            p.width = be16(b, data + 3);
            return true;
        }
        // The length counts its own two bytes, so the next marker lies 2 + length bytes on.
        at += 2 + length;
    }
    return false;
}

bool readGif(const QByteArray& b, PictureData& p) {
    if (b.size() < 10)
        return false;
    // The logical screen size, little-endian at offsets 6 and 8.
    p.width = le16(b, 6);
    p.height = le16(b, 8);
    return true;
}

bool readBmp(const QByteArray& b, PictureData& p) {
    if (b.size() < 26)
        return false;
    // The info header size picks the layout: 12 is the core header with 16-bit sizes; larger
    // headers use 32-bit sizes and, from 40 bytes, pixels per metre at 38 and 42.
    const qint32 header = le32(b, 14);
    if (header == 12) {
        p.width = le16(b, 18);
        p.height = le16(b, 20);
        return true;
    }
    p.width = le32(b, 18);
    p.height = std::abs(le32(b, 22)); // negative: rows stored top down
    if (header >= 40 && b.size() >= 46) {
        const qint32 x = le32(b, 38), y = le32(b, 42);
        if (x > 0 && y > 0) {
            p.dpiX = sane(x * 0.0254);
            p.dpiY = sane(y * 0.0254);
        }
    }
    return true;
}

const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";

// Keeps empty pieces: "a//b/" gives a, "", b and "".
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t slash = path.find('/', from);
        parts.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            return parts;
        from = slash + 1;
    }
}

// Case-insensitive comparison of whole strings, also used for part names.
bool sameExtension(std::string a, std::string b) {
    std::transform(a.begin(), a.end(), a.begin(), ::tolower);
    std::transform(b.begin(), b.end(), b.begin(), ::tolower);
    return a == b;
}

// The element's name with the prefix of another element of the same vocabulary.
std::string sibling(const pugi::xml_node& like, const char* local) {
    const std::string_view name = like.name();
    const size_t colon = name.find(':');
    // Like named r:Relationships with local Relationship gives r:Relationship; an unprefixed like
    // gives local alone.
    return colon == std::string_view::npos ? std::string(local)
                                           : std::string(name.substr(0, colon + 1)) + local;
}

} // namespace

QString UnreadablePictureText(const QString& path) {
    return QStringLiteral(u"图片文件缺失或无法读取: ") + path;
}

std::optional<PictureData> ReadPictureFile(const QString& path) {
    QFile file(path);
    // nullopt for an empty path, an unopenable file or one over kMaxPictureBytes, and below for an
    // unknown kind, a rejected header or a non-positive size.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes)
        return std::nullopt;
    PictureData p;
    p.bytes = file.readAll();
    const QByteArray& b = p.bytes;
    const QString kind = PictureKindOf(b.left(8));
    bool ok = false;
    p.ext = kind.toStdString();
    if (kind == QLatin1String("png")) {
        p.contentType = "image/png";
        ok = readPng(b, p);
    } else if (kind == QLatin1String("jpg")) {
        p.contentType = "image/jpeg";
        ok = readJpeg(b, p);
    } else if (kind == QLatin1String("gif")) {
        p.contentType = "image/gif";
        ok = readGif(b, p);
    } else if (kind == QLatin1String("bmp")) {
        p.contentType = "image/bmp";
        ok = readBmp(b, p);
    }
    if (!ok || p.width <= 0 || p.height <= 0)
        return std::nullopt;
    return p;
}

std::optional<std::pair<qint64, qint64>> PictureSizeFromFormat(const QString& format) {
    // Width and height joined by "*" (what the field editor proposes) or by "x"/"×" (older
    // fields), then a unit; without one, pixels at 96 per inch.
    static const QRegularExpression pattern(
        QStringLiteral(u"^\\s*(\\d+(?:\\.\\d+)?)\\s*[*xX×＊]\\s*(\\d+(?:\\.\\d+)?)\\s*(mm|cm|px)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(format);
    if (!m.hasMatch())
        return std::nullopt;
    const QString unitName = m.captured(3).toLower();
    // "40*30mm" gives 40 and 30 times kEmuPerMm; "400x300" with no unit gives 400 and 300 times
    // kEmuPerInch / 96.
    const double unit = unitName == QLatin1String("cm")   ? 10.0 * kEmuPerMm
                        : unitName == QLatin1String("mm") ? double(kEmuPerMm)
                                                          : double(kEmuPerInch) / 96.0;
    const qint64 cx = qint64(std::llround(m.captured(1).toDouble() * unit));
    const qint64 cy = qint64(std::llround(m.captured(2).toDouble() * unit));
    // Values that round to zero, such as "0*5", are refused.
    if (cx <= 0 || cy <= 0)
        return std::nullopt;
    return std::pair{cx, cy};
}

std::pair<qint64, qint64> PictureExtent(const PictureData& picture, const QString& format, qint64 maxWidth) {
    if (const auto given = PictureSizeFromFormat(format))
        return *given;
    // Pixels over dpi give inches: 1920 px at 96 dpi is 20 inches. A positive maxWidth shrinks a
    // wider picture with its aspect ratio kept, and each side is at least 1 EMU.
    double cx = picture.width / picture.dpiX * kEmuPerInch;
    double cy = picture.height / picture.dpiY * kEmuPerInch;
    if (maxWidth > 0 && cx > double(maxWidth)) {
        cy = cy * double(maxWidth) / cx;
        cx = double(maxWidth);
    }
    return {std::max<qint64>(1, std::llround(cx)), std::max<qint64>(1, std::llround(cy))};
}

// word/document.xml gives word/_rels/document.xml.rels; a name without a directory gives
// _rels/name.rels.
std::string RelsPathOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + file + ".rels";
}

// Package paths without a leading slash. The common prefix stops before target's file name. Part
// word/document.xml with target word/media/image1.png gives media/image1.png;
// xl/drawings/drawing1.xml with xl/media/image1.png gives ../media/image1.png.
std::string RelativeTarget(const std::string& part, const std::string& target) {
    std::vector<std::string> from = splitPath(part), to = splitPath(target);
    from.pop_back(); // the part's own file name
    size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    std::string out;
    for (size_t i = common; i < from.size(); ++i)
        out += "../";
    for (size_t i = common; i < to.size(); ++i)
        out += (i > common ? "/" : "") + to[i];
    return out;
}

std::string ResolveTarget(const std::string& part, const std::string& target) {
    std::vector<std::string> path;
    if (target.empty())
        return std::string();
    if (target[0] != '/') {
        path = splitPath(part);
        path.pop_back();
    }
    for (const std::string& piece : splitPath(target[0] == '/' ? target.substr(1) : target)) {
        if (piece == "..") {
            if (path.empty())
                return std::string();
            path.pop_back();
        } else if (!piece.empty() && piece != ".") {
            path.push_back(piece);
        }
    }
    std::string out;
    for (const std::string& piece : path)
        out += (out.empty() ? "" : "/") + piece;
    return out;
}

PackageAdditions::PackageAdditions(const OoxmlPackage& package) : m_package(package) {}

// Taken means in the package, added as an entry, or loaded here as a relationship part.
bool PackageAdditions::Has(const std::string& name) const {
    return m_package.indexOf(name) >= 0 || m_entries.count(name) > 0 || m_rels.count(name) > 0;
}

// Tries numbers from 1 on: prefix word/media/image with suffix .png gives image1.png, then
// image2.png.
std::string PackageAdditions::UniqueName(const std::string& prefix, const std::string& suffix) const {
    for (int n = 1;; ++n) {
        const std::string name = prefix + std::to_string(n) + suffix;
        if (!Has(name))
            return name;
    }
}

// Adding the same name again replaces the earlier bytes.
void PackageAdditions::AddEntry(const std::string& name, QByteArray bytes) {
    m_entries[name] = std::move(bytes);
}

// Loaded or created once per part and cached, so later calls see earlier additions. A newly
// created part also registers the rels Default.
pugi::xml_document& PackageAdditions::Relationships(const std::string& part) {
    const std::string name = RelsPathOf(part);
    auto it = m_rels.find(name);
    if (it != m_rels.end())
        return *it->second;
    auto doc = std::make_unique<pugi::xml_document>();
    if (const QByteArray* bytes = m_package.find(name)) {
        LoadXmlFromBytes(*doc, *bytes, name.c_str());
    } else {
        pugi::xml_node decl = doc->append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        doc->append_child("Relationships").append_attribute("xmlns") = kRelsNs;
        EnsureDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    }
    return *m_rels.emplace(name, std::move(doc)).first->second;
}

std::string PackageAdditions::AddRelationship(const std::string& part, const char* type,
                                              const std::string& target) {
    pugi::xml_node root = Relationships(part).document_element();
    std::set<std::string> ids;
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling())
        ids.insert(r.attribute("Id").value());
    std::string id;
    // Numbering starts at the child count plus one and skips taken Ids, so a new Id never clashes.
    for (size_t n = ids.size() + 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (!ids.count(id))
            break;
    }
    // Named with the root's prefix; the target is stored relative to part.
    pugi::xml_node r = root.append_child(sibling(root, "Relationship").c_str());
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = type;
    r.append_attribute("Target") = RelativeTarget(part, target).c_str();
    return id;
}

// Empty for an unknown id, an External target, or a target that resolves above the package root.
std::string PackageAdditions::RelationshipTarget(const std::string& part, const std::string& id) {
    const pugi::xml_node root = Relationships(part).document_element();
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
        if (r.type() == pugi::node_element && id == r.attribute("Id").value()) {
            if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0)
                return std::string();
            return ResolveTarget(part, r.attribute("Target").value());
        }
    }
    return std::string();
}

pugi::xml_document& PackageAdditions::contentTypes() {
    // Loaded lazily from the package; a fresh Types root is made when the part is missing or has
    // no root element.
    if (!m_types) {
        m_types = std::make_unique<pugi::xml_document>();
        const std::string name = "[Content_Types].xml";
        if (const QByteArray* bytes = m_package.find(name)) {
            LoadXmlFromBytes(*m_types, *bytes, name.c_str());
        }
        if (!m_types->document_element())
            m_types->append_child("Types").append_attribute("xmlns") = kTypesNs;
    }
    return *m_types;
}

// Extensions compare without case. A new Default goes after the last existing one, or first when
// there is none.
void PackageAdditions::EnsureDefault(const std::string& ext, const std::string& contentType) {
    pugi::xml_node root = contentTypes().document_element();
    pugi::xml_node lastDefault;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || LocalName(n) != "Default")
            continue;
        if (sameExtension(n.attribute("Extension").value(), ext))
            return;
        lastDefault = n;
    }
    const std::string name = sibling(root, "Default");
    pugi::xml_node d =
        lastDefault ? root.insert_child_after(name.c_str(), lastDefault) : root.prepend_child(name.c_str());
    d.append_attribute("Extension") = ext.c_str();
    d.append_attribute("ContentType") = contentType.c_str();
}

void PackageAdditions::EnsureOverride(const std::string& part, const std::string& contentType) {
    pugi::xml_node root = contentTypes().document_element();
    // An existing Override for the part, compared without case, keeps its content type.
    const std::string partName = "/" + part;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && LocalName(n) == "Override" &&
            sameExtension(n.attribute("PartName").value(), partName))
            return;
    }
    pugi::xml_node o = root.append_child(sibling(root, "Override").c_str());
    o.append_attribute("PartName") = partName.c_str();
    o.append_attribute("ContentType") = contentType.c_str();
}

// Entries go first and relationship parts after, so a relationship part wins a name clash. The
// content-types part is written only if it was touched; same names in out are overwritten.
void PackageAdditions::CollectInto(std::map<std::string, QByteArray>& out) const {
    for (const auto& [name, bytes] : m_entries)
        out[name] = bytes;
    for (const auto& [name, doc] : m_rels)
        out[name] = SaveXmlToBytes(*doc);
    if (m_types)
        out["[Content_Types].xml"] = SaveXmlToBytes(*m_types);
}

} // namespace tess::produce
