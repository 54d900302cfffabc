#pragma once

#include <QtGlobal>

namespace tess::common {

// Limits that keep a hostile ZIP archive (a document package or a backup) from being unpacked
// into memory or onto the disk: entry count, total uncompressed size, and the compression ratio
// above which a large entry is taken for a compression bomb.
struct ZipLimits {
    qint64 maxTotalUncompressed = qint64(512) * 1024 * 1024;
    int maxEntries = 10000;
    // An entry that inflates more than this many times its compressed size (and is larger
    // than minRatioCheckSize) is refused.
    qint64 maxCompressionRatio = 500;
    qint64 minRatioCheckSize = qint64(1024) * 1024;
};

} // namespace tess::common
