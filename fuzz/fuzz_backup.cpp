// The restore of a backup archive: the input is restored over a small database directory. The
// archive is unpacked and checked beside it (marker, limits, unsafe names, the database's
// integrity) before anything is swapped; a refused archive must leave the directory unchanged.
#include "FuzzSupport.h"

#include "app/Backup.h"
#include "common/Namespaces.h"

using namespace tess::all;

namespace {
const QByteArray kKeep = QByteArrayLiteral("kept across a refused restore");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString root = fuzz::ScratchDir() + QStringLiteral("restore/");
    QDir(root).removeRecursively();
    const QString db = root + QStringLiteral("DB");
    if (!QDir().mkpath(db))
        std::abort();
    fuzz::WriteOrDie(db + QStringLiteral("/keep.txt"), kKeep);
    const QString archive = root + QStringLiteral("in.ZIP");
    fuzz::WriteOrDie(archive, fuzz::Bytes(data, size));

    ZipLimits limits;
    limits.maxTotalUncompressed = qint64(64) * 1024 * 1024;
    RestoreOptions options;
    options.limits = limits;
    try {
        RestoreDataDir(archive, db, options);
    } catch (const BackupError&) {
        // Refused: the directory is exactly as it was and no staging directory is left.
        if (fuzz::ReadAll(db + QStringLiteral("/keep.txt")) != kKeep)
            std::abort();
        const QStringList left = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (left != QStringList({QStringLiteral("DB"), QStringLiteral("in.ZIP")}))
            std::abort();
    }
    return 0;
}
