#pragma once

#include "common/DataFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>

namespace tess::common {

// A choice the program remembers in the settings file (DataFiles::SettingsFile()): its key, its
// type and the value it has before the clerk chose one. Each choice is declared once, below.
template <typename T> class Choice {
public:
    explicit Choice(QString key, T whenMissing = T())
        : m_key(std::move(key)), m_default(std::move(whenMissing)) {}

    const QString& key() const { return m_key; }
    // The remembered value; the declared default when none was remembered.
    T value() const { return value(m_default); }
    // The remembered value; whenMissing (a default known only at run time) when none was.
    T value(const T& whenMissing) const {
        const QVariant stored = DataFiles::ReadChoice(m_key);
        return stored.isValid() ? stored.value<T>() : whenMissing;
    }
    void set(const T& value) const { DataFiles::WriteChoice(m_key, QVariant::fromValue(value)); }
    void remove() const { DataFiles::RemoveChoice(m_key); }

private:
    QString m_key;
    T m_default;
};

// Every remembered choice that no stored file relies on.
namespace Choices {

// The data page's category code.
inline const Choice<QString> DataCategory{QStringLiteral("data/category")};
// Window geometry of the main window and of the record editor.
inline const Choice<QByteArray> MainGeometry{QStringLiteral("main/geometry")};
inline const Choice<QByteArray> EditorGeometry{QStringLiteral("editor/geometry")};
// The directory of the last workbook imported, and of the last backup archive (written or
// restored); the caller's default is the home directory.
inline const Choice<QString> ImportDir{QStringLiteral("import/dir")};
inline const Choice<QString> BackupDir{QStringLiteral("backup/dir")};

// The record list's column headers of one category, in the order the clerk arranged them.
inline Choice<QStringList> ColumnOrder(const QString& typeCode) {
    return Choice<QStringList>(DataFiles::ColumnOrderKey(typeCode));
}

} // namespace Choices

} // namespace tess::common
