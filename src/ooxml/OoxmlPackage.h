#pragma once

#include "common/Namespaces.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace tess::ooxml {

// Limits that keep a hostile package from being unpacked into memory, and bound what is
// parsed: a template within them stays well below 300 MB however it is filled.
struct PackageLimits {
    // The archive file, which is held in memory while the package is used.
    qint64 maxFileSize = qint64(100) * 1024 * 1024;
    qint64 maxTotalUncompressed = qint64(512) * 1024 * 1024;
    int maxEntries = 10000;
    // XML parts (".xml", ".rels") are kept and parsed: bounded one by one and together, in
    // bytes and in markup ("<" characters, about one per node of the parsed tree).
    qint64 maxPartXml = qint64(64) * 1024 * 1024;
    qint64 maxTotalXml = qint64(96) * 1024 * 1024;
    qint64 maxMarkup = 2'000'000;
    // An entry that inflates more than this many times its compressed size (and is larger
    // than minRatioCheckSize) is taken for a compression bomb.
    qint64 maxCompressionRatio = 500;
    qint64 minRatioCheckSize = qint64(1024) * 1024;
    // Every entry is inflated once to check it; afterwards only XML parts keep their bytes in
    // memory, since media are only ever copied as stored.
    bool keepAllData = false;
};

// A DOCX/XLSX package as read from disk: every entry's name and uncompressed bytes in archive
// order, plus the archive itself so that entries written back unchanged can be copied as their
// compressed bytes. Immutable once loaded, so one template read can serve a whole production
// run. Loading checks that every XML part is well-formed (CheckXmlPart) and throws
// DocumentError with the underlying cause (no prefix).
class OoxmlPackage {
public:
    struct Entry {
        std::string name;     // UTF-8, as stored
        QByteArray data;      // uncompressed bytes, exactly as read (media: empty unless keepAllData)
        quint64 zipIndex = 0; // index in the archive read
    };

    static std::shared_ptr<const OoxmlPackage> Load(const QString& fileName,
                                                    const PackageLimits& limits = PackageLimits());
    static std::shared_ptr<const OoxmlPackage> FromBytes(QByteArray bytes,
                                                         const PackageLimits& limits = PackageLimits());
    ~OoxmlPackage();
    OoxmlPackage(const OoxmlPackage&) = delete;
    OoxmlPackage& operator=(const OoxmlPackage&) = delete;

    const std::vector<Entry>& entries() const { return m_entries; }
    // Index of the entry with that name, or -1.
    int indexOf(const std::string& name) const;
    const QByteArray* find(const std::string& name) const;

    // Writes the package with the entries of `replaced` in place of the read bytes (names not in
    // the package are added at the end). Entries not replaced are copied compressed as read.
    // The file is written as WriteOutputFile does; throws DocumentError.
    void Write(const QString& target, const std::map<std::string, QByteArray>& replaced) const;
    // The same package as bytes (tests, benchmarks).
    QByteArray WriteToBytes(const std::map<std::string, QByteArray>& replaced) const;

    // An entry as the archive stores it, for copying it unchanged into an archive of our own.
    struct StoredEntry {
        QByteArray bytes; // compressed as read
        quint16 method = 0;
        quint32 crc = 0;
        quint64 size = 0; // uncompressed
        qint64 mtime = 0;
    };
    // False when the entry cannot be copied that way (encrypted, checksum unknown, unreadable).
    // Not for use by several threads at once.
    bool ReadStored(const Entry& entry, StoredEntry& out) const;

private:
    OoxmlPackage() = default;
    void read(const PackageLimits& limits);

    QByteArray m_raw; // the archive file; m_zip reads from it
    struct zip* m_zip = nullptr;
    std::vector<Entry> m_entries;
    std::map<std::string, int> m_index;
};

// Writes bytes to target as every output is written (WriteOutputAtomically in common/SafeFile:
// only a regular file that may be written is replaced, keeping its mode; a symbolic link is
// followed; a new file gets 0666 less the umask). Throws DocumentError naming target.
void WriteOutputFile(const QString& target, const QByteArray& bytes);

// The file steps the DOCX and XLSX processors share. failure is the beginning of the message a
// failure throws as DocumentError, before its cause ("无法打开 DOCX 文件: ", "无法保存 XLSX 文件: ").

// Reads the package at fileName.
std::shared_ptr<const OoxmlPackage> LoadPackageFile(const QString& fileName, const QString& failure);
// Writes package to fileName (the opened file when fileName is empty) with the parts that
// changedParts() makes in place of those read. Returns the file written; empty, and nothing is
// written, when there is no such name or the file exists and overwrite is false.
QString SavePackageFile(const OoxmlPackage& package, const QString& fileName, const QString& opened,
                        bool overwrite, const QString& failure,
                        const std::function<std::map<std::string, QByteArray>()>& changedParts);

} // namespace tess::ooxml
