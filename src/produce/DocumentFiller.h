#pragma once

#include "produce/Placeholders.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>

class OoxmlPackage;

// Fills base documents into output files with the DOCX or XLSX processor. Each template is
// read from disk once and reused while the filler lives (a changed file is read again).
// Errors never escape: every fill returns the text that stopped it, or empty on success.
class DocumentFiller {
public:
    DocumentFiller();
    ~DocumentFiller();

    QString FillDocx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs);
    QString FillXlsx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs);
    // By the template's extension (".docx"/".xlsx", any case), else by its content.
    QString Fill(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs);

    // The template as read (cached, and so is a refusal); throws DocumentError with the cause.
    std::shared_ptr<const OoxmlPackage> Template(const QString& path);
    void Clear() { m_templates.clear(); }

private:
    struct Cached {
        std::shared_ptr<const OoxmlPackage> package; // null when the file was refused
        QString error;                               // why it was refused
        QDateTime modified;
        qint64 size = 0;
    };
    std::map<QString, Cached> m_templates;
};
