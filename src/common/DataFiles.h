#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace tess::common {

// Every file the program keeps in the database directory (dbPath) or the clerk's configuration
// directory, declared once with its name, reader and writer. Directory arguments may end in
// "/" or not; paths are joined, never patched.
namespace DataFiles {

// dir + "/" + name with exactly one "/" between them.
QString JoinPath(const QString& dir, const QString& name);
// dir with one trailing "/", the form the session keeps its directories in.
QString DirWithSlash(const QString& dir);

// The SQLite store.
inline constexpr char16_t kDatabaseName[] = u"ZYDB.db";
// The region table's name; a backup archive is recognised by it.
inline constexpr char16_t kRegionTableName[] = u"AreaSF.txt";
// What follows the category code in the name of a column-width file.
inline constexpr char16_t kColumnWidthSuffix[] = u"ColWidth.Txt";
QString Database(const QString& dbPath);
// The base-document files, "<ID>.docx" / "<ID>.xlsx"; the returned path ends in "/".
inline constexpr char16_t kModelDirName[] = u"ModelFiles";
QString ModelDir(const QString& dbPath);
QString ModelFile(const QString& dbPath, qint64 id, const QString& extension); // extension without "."
// Pictures of picture fields, copied in under names of their own; the returned path ends in "/".
inline constexpr char16_t kPictureDirName[] = u"Pictures";
QString PictureDir(const QString& dbPath);
QString PictureFile(const QString& dbPath, const QString& name);
// The empty base documents a new one is copied from ("docx" or "xlsx").
QString EmptyDocument(const QString& dbPath, const QString& extension);
// Region table of the identity-number formulas: "code name" per line.
QString RegionTable(const QString& dbPath);
// The lock file of a database directory: beside it, "." + its name + ".lock" (".DB.lock"), so
// that a restore, which swaps the directory, never swaps the lock with it. The program and every
// command that writes hold it locked for their whole run (DataDirLock).
QString LockFile(const QString& dbPath);

// Side files remembering the clerk's choices: UTF-8 lines, written through a temporary file.
// A missing or unreadable file reads as no lines; writers return false and fill errorText.

// Where choices that are not data live: $XDG_CONFIG_HOME/tessarin, else ~/.config/tessarin
// (no trailing "/"). Created on the first write.
QString ConfigDir();

// Choices the program remembers that no stored file relies on (the category shown last, window
// geometry): one settings file, ConfigDir() + "/tessarin.conf", key by key. Each choice is
// declared once, with its type and default, in common/Choices.h; code reads and writes it there.
QString SettingsFile();
QVariant ReadChoice(const QString& key, const QVariant& whenMissing = QVariant());
void WriteChoice(const QString& key, const QVariant& value);
void RemoveChoice(const QString& key);
// "list/columnOrder/<category code>": the record list's column headers in the order the clerk
// arranged them (a string list).
QString ColumnOrderKey(const QString& typeCode);

// The database directory of a data directory: dataDir + "DB/".
inline constexpr char16_t kDatabaseDirName[] = u"DB";
QString DatabaseDir(const QString& dataDir);

// Earlier versions kept the choices below (the output directory, the editor's row height and
// the print tool) in the temporary directory (tempPath), where a
// reboot lost them. While the configuration file is missing, a reader takes the old file once
// and carries it over.

// The production window's last output directory (first line).
QString LastPathFile();
QString ReadLastPath(const QString& tempPath);
bool WriteLastPath(const QString& dir, QString* errorText = nullptr);

// The production window's prefix fields: "<category code>:<field>\t<field>" per category.
QString PrefixFile(const QString& dbPath);
QStringList ReadPrefixLines(const QString& dbPath);
bool WritePrefixLines(const QString& dbPath, const QStringList& lines, QString* errorText = nullptr);

// Record-list column widths of one category: "<header>\t<width>" per column.
QString ColumnWidthFile(const QString& dbPath, const QString& typeCode);
QStringList ReadColumnWidthLines(const QString& dbPath, const QString& typeCode);
bool WriteColumnWidthLines(const QString& dbPath, const QString& typeCode, const QStringList& lines,
                           QString* errorText = nullptr);

// Codes of deleted categories, one per line. They are never handed out again, so that a link
// setting or a command naming an old code finds nothing rather than an unrelated category.
QString RetiredCodesFile(const QString& dbPath);

// The record editor's row height (1, 2 or 3 lines; 0 when none was chosen).
QString RowStepFile();
int ReadRowStep(const QString& tempPath);
bool WriteRowStep(int step, QString* errorText = nullptr);

// The production window's print tool ("wps", "libreoffice" or "lp"; empty when none was chosen).
QString PrintToolFile();
QString ReadPrintTool(const QString& tempPath);
bool WritePrintTool(const QString& tool, QString* errorText = nullptr);

// Lines of a side file without "\r" and without empty lines.
QStringList ReadLines(const QString& path);
// The lines, each ended by "\n", written through a temporary file.
bool WriteLines(const QString& path, const QStringList& lines, QString* errorText = nullptr);

} // namespace DataFiles

} // namespace tess::common
