#include "common/DataFiles.h"

#include "common/SafeFile.h"

namespace DataFiles {

QString JoinPath(const QString& dir, const QString& name) {
    if (dir.isEmpty())
        return name;
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

QString DirWithSlash(const QString& dir) {
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

QString Database(const QString& dbPath) {
    return JoinPath(dbPath, QString::fromUtf16(kDatabaseName));
}

QString ModelDir(const QString& dbPath) {
    return JoinPath(dbPath, QString::fromUtf16(kModelDirName)) + u'/';
}

QString ModelFile(const QString& dbPath, qint64 id, const QString& extension) {
    return ModelDir(dbPath) + QString::number(id) + u'.' + extension;
}

QString PictureDir(const QString& dbPath) {
    return JoinPath(dbPath, QString::fromUtf16(kPictureDirName)) + u'/';
}

QString PictureFile(const QString& dbPath, const QString& name) {
    return PictureDir(dbPath) + name;
}

QString EmptyDocument(const QString& dbPath, const QString& extension) {
    return JoinPath(dbPath, QStringLiteral("Empty.") + extension);
}

QString RegionTable(const QString& dbPath) {
    return JoinPath(dbPath, QString::fromUtf16(kRegionTableName));
}

QString LastPathFile(const QString& tempPath) {
    return JoinPath(tempPath, QStringLiteral(u"LastPath.Txt"));
}

QString ReadLastPath(const QString& tempPath) {
    return ReadLines(LastPathFile(tempPath)).value(0);
}

bool WriteLastPath(const QString& tempPath, const QString& dir, QString* errorText) {
    return WriteLines(LastPathFile(tempPath), {dir}, errorText);
}

QString PrefixFile(const QString& dbPath) {
    return JoinPath(dbPath, QStringLiteral(u"FileFJRem.Txt"));
}

QStringList ReadPrefixLines(const QString& dbPath) {
    return ReadLines(PrefixFile(dbPath));
}

bool WritePrefixLines(const QString& dbPath, const QStringList& lines, QString* errorText) {
    return WriteLines(PrefixFile(dbPath), lines, errorText);
}

QString ColumnWidthFile(const QString& dbPath, const QString& typeCode) {
    return JoinPath(dbPath, typeCode + QString::fromUtf16(kColumnWidthSuffix));
}

QStringList ReadColumnWidthLines(const QString& dbPath, const QString& typeCode) {
    return ReadLines(ColumnWidthFile(dbPath, typeCode));
}

bool WriteColumnWidthLines(const QString& dbPath, const QString& typeCode, const QStringList& lines,
                           QString* errorText) {
    return WriteLines(ColumnWidthFile(dbPath, typeCode), lines, errorText);
}

QString RowStepFile(const QString& tempPath) {
    return JoinPath(tempPath, QStringLiteral(u"AutoDocRowStep.Txt"));
}

int ReadRowStep(const QString& tempPath) {
    const QString first = ReadLines(RowStepFile(tempPath)).value(0).trimmed();
    bool ok = false;
    const int step = first.toInt(&ok);
    return ok && step >= 1 && step <= 3 ? step : 0;
}

bool WriteRowStep(const QString& tempPath, int step, QString* errorText) {
    return WriteLines(RowStepFile(tempPath), {QString::number(step)}, errorText);
}

QStringList ReadLines(const QString& path) {
    QString text = ReadTextFile(path);
    text.remove(u'\r');
    return text.split(u'\n', Qt::SkipEmptyParts);
}

bool WriteLines(const QString& path, const QStringList& lines, QString* errorText) {
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    return WriteFileAtomically(path, text.toUtf8(), errorText);
}

} // namespace DataFiles
