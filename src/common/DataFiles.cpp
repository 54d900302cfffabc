/*
 * Builds the path of each file kept in the database or configuration directory, and reads and
 * writes those files. Paths are joined through JoinPath, so a directory given with or without a
 * trailing "/" yields one separator. Named choices live in one QSettings INI file. Side files are
 * UTF-8 lines, read by ReadLines and written atomically by WriteLines. The configuration side
 * files are read through readConfigLines, which falls back to a same-named file in tempPath.
 */
#include "common/DataFiles.h"

#include "common/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tess::common {

namespace DataFiles {

namespace {
// Side files of the configuration directory, also read once from the temporary directory an
// earlier version kept them in.
constexpr char16_t kLastPathName[] = u"LastPath.Txt";
constexpr char16_t kRowStepName[] = u"AutoDocRowStep.Txt";
constexpr char16_t kPrintToolName[] = u"PrintTool.Txt";
} // namespace

QString SettingsFile() {
    return JoinPath(ConfigDir(), QStringLiteral("tessarin.conf"));
}

QVariant ReadChoice(const QString& key, const QVariant& whenMissing) {
    // A fresh QSettings is opened per call, so nothing is cached; a missing file or key yields
    // whenMissing.
    return QSettings(SettingsFile(), QSettings::IniFormat).value(key, whenMissing);
}

void WriteChoice(const QString& key, const QVariant& value) {
    // ConfigDir is made first so the settings file has a directory on the first write; the value
    // is written out when settings goes out of scope.
    QDir().mkpath(ConfigDir());
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(key, value);
}

void RemoveChoice(const QString& key) {
    // With no settings file there is nothing to remove, so no QSettings is opened.
    if (!QFileInfo::exists(SettingsFile()))
        return;
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.remove(key);
}

QString ColumnOrderKey(const QString& typeCode) {
    return QStringLiteral("list/columnOrder/") + typeCode;
}

namespace {

bool writeConfigLines(const QString& file, const QStringList& lines, QString* errorText) {
    // mkpath also succeeds when the directory already exists, so only a real creation failure
    // stops the write.
    if (!QDir().mkpath(ConfigDir())) {
        if (errorText)
            *errorText = QStringLiteral("cannot create %1").arg(ConfigDir());
        return false;
    }
    return WriteLines(file, lines, errorText);
}

// The lines of a configuration file; while it is missing, those of its old place, copied over.
QStringList readConfigLines(const QString& file, const QString& oldFile) {
    // An existing configuration file wins even when empty; when neither file exists, ReadLines of
    // the missing file gives an empty list. The old file is copied only when the new file is
    // missing and the old one exists.
    if (QFileInfo::exists(file) || !QFileInfo::exists(oldFile))
        return ReadLines(file);
    const QStringList lines = ReadLines(oldFile);
    // Losing the copy only means the old file is read once more next time.
    writeConfigLines(file, lines, nullptr);
    return lines;
}

} // namespace

QString LockFile(const QString& dbPath) {
    // Example: "/data/DB/" is cleaned to "/data/DB", so fileName() is "DB" rather than empty and
    // the result is "/data/.DB.lock".
    const QFileInfo dir(QDir::cleanPath(QDir(dbPath).absolutePath()));
    return JoinPath(dir.absolutePath(), u'.' + dir.fileName() + QStringLiteral(".lock"));
}

QString JoinPath(const QString& dir, const QString& name) {
    // An empty dir leaves name unchanged, so a relative name does not gain a leading "/".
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

QString ConfigDir() {
    // When writableLocation cannot determine the location it returns an empty string, and JoinPath
    // then yields the bare relative "tessarin".
    return JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                    QStringLiteral("tessarin"));
}

QString DatabaseDir(const QString& dataDir) {
    return JoinPath(dataDir, QString::fromUtf16(kDatabaseDirName)) + u'/';
}

QString LastPathFile() {
    return JoinPath(ConfigDir(), QString::fromUtf16(kLastPathName));
}

QString ReadLastPath(const QString& tempPath) {
    return readConfigLines(LastPathFile(), JoinPath(tempPath, QString::fromUtf16(kLastPathName))).value(0);
}

bool WriteLastPath(const QString& dir, QString* errorText) {
    return writeConfigLines(LastPathFile(), {dir}, errorText);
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

QString RetiredCodesFile(const QString& dbPath) {
    return JoinPath(dbPath, QStringLiteral(u"RetiredClassCodes.Txt"));
}

QString RowStepFile() {
    return JoinPath(ConfigDir(), QString::fromUtf16(kRowStepName));
}

int ReadRowStep(const QString& tempPath) {
    const QString first = readConfigLines(RowStepFile(), JoinPath(tempPath, QString::fromUtf16(kRowStepName)))
                              .value(0)
                              .trimmed();
    bool ok = false;
    const int step = first.toInt(&ok);
    // Example: "2" gives 2; "4", "0", "x" or no file gives 0.
    return ok && step >= 1 && step <= 3 ? step : 0;
}

bool WriteRowStep(int step, QString* errorText) {
    return writeConfigLines(RowStepFile(), {QString::number(step)}, errorText);
}

QString PrintToolFile() {
    return JoinPath(ConfigDir(), QString::fromUtf16(kPrintToolName));
}

QString ReadPrintTool(const QString& tempPath) {
    return readConfigLines(PrintToolFile(), JoinPath(tempPath, QString::fromUtf16(kPrintToolName)))
        .value(0)
        .trimmed();
}

bool WritePrintTool(const QString& tool, QString* errorText) {
    return writeConfigLines(PrintToolFile(), {tool}, errorText);
}

QStringList ReadLines(const QString& path) {
    QString text = ReadTextFile(path);
    // Dropping every "\r" turns CRLF into LF, and SkipEmptyParts drops blank lines and the empty
    // piece after a final "\n": "a\r\n\r\nb\n" gives ["a","b"].
    text.remove(u'\r');
    return text.split(u'\n', Qt::SkipEmptyParts);
}

bool WriteLines(const QString& path, const QStringList& lines, QString* errorText) {
    QString text;
    // Every line, the last included, ends in "\n", so ReadLines returns the same list unless a
    // line was empty or held "\n"; an empty list writes an empty file.
    for (const QString& line : lines)
        text += line + u'\n';
    return WriteFileAtomically(path, text.toUtf8(), errorText);
}

} // namespace DataFiles

} // namespace tess::common
