/*
 * Reads an Office package, which is a zip archive, fully into memory with libzip, and writes
 * copies of it with some parts replaced. Load and FromBytes keep the raw file in m_raw and open
 * the archive over that buffer. read() checks every declared size against PackageLimits before
 * inflating anything. It then inflates each entry once to verify it, keeps the bytes of XML parts
 * only (unless keepAllData), and validates them with CheckXmlPart. WriteToBytes deflates replaced
 * or added parts and copies untouched ones as their stored compressed bytes from m_zip;
 * LoadPackageFile and SavePackageFile put the caller's prefix before the cause of any
 * DocumentError.
 */
#include "ooxml/OoxmlPackage.h"

#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "common/ZipErrorText.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlXml.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>
#include <zip.h>

namespace tess::ooxml {

namespace {

// Deflate level of rewritten parts: the parts are rewritten for every output, and the fast
// levels cost a few per cent in size but a fraction of the time.
constexpr zip_uint32_t kDeflateLevel = 2;

QString zipErrorText(zip_error_t* error) {
    return ZipErrorText(error);
}

// Every failure in this file leaves through here as a DocumentError that carries only the cause;
// LoadPackageFile and SavePackageFile add the prefix.
[[noreturn]] void fail(const QString& why) {
    throw DocumentError(why);
}

// Decides which entries are kept and parsed. The comparison is case-sensitive, so "a.XML" is
// treated like media.
bool isXmlPartName(const std::string& name) {
    const auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return endsWith(".xml") || endsWith(".rels");
}

// Closes a writing archive we gave up on.
struct ZipDiscard {
    // Set to null once zip_close has succeeded, so the destructor does not discard an archive that
    // is already closed.
    zip_t* zip;
    ~ZipDiscard() {
        if (zip)
            zip_discard(zip);
    }
};

} // namespace

// m_zip reads from m_raw's buffer, and members are destroyed only after this body runs, so the
// buffer is still alive while the archive is discarded.
OoxmlPackage::~OoxmlPackage() {
    if (m_zip)
        zip_discard(m_zip);
}

// The size is checked on the open file before reading, so an oversized file is never loaded into
// memory. A short read fails with the file's error string.
std::shared_ptr<const OoxmlPackage> OoxmlPackage::Load(const QString& fileName, const PackageLimits& limits) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    if (file.size() > limits.maxFileSize)
        fail(QStringLiteral(u"文件过大"));
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        fail(file.errorString());
    return FromBytes(std::move(bytes), limits);
}

// The same limit is checked again here because bytes may come straight from a caller without
// passing through Load.
std::shared_ptr<const OoxmlPackage> OoxmlPackage::FromBytes(QByteArray bytes, const PackageLimits& limits) {
    if (bytes.size() > limits.maxFileSize)
        fail(QStringLiteral(u"文件过大"));
    // The constructor is private, which rules out make_shared; the package is filled while mutable
    // and handed out as const.
    std::shared_ptr<OoxmlPackage> package(new OoxmlPackage());
    package->m_raw = std::move(bytes);
    package->read(limits);
    return package;
}

void OoxmlPackage::read(const PackageLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The source reads m_raw's bytes in place and is told not to free them, so m_raw must stay
    // unchanged for as long as m_zip is open.
    zip_source_t* source = zip_source_buffer_create(m_raw.constData(), zip_uint64_t(m_raw.size()), 0, &error);
    if (!source) {
        const QString why = zipErrorText(&error);
        zip_error_fini(&error);
        fail(why);
    }
    // If opening fails, no archive has taken over the source, so it is freed here; on success
    // m_zip owns it.
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        zip_source_free(source);
        const QString why = zipErrorText(&error);
        zip_error_fini(&error);
        fail(why);
    }
    zip_error_fini(&error);

    // libzip reports an error as a negative count. The count is used as a vector size only after
    // this check.
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count < 0 || count > limits.maxEntries)
        fail(QStringLiteral(u"压缩包条目过多 (%1)").arg(count));

    // Check the declared sizes of all entries before inflating any of them.
    qint64 total = 0;
    qint64 totalXml = 0;
    std::vector<zip_stat_t> stats(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t& st = stats[size_t(i)];
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            fail(ZipErrorText(zip_get_error(m_zip)));
        // Without a declared name and size the limits below cannot be applied, so the entry is
        // refused.
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_NAME))
            fail(QStringLiteral(u"压缩包条目损坏"));
        const qint64 size = qint64(st.size);
        // The limit is written as a subtraction so the running total cannot overflow. Example:
        // with a 512 MB limit and 500 MB already counted, a 20 MB entry fails because 20 MB
        // exceeds the 12 MB left.
        if (size < 0 || size > limits.maxTotalUncompressed - total)
            fail(QStringLiteral(u"压缩包解压后过大"));
        total += size;
        // Entries are copied as their compressed bytes, which must lie inside the archive.
        if ((st.valid & ZIP_STAT_COMP_SIZE) && st.comp_size > zip_uint64_t(m_raw.size()))
            fail(QStringLiteral(u"压缩包条目损坏"));
        // Example with the defaults: a 100 MB entry stored in fewer than about 205 KB (100 MB
        // divided by 500) fails. Entries of 1 MB or less are never ratio-checked.
        if ((st.valid & ZIP_STAT_COMP_SIZE) && size > limits.minRatioCheckSize &&
            qint64(st.comp_size) * limits.maxCompressionRatio < size)
            fail(QStringLiteral(u"压缩包条目压缩比异常: %1").arg(QString::fromUtf8(st.name)));
        // XML parts are bounded one by one and in total, all before a single byte is inflated.
        if (isXmlPartName(st.name)) {
            if (size > limits.maxPartXml)
                fail(QStringLiteral(u"XML 部件过大: %1").arg(QString::fromUtf8(st.name)));
            totalXml += size;
            if (totalXml > limits.maxTotalXml)
                fail(QStringLiteral(u"XML 内容过多"));
        }
    }

    // Media are inflated through this buffer only to have their checksums verified.
    QByteArray scratch;
    qint64 markup = 0;
    m_entries.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_stat_t& st = stats[size_t(i)];
        std::string name(st.name);
        // An entry with an empty name gets no Entry, so it is neither indexed nor written back by
        // WriteToBytes.
        if (name.empty())
            continue;
        // find and the replacement map look entries up by name, so two entries with the same name
        // are refused.
        if (m_index.count(name))
            fail(QStringLiteral(u"压缩包中有重复的条目: ") + QString::fromUtf8(name.c_str()));

        Entry entry;
        entry.name = name;
        entry.zipIndex = zip_uint64_t(i);
        const bool keep = limits.keepAllData || isXmlPartName(name);
        zip_file_t* zf = zip_fopen_index(m_zip, zip_uint64_t(i), 0);
        if (!zf)
            fail(ZipErrorText(zip_get_error(m_zip)));
        zip_uint64_t got = 0;
        zip_int64_t n = 0;
        if (keep) {
            // The entry is read in one call into a buffer of its declared size; a short read
            // leaves got below st.size and is caught below.
            entry.data.resize(qsizetype(st.size));
            n = st.size ? zip_fread(zf, entry.data.data(), st.size) : 0;
            got = n > 0 ? zip_uint64_t(n) : 0;
        } else {
            // The 256 KB scratch buffer is allocated on the first media entry and reused for all
            // the others; whatever it holds is thrown away.
            if (scratch.isEmpty())
                scratch.resize(256 * 1024);
            while (got < st.size) {
                n = zip_fread(zf, scratch.data(),
                              std::min<zip_uint64_t>(zip_uint64_t(scratch.size()), st.size - got));
                if (n <= 0)
                    break;
                got += zip_uint64_t(n);
            }
        }
        char extra = 0;
        // Reading on to the end makes the library check the CRC; more data than declared
        // is damage too.
        const zip_int64_t more = got == st.size && n >= 0 ? zip_fread(zf, &extra, 1) : 0;
        if (got != st.size || n < 0 || more != 0) {
            // A short read without a library error, or surplus data, is reported as a damaged
            // entry by name; in every other case the cause is the library's own error on zf.
            const QString why = more > 0 || (n >= 0 && got != st.size)
                                    ? QStringLiteral(u"压缩包条目损坏: ") + QString::fromUtf8(name.c_str())
                                    : ZipErrorText(zip_file_get_error(zf));
            // zf is closed before fail throws, because nothing else would close it.
            zip_fclose(zf);
            fail(why);
        }
        zip_fclose(zf);
        if (isXmlPartName(name)) {
            // Each "<" becomes about one node when the part is parsed; count before parsing.
            markup += std::count(entry.data.cbegin(), entry.data.cend(), '<');
            if (markup > limits.maxMarkup)
                fail(QStringLiteral(u"XML 内容过多"));
        }
        // The index is recorded before push_back, so it equals the entry's position in m_entries.
        m_index.emplace(name, int(m_entries.size()));
        m_entries.push_back(std::move(entry));
    }

    // Only packages whose every part an office program can read are filled.
    for (const Entry& entry : m_entries) {
        if (isXmlPartName(entry.name))
            CheckXmlPart(entry.data, entry.name.c_str());
    }
}

int OoxmlPackage::indexOf(const std::string& name) const {
    const auto it = m_index.find(name);
    return it == m_index.end() ? -1 : it->second;
}

// The pointer is into m_entries and stays valid as long as the package does. For media read
// without keepAllData it points at empty bytes.
const QByteArray* OoxmlPackage::find(const std::string& name) const {
    const int i = indexOf(name);
    return i < 0 ? nullptr : &m_entries[size_t(i)].data;
}

QByteArray OoxmlPackage::WriteToBytes(const std::map<std::string, QByteArray>& replaced) const {
    zip_error_t error;
    zip_error_init(&error);
    // An empty in-memory source that the new archive is written into.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) {
        const QString why = zipErrorText(&error);
        zip_error_fini(&error);
        fail(why);
    }
    zip_t* out = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!out) {
        zip_source_free(buffer);
        const QString why = zipErrorText(&error);
        zip_error_fini(&error);
        fail(why);
    }
    zip_error_fini(&error);
    zip_source_keep(buffer); // the bytes are read from it after the archive is closed
    // guard discards the archive if anything throws before zip_close. bufferGuard drops the
    // reference taken by zip_source_keep, so the buffer is freed when this function ends, whether
    // it returns or throws.
    ZipDiscard guard{out};
    auto bufferGuard = std::unique_ptr<zip_source_t, void (*)(zip_source_t*)>(buffer, zip_source_free);

    // A null src means creating the source failed. If zip_file_add fails, the source is still ours
    // and is freed; once it has been added, the archive owns it. Only replaced and added parts are
    // deflated, at kDeflateLevel.
    auto add = [&](const std::string& name, zip_source_t* src, bool compress) {
        if (!src)
            fail(ZipErrorText(zip_get_error(out)));
        const zip_int64_t index = zip_file_add(out, name.c_str(), src, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(src);
            fail(ZipErrorText(zip_get_error(out)));
        }
        if (compress &&
            zip_set_file_compression(out, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
            fail(ZipErrorText(zip_get_error(out)));
    };

    for (const Entry& entry : m_entries) {
        const auto it = replaced.find(entry.name);
        if (it != replaced.end()) {
            // The buffer source uses the map's bytes without copying them. They are actually read
            // only in zip_close, so replaced must stay alive until then, which holds within this
            // call.
            add(entry.name,
                zip_source_buffer(out, it->second.constData(), zip_uint64_t(it->second.size()), 0), true);
        } else {
            // Copied as stored: no inflating and deflating of parts nothing touched.
            add(entry.name, zip_source_zip(out, m_zip, entry.zipIndex, ZIP_FL_COMPRESSED, 0, -1), false);
        }
    }
    // Names that are in replaced but not in the package are appended after all the read entries,
    // in the map's sorted order.
    for (const auto& [name, data] : replaced) {
        if (indexOf(name) < 0)
            add(name, zip_source_buffer(out, data.constData(), zip_uint64_t(data.size()), 0), true);
    }

    // zip_close is where everything is written. If it fails, out is left open and the guard
    // discards it.
    if (zip_close(out) != 0)
        fail(ZipErrorText(zip_get_error(out)));
    guard.zip = nullptr;

    zip_stat_t st;
    zip_stat_init(&st);
    // After the close, the buffer source holds the finished archive, which is read out in one
    // call.
    if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0)
        fail(zipErrorText(zip_source_error(buffer)));
    QByteArray bytes;
    bytes.resize(qsizetype(st.size));
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    if (got != zip_int64_t(st.size))
        fail(zipErrorText(zip_source_error(buffer)));
    return bytes;
}

// Hands back an entry's compressed bytes and metadata, so it can be placed in another archive
// without being inflated or deflated.
bool OoxmlPackage::ReadStored(const Entry& entry, StoredEntry& out) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, entry.zipIndex, 0, &st) != 0)
        return false;
    // Without a CRC, both sizes and the method, a stored copy could not be described in another
    // archive's headers.
    const zip_uint64_t needed = ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD;
    if ((st.valid & needed) != needed)
        return false;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return false;
    // A compressed size larger than the whole file points to a damaged directory, and it would
    // otherwise size the allocation below.
    if (st.comp_size > zip_uint64_t(m_raw.size()))
        return false;
    // This raw read does not inflate the data, so no checksum is verified here; the CRC is handed
    // on as the archive declares it.
    zip_file_t* zf = zip_fopen_index(m_zip, entry.zipIndex, ZIP_FL_COMPRESSED);
    if (!zf)
        return false;
    out.bytes.resize(qsizetype(st.comp_size));
    const zip_int64_t n = st.comp_size ? zip_fread(zf, out.bytes.data(), st.comp_size) : 0;
    zip_fclose(zf);
    if (n != zip_int64_t(st.comp_size))
        return false;
    out.method = quint16(st.comp_method);
    out.crc = st.crc;
    out.size = st.size;
    // 0 when the archive gives no modification time.
    out.mtime = (st.valid & ZIP_STAT_MTIME) ? qint64(st.mtime) : 0;
    return true;
}

void OoxmlPackage::Write(const QString& target, const std::map<std::string, QByteArray>& replaced) const {
    WriteOutputFile(target, WriteToBytes(replaced));
}

void WriteOutputFile(const QString& target, const QByteArray& bytes) {
    QString why;
    if (!WriteOutputAtomically(target, bytes, &why))
        fail(why);
}

std::shared_ptr<const OoxmlPackage> LoadPackageFile(const QString& fileName, const QString& failure) {
    try {
        // Uses the default PackageLimits.
        return OoxmlPackage::Load(fileName);
    } catch (const DocumentError& e) {
        throw DocumentError(failure + e.message());
    }
}

QString SavePackageFile(const OoxmlPackage& package, const QString& fileName, const QString& opened,
                        bool overwrite, const QString& failure,
                        const std::function<std::map<std::string, QByteArray>()>& changedParts) {
    const QString target = fileName.isEmpty() ? opened : fileName;
    // Returns empty without calling changedParts when there is no target, or when the file exists
    // and overwrite is false, so the parts are built only when they will be written.
    if (target.isEmpty() || (QFileInfo::exists(target) && !overwrite))
        return QString();
    try {
        package.Write(target, changedParts());
    } catch (const DocumentError& e) {
        throw DocumentError(failure + e.message());
    }
    return target;
}

} // namespace tess::ooxml
