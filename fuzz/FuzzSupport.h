#pragma once
// Helpers shared by the fuzz targets: a private scratch directory and the input as bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "common/Namespaces.h"
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace tess::all;

namespace fuzz {

// A directory of this process below the temporary directory (TMPDIR; the runner points it at a
// memory file system), made once and ending in "/".
inline const QString& ScratchDir() {
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/tess-fuzz-%1/").arg(::getpid());
        QDir(d).removeRecursively();
        if (!QDir().mkpath(d))
            std::abort();
        return d;
    }();
    return dir;
}

inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Writes bytes to path; aborts when the scratch directory cannot be written (no finding).
inline void WriteOrDie(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace fuzz
