#pragma once

#include "common/Namespaces.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tess::records::ui {

// The saved column widths of one category's record list: a file in the database directory named
// by the category code followed by "ColWidth.Txt", one line per column: header, tab, width.
class ColumnWidthFile {
public:
    ColumnWidthFile(const QString& dbPath, const QString& typeCode);

    const QString& path() const { return m_path; }

    // The lines of the file; empty when it does not exist.
    QStringList ReadLines() const;
    // Width saved for a header: the number after the tab of the first line that begins with
    // the header and a tab; nullopt when no line fits or its number is not readable.
    static std::optional<int> WidthFor(const QStringList& lines, const QString& header);
    // Replaces the file with one line per column; false when it cannot be written.
    bool Write(const QStringList& headers, const QList<int>& widths, QString* errorText = nullptr) const;

private:
    QString m_path;
};

} // namespace tess::records::ui
