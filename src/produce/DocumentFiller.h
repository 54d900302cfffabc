#pragma once

#include "produce/Placeholders.h"
#include "storage/RowTypes.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>

class CompiledTemplate;
class OoxmlPackage;

// Fills base documents into output files with the DOCX or XLSX processor. Each template is
// read from disk once and reused while the filler lives (a changed file is read again), and
// compiled for the search texts it is filled with, so that further records skip the processor
// (the output is the same). Errors never escape: every fill returns the text that stopped it,
// or empty on success. Without kinds every value is text; with them, pictures and the number
// and date cells of workbooks are filled by their field's kind (such templates go through the
// processor).
class DocumentFiller {
public:
    DocumentFiller();
    ~DocumentFiller();

    QString FillDocx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                     const PlaceholderKinds& kinds = {});
    QString FillXlsx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                     const PlaceholderKinds& kinds = {});
    // By the template's extension (".docx"/".xlsx", any case), else by its content.
    QString Fill(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                 const PlaceholderKinds& kinds = {});

    // The template as read (cached, and so is a refusal); throws DocumentError with the cause.
    std::shared_ptr<const OoxmlPackage> Template(const QString& path);
    void Clear() {
        m_templates.clear();
        m_compiled.clear();
    }
    // Off: every document goes through the processor (the reference the compiled path is
    // checked against).
    void SetCompiling(bool on) { m_compiling = on; }
    // The compiled form of a template read, or null when it cannot be compiled; kept while
    // the template read, the search texts and their kinds stay the same.
    std::shared_ptr<const CompiledTemplate> Compiled(const QString& path,
                                                     const std::shared_ptr<const OoxmlPackage>& package,
                                                     DocumentType type, const ReplacementList& pairs,
                                                     const PlaceholderKinds& kinds = {});
    // The compiled form of the template at path for these search texts, or null when it is
    // missing, refused or cannot be compiled (the Fill functions then say why per document).
    std::shared_ptr<const CompiledTemplate> Prepare(const QString& path, DocumentType type,
                                                    const ReplacementList& pairs,
                                                    const PlaceholderKinds& kinds = {});
    // Whether the template at path can be read (it is then kept as Template keeps it).
    bool Opens(const QString& path);
    // Writes one output from a compiled template; empty on success, else the error text.
    // Safe to call from several threads at once.
    static QString FillCompiled(const CompiledTemplate& compiled, DocumentType type, const QString& TgtFile,
                                const ReplacementList& pairs);

private:
    struct Cached {
        std::shared_ptr<const OoxmlPackage> package; // null when the file was refused
        QString error;                               // why it was refused
        QDateTime modified;
        qint64 size = 0;
    };
    std::map<QString, Cached> m_templates;
    struct CompiledCache {
        std::shared_ptr<const OoxmlPackage> package; // the template read it was compiled from
        DocumentType type = kDocTypeDocx;
        std::shared_ptr<const CompiledTemplate> compiled; // null: cannot be compiled
        std::vector<QString> searches;
        PlaceholderKinds kinds;
    };
    std::map<QString, CompiledCache> m_compiled;
    bool m_compiling = true;
};
