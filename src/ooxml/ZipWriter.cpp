#include "ooxml/ZipWriter.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"

#include <ctime>

namespace tess::ooxml {

namespace {

void put16(QByteArray& out, quint32 v) {
    const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

// Whether a name is marked as UTF-8. Names are written with the bytes they were read with, and
// a template may hold names in a legacy code page (a package zipped again by a tool of the
// system's code page): those stay unmarked, as libzip leaves them when the processor saves, and a
// reader takes them as it took them in the template. Only names that hold a character beyond
// ASCII and read as UTF-8 sequences (a lead byte and its continuation bytes; a control
// character other than tab, line feed and carriage return counts as no UTF-8) are marked.
bool markedUtf8(const std::string& name) {
    bool beyondAscii = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            if (c < 32 && c != '\t' && c != '\n' && c != '\r')
                return false;
            continue;
        }
        size_t continuation = 0;
        if ((c & 0xE0) == 0xC0)
            continuation = 1;
        else if ((c & 0xF0) == 0xE0)
            continuation = 2;
        else if ((c & 0xF8) == 0xF0)
            continuation = 3;
        else
            return false;
        if (name.size() - i - 1 < continuation)
            return false;
        for (size_t k = 1; k <= continuation; ++k) {
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += continuation;
        beyondAscii = true;
    }
    return beyondAscii;
}

constexpr quint64 kMax32 = 0xFFFFFFFFu;
constexpr quint16 kUtf8Name = 1u << 11;

// The fields a local header and its central directory record share, from "version needed" to
// the length of the extra field (none).
void putEntryFields(QByteArray& out, const ZipOutEntry& e) {
    put16(out, 20); // version needed: deflate
    put16(out, markedUtf8(*e.name) ? kUtf8Name : 0);
    put16(out, e.method);
    put16(out, e.dosTime);
    put16(out, e.dosDate);
    put32(out, e.crc);
    put32(out, quint32(e.storedSize));
    put32(out, quint32(e.size));
    put16(out, quint32(e.name->size()));
    put16(out, 0); // extra
}

} // namespace

void DosDateTime(qint64 secondsSinceEpoch, quint16& time, quint16& date) {
    const std::time_t t = std::time_t(secondsSinceEpoch);
    std::tm local{};
    if (!localtime_r(&t, &local) || local.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1; // 1980-01-01, the earliest the format holds
        return;
    }
    time = quint16((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date = quint16(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

QByteArray WriteZipArchive(const std::vector<ZipOutEntry>& entries) {
    if (entries.size() >= 0xFFFF)
        throw DocumentError(QStringLiteral(u"压缩包条目过多"));
    quint64 total = 22;
    for (const ZipOutEntry& e : entries) {
        if (e.name->size() > 0xFFFF || e.size >= kMax32 || e.storedSize >= kMax32)
            throw DocumentError(QStringLiteral(u"文档过大"));
        total += 30 + 46 + 2 * e.name->size() + e.storedSize;
    }
    if (total >= kMax32)
        throw DocumentError(QStringLiteral(u"文档过大"));

    QByteArray out;
    out.reserve(qsizetype(total));
    std::vector<quint32> offsets;
    offsets.reserve(entries.size());
    for (const ZipOutEntry& e : entries) {
        offsets.push_back(quint32(out.size()));
        put32(out, 0x04034b50);
        putEntryFields(out, e);
        out.append(e.name->data(), qsizetype(e.name->size()));
        out.append(e.data, qsizetype(e.storedSize));
    }
    const quint32 directory = quint32(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipOutEntry& e = entries[i];
        put32(out, 0x02014b50);
        put16(out, (3 << 8) | 20); // made by: Unix, version 2.0
        putEntryFields(out, e);
        put16(out, 0);                      // comment
        put16(out, 0);                      // disk
        put16(out, 0);                      // internal attributes
        put32(out, quint32(0100644) << 16); // a regular file, rw-r--r--
        put32(out, offsets[i]);
        out.append(e.name->data(), qsizetype(e.name->size()));
    }
    const quint32 directorySize = quint32(out.size()) - directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, directorySize);
    put32(out, directory);
    put16(out, 0);
    return out;
}

} // namespace tess::ooxml
