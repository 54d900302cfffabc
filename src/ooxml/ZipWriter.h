#pragma once

#include "common/Namespaces.h"

#include <QByteArray>
#include <QtGlobal>
#include <string>
#include <vector>

namespace tess::ooxml {

// One entry of a ZIP archive whose data is already in its stored form (compressed or not).
struct ZipOutEntry {
    const std::string* name = nullptr; // as read: UTF-8, or a legacy code page's bytes
    quint16 method = 0;                // 0 stored, 8 deflate, or the method the bytes were read with
    quint32 crc = 0;                   // CRC-32 of the uncompressed bytes
    quint64 size = 0;                  // uncompressed size
    const char* data = nullptr;        // the stored bytes
    quint64 storedSize = 0;
    quint16 dosTime = 0, dosDate = 0;
};

// Writes the entries, in order, as a ZIP archive (no ZIP64: an archive that would need it
// throws DocumentError, as does a name longer than the format allows).
QByteArray WriteZipArchive(const std::vector<ZipOutEntry>& entries);

// MS-DOS time and date fields of a moment (local time), as archives store them.
void DosDateTime(qint64 secondsSinceEpoch, quint16& time, quint16& date);

} // namespace tess::ooxml
