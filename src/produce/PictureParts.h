#pragma once

#include "common/Namespaces.h"

// Pictures placed into documents: reading a picture file's size and resolution, the size it
// is shown at, and the parts and relationships a package gains when pictures are added.

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <utility>

namespace tess::ooxml {
class OoxmlPackage;
} // namespace tess::ooxml

namespace tess::produce {

inline constexpr qint64 kEmuPerInch = 914400;
inline constexpr qint64 kEmuPerMm = 36000;
// Width pictures are limited to when the page's text width is unknown: 6 inches.
inline constexpr qint64 kDefaultTextWidthEmu = 6 * kEmuPerInch;

// A picture file as it goes into a package: its bytes exactly as read (transparency kept).
struct PictureData {
    QByteArray bytes;
    std::string ext;         // "png", "jpg", "gif" or "bmp": the image part's extension
    std::string contentType; // "image/png", …
    int width = 0, height = 0;
    double dpiX = 96, dpiY = 96; // 96 when the file names no resolution
};

// Reads a PNG, JPEG, GIF or BMP file with its pixel size and resolution. nullopt when the
// file is missing, larger than a stored picture may be, or not such a picture.
std::optional<PictureData> ReadPictureFile(const QString& path);

// What a document that should show the picture at path says when it cannot be read.
QString UnreadablePictureText(const QString& path);

// A size in a field's format string, in EMU: width "*" height in pixels at 96 per inch
// ("150*150"), or with a unit ("40*30mm", "4*3cm", "150*100px"); "x" in place of "*" is read
// too ("40x30mm"). nullopt for anything else.
std::optional<std::pair<qint64, qint64>> PictureSizeFromFormat(const QString& format);

// The size a picture is shown at, in EMU: the format's size when it gives one, else the
// natural size (pixels at the file's resolution) scaled down to fit maxWidth.
std::pair<qint64, qint64> PictureExtent(const PictureData& picture, const QString& format, qint64 maxWidth);

// "word/document.xml" -> "word/_rels/document.xml.rels".
std::string RelsPathOf(const std::string& part);
// The target of a relationship from part to the package name target ("media/x.png",
// "../media/x.png").
std::string RelativeTarget(const std::string& part, const std::string& target);
// The package name a relationship target of part stands for; empty when it leaves the package.
std::string ResolveTarget(const std::string& part, const std::string& target);

inline const char* const kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline const char* const kImageRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The entries a package gains or changes while pictures are added to it: media, relationship
// parts and [Content_Types].xml. The package itself is never changed. Parse failures of the
// package's own parts throw DocumentError.
class PackageAdditions {
public:
    explicit PackageAdditions(const OoxmlPackage& package);

    // prefix + N + suffix with the smallest N from 1 that no entry of the package nor an added
    // one has.
    std::string UniqueName(const std::string& prefix, const std::string& suffix) const;
    // Whether the package or the additions hold this entry.
    bool Has(const std::string& name) const;
    void AddEntry(const std::string& name, QByteArray bytes);
    // The relationship part of part, read from the package or made empty.
    pugi::xml_document& Relationships(const std::string& part);
    // Adds a relationship of part to the package name target; returns its new id.
    std::string AddRelationship(const std::string& part, const char* type, const std::string& target);
    // The package name the relationship id of part points to; empty when there is none.
    std::string RelationshipTarget(const std::string& part, const std::string& id);
    // Content types: a Default for an extension (any case) and an Override for a part, when missing.
    void EnsureDefault(const std::string& ext, const std::string& contentType);
    void EnsureOverride(const std::string& part, const std::string& contentType);

    bool IsEmpty() const { return m_entries.empty() && m_rels.empty() && !m_types; }
    // Every added or changed entry as bytes.
    void CollectInto(std::map<std::string, QByteArray>& out) const;

private:
    pugi::xml_document& contentTypes();

    const OoxmlPackage& m_package;
    std::map<std::string, QByteArray> m_entries;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> m_rels;
    std::unique_ptr<pugi::xml_document> m_types;
};

} // namespace tess::produce
