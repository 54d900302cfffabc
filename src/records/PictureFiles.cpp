/*
 * Stores the files of picture fields in the database's picture directory, and finds and removes
 * them again. StorePicture checks a source file's size and leading bytes, then copies it under a
 * freshly stamped name. PicturePath resolves a field value to a file in the picture or temporary
 * directory. RemoveUnusedPictures deletes a named file once PictureInUse finds no record column
 * that holds the name.
 */
#include "records/PictureFiles.h"

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "convert/TextHelpers.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QFile>
#include <QFileInfo>

namespace tess::records {

// Only the first eight bytes are read, and a file that cannot be opened has no kind.
QString PictureKind(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return PictureKindOf(file.read(8));
}

QString PictureKindOf(const QByteArray& head) {
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("gif");
    // A BMP header is accepted only when at least six bytes are there.
    if (head.startsWith("BM") && head.size() >= 6)
        return QStringLiteral("bmp");
    return QString();
}

// The checks run cheapest first. A missing path or a directory is NotAnImage, and a file over
// kMaxPictureBytes is TooLarge before any byte is read. An unknown kind is NotAnImage.
PictureResult StorePicture(const QString& dbPath, const QString& source) {
    PictureResult result;
    const QFileInfo info(source);
    if (!info.isFile()) {
        result.status = PictureStatus::NotAnImage;
        return result;
    }
    if (info.size() > kMaxPictureBytes) {
        result.status = PictureStatus::TooLarge;
        return result;
    }
    const QString kind = PictureKind(source);
    if (kind.isEmpty()) {
        result.status = PictureStatus::NotAnImage;
        return result;
    }
    const QString dir = DataFiles::PictureDir(dbPath);
    // On failure here the status keeps its default WriteFailed, with the directory path as
    // errorText.
    if (!MakePrivateDir(dir)) {
        result.errorText = dir;
        return result;
    }
    QString name;
    // A new stamp is drawn until no file in the directory carries the name.
    do {
        name = UniqueStamp() + u'.' + kind;
    } while (QFileInfo::exists(dir + name));
    // A failed copy leaves the status at WriteFailed, with errorText as CopyFileAtomically set it.
    if (!CopyFileAtomically(source, dir + name, &result.errorText))
        return result;
    result.status = PictureStatus::Stored;
    result.name = name;
    return result;
}

namespace {
// Rejects empty names, any name that holds "/", and the "." and ".." entries.
bool isPlainName(const QString& value) {
    return !value.isEmpty() && !value.contains(u'/') && value != QLatin1String("..") &&
           value != QLatin1String(".");
}
} // namespace

QString PicturePath(const QString& dbPath, const QString& tempPath, const QString& value) {
    // A stored name never leads out of its directory.
    if (!isPlainName(value))
        return QString();
    const QString stored = DataFiles::PictureFile(dbPath, value);
    if (QFileInfo(stored).isFile())
        return stored;
    const QString older = DataFiles::JoinPath(tempPath, value);
    return QFileInfo(older).isFile() ? older : QString();
}

bool PictureInUse(Database& db, const QString& name) {
    // Every value column is looked at, not only today's picture fields: a field whose type
    // changed may still hold the name, and a file kept too long costs less than a lost one.
    QStringList tests;
    // Every Data and Memo column is tested against the same numbered parameter ?1, so the name is
    // bound only once.
    for (int i = 1; i <= kDataColumnCount; ++i)
        tests << QStringLiteral("Data%1=?1").arg(i);
    for (int i = 1; i <= kMemoColumnCount; ++i)
        tests << QStringLiteral("Memo%1=?1").arg(i);
    Statement st = db.prepare(QStringLiteral("Select 1 from TContractMain where ") +
                              tests.join(QStringLiteral(" or ")) + QStringLiteral(" limit 1"));
    st.bind(1, name);
    return st.step();
}

QStringList RemoveUnusedPictures(Database& db, const QString& dbPath, const QStringList& names) {
    QStringList removed;
    for (const QString& name : names) {
        // A name listed twice is looked at again unless it was already removed.
        if (!isPlainName(name) || removed.contains(name))
            continue;
        const QString file = DataFiles::PictureFile(dbPath, name);
        // A name with no file in the picture directory, such as one kept in the temporary
        // directory, is left alone.
        if (!QFileInfo(file).isFile())
            continue;
        try {
            if (PictureInUse(db, name))
                continue;
        } catch (const DbError&) {
            continue; // unknown whether a record needs it: kept
        }
        // A file that cannot be removed stays out of the returned list.
        if (QFile::remove(file))
            removed << name;
    }
    return removed;
}

} // namespace tess::records
