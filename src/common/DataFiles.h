#pragma once

#include <QString>
#include <QStringList>

// Every file the program keeps in the database directory (dbPath) or the temporary directory
// (tempPath), declared once with its name, reader and writer. Directory arguments may end in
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

// Side files remembering the clerk's choices: UTF-8 lines, written through a temporary file.
// A missing or unreadable file reads as no lines; writers return false and fill errorText.

// The production window's last output directory (first line).
QString LastPathFile(const QString& tempPath);
QString ReadLastPath(const QString& tempPath);
bool WriteLastPath(const QString& tempPath, const QString& dir, QString* errorText = nullptr);

// The production window's prefix fields: "<category code>:<field>\t<field>" per category.
QString PrefixFile(const QString& dbPath);
QStringList ReadPrefixLines(const QString& dbPath);
bool WritePrefixLines(const QString& dbPath, const QStringList& lines, QString* errorText = nullptr);

// Record-list column widths of one category: "<header>\t<width>" per column.
QString ColumnWidthFile(const QString& dbPath, const QString& typeCode);
QStringList ReadColumnWidthLines(const QString& dbPath, const QString& typeCode);
bool WriteColumnWidthLines(const QString& dbPath, const QString& typeCode, const QStringList& lines,
                           QString* errorText = nullptr);

// The record editor's row height (1, 2 or 3 lines; 0 when none was chosen).
QString RowStepFile(const QString& tempPath);
int ReadRowStep(const QString& tempPath);
bool WriteRowStep(const QString& tempPath, int step, QString* errorText = nullptr);

// Lines of a side file without "\r" and without empty lines.
QStringList ReadLines(const QString& path);
// The lines, each ended by "\n", written through a temporary file.
bool WriteLines(const QString& path, const QStringList& lines, QString* errorText = nullptr);

} // namespace DataFiles
