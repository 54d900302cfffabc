/*
 * Keeps one category's list column widths in a text file of header-tab-width lines. ReadLines
 * loads the lines once, WidthFor looks up a header among them, and Write replaces the whole file
 * through WriteFileAtomically.
 */
#include "records/ui/ColumnWidthFile.h"

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/SafeFile.h"

namespace tess::records::ui {

ColumnWidthFile::ColumnWidthFile(const QString& dbPath, const QString& typeCode)
    : m_path(DataFiles::ColumnWidthFile(dbPath, typeCode)) {}

QStringList ColumnWidthFile::ReadLines() const {
    QString text = ReadTextFile(m_path);
    // Dropping carriage returns makes "\r\n" files split like "\n" ones; blank lines disappear
    // through SkipEmptyParts.
    text.remove(u'\r');
    return text.split(u'\n', Qt::SkipEmptyParts);
}

std::optional<int> ColumnWidthFile::WidthFor(const QStringList& lines, const QString& header) {
    // The tab is part of the match, so header "Name" does not take the width of a line for
    // "Name2".
    const QString start = header + u'\t';
    for (const QString& line : lines) {
        if (!line.startsWith(start))
            continue;
        bool ok = false;
        const int width = line.mid(start.size()).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        return width;
    }
    return std::nullopt;
}

bool ColumnWidthFile::Write(const QStringList& headers, const QList<int>& widths, QString* errorText) const {
    QString text;
    // Only pairs present in both lists are written; the loop stops at the shorter list.
    for (qsizetype i = 0; i < headers.size() && i < widths.size(); ++i)
        text += headers[i] + u'\t' + QString::number(widths[i]) + u'\n';
    return WriteFileAtomically(m_path, text.toUtf8(), errorText);
}

} // namespace tess::records::ui
