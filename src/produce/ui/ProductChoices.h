#pragma once

#include <QString>
#include <QStringList>

// The choices the production window remembers between runs.

// Output directory remembered in tempPath + "LastPath.Txt" (first line); empty when none.
QString ReadLastPath(const QString& tempPath);
// Writes dir as the only line of tempPath + "LastPath.Txt"; false when it cannot be written.
bool WriteLastPath(const QString& tempPath, const QString& dir);

// The remembered prefix fields of a category from the lines of "FileFJRem.Txt": the text after
// the first ":" of the first line that begins with typeCode + ":", split at its first tab.
struct PrefixChoice {
    bool found = false;
    QString first;
    QString second;
};
PrefixChoice FindPrefixChoice(const QStringList& fileFJ, const QString& typeCode);
// Replaces the category's line (or appends one) with typeCode + ":" + first + tab + second.
void StorePrefixChoice(QStringList& fileFJ, const QString& typeCode, const QString& first, const QString& second);
// Lines of dbPath + "FileFJRem.Txt"; empty when it does not exist.
QStringList ReadPrefixFile(const QString& dbPath);
bool WritePrefixFile(const QString& dbPath, const QStringList& fileFJ);
