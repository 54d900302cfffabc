#pragma once

#include "common/Namespaces.h"
#include "produce/DetailFill.h"
#include "produce/Placeholders.h"
#include "produce/Sections.h"
#include "storage/RowTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <list>
#include <map>
#include <memory>

namespace tess::ooxml {
class OoxmlPackage;
} // namespace tess::ooxml

namespace tess::produce {

class CompiledTemplate;

// Fills base documents into output files with the DOCX or XLSX processor. Each template is
// read from disk once and reused while the filler lives (a changed file is read again), and
// compiled for the search texts it is filled with, so that further records skip the processor
// (the output is the same). Errors never escape: every fill returns the text that stopped it,
// or empty on success. Without kinds every value is text; with them, pictures and the number
// and date cells of workbooks are filled by their field's kind (templates with pictures go
// through the processor).
class DocumentFiller {
public:
    DocumentFiller();
    ~DocumentFiller();

    // details: the record's detail lines. The rows of a template that refer to them are
    // repeated once per line before it is filled (RepeatDocxDetailRows, RepeatXlsxDetailRows);
    // the repeated template is kept for the next records with as many lines, and a template
    // that refers to none of the tables is filled as without lines. The sections of a
    // template are resolved first for the record's values and lines (ExpandDocxSections,
    // ExpandXlsxSections), kept alike per outcome.
    QString FillDocx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                     const PlaceholderKinds& kinds = {}, const DetailFills& details = {});
    QString FillXlsx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                     const PlaceholderKinds& kinds = {}, const DetailFills& details = {});
    // By the template's extension (".docx"/".xlsx", any case), else by its content.
    QString Fill(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                 const PlaceholderKinds& kinds = {}, const DetailFills& details = {});

    // The template as read (cached, and so is a refusal); throws DocumentError with the cause.
    std::shared_ptr<const OoxmlPackage> Template(const QString& path);
    // The placeholder names of the template read that hold a "." or a ":" (the names detail
    // placeholders and placeholders with a form have), in order of first occurrence; kept with
    // the template read. Throws DocumentError.
    QStringList QualifiedNames(const QString& path);
    // Whether the template read holds section markers (its outcome then depends on each
    // record's values). Throws DocumentError.
    bool HasSections(const QString& path);
    void Clear() {
        m_templates.clear();
        m_compiled.clear();
        m_names.clear();
        m_expansions.clear();
    }
    // Off: every document goes through the processor (the reference the compiled path is
    // checked against).
    void SetCompiling(bool on) { m_compiling = on; }
    // The compiled form of a template read, or null when it cannot be compiled; kept while
    // the template read, the search texts and their kinds stay the same. With details, the
    // compiled form of the template with its rows repeated for them.
    std::shared_ptr<const CompiledTemplate> Compiled(const QString& path,
                                                     const std::shared_ptr<const OoxmlPackage>& package,
                                                     DocumentType type, const ReplacementList& pairs,
                                                     const PlaceholderKinds& kinds = {},
                                                     const DetailFills& details = {});
    // The compiled form of the template at path for these search texts, or null when it is
    // missing, refused or cannot be compiled (the Fill functions then say why per document).
    std::shared_ptr<const CompiledTemplate> Prepare(const QString& path, DocumentType type,
                                                    const ReplacementList& pairs,
                                                    const PlaceholderKinds& kinds = {},
                                                    const DetailFills& details = {});
    // Whether the template at path can be read (it is then kept as Template keeps it).
    bool Opens(const QString& path);
    // Writes one output from a compiled template; empty on success, else the error text.
    // details: the lines of the record, when compiled was prepared with them.
    // Safe to call from several threads at once.
    static QString FillCompiled(const CompiledTemplate& compiled, DocumentType type, const QString& TgtFile,
                                const ReplacementList& pairs, const DetailFills& details = {});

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
        // For a template with repeated rows, what it was compiled from besides the rows' shape:
        // the fields' search texts and kinds and the kinds of the tables' columns (the lines'
        // own pairs follow from those). Cleared whenever the slot is compiled again.
        bool lineKeyed = false;
        std::vector<QString> fieldSearches;
        PlaceholderKinds fieldKinds;
        std::vector<std::vector<PlaceholderKind>> columnKinds;
    };
    std::map<QString, CompiledCache> m_compiled;
    // The compiled form kept in slot, compiled again when it was made for something else.
    static std::shared_ptr<const CompiledTemplate>
    compiledIn(CompiledCache& slot, const std::shared_ptr<const OoxmlPackage>& package, DocumentType type,
               const ReplacementList& pairs, const PlaceholderKinds& kinds);

    struct Names {
        std::shared_ptr<const OoxmlPackage> package; // the template read they were taken from
        QStringList names;
        QStringList openers;   // the opening section markers ("#担保人"), in order
        bool sections = false; // any section marker, a closing one alone too
    };
    std::map<QString, Names> m_names;
    // The names of a template read, taken once and kept with it.
    const Names& scanned(const QString& path, const std::shared_ptr<const OoxmlPackage>& package);
    QStringList qualifiedNames(const QString& path, const std::shared_ptr<const OoxmlPackage>& package);

    // A template with its rows repeated for one shape of lines, and its compiled form.
    struct Expansion {
        QString path;
        std::shared_ptr<const OoxmlPackage> source; // the template read
        DocumentType type = kDocTypeDocx;
        DetailShape shape;
        SectionShape sections;
        std::vector<LineForm> forms;                  // the template's forms on detail columns
        std::shared_ptr<const OoxmlPackage> expanded; // null when repeating failed
        QString error;                                // why it failed
        CompiledCache compiled;
    };
    // Most recently used first; a few shapes per filler, so that a run over records whose line
    // counts vary keeps a flat memory.
    std::list<Expansion> m_expansions;
    static constexpr size_t kMaxExpansions = 8;

    // What a record is filled from: expansion null when the template has no sections and
    // refers to none of its tables (then it is filled as without lines), else the template with
    // its sections resolved and rows repeated, and the pairs and kinds with the lines' own added.
    struct DetailPlan {
        Expansion* expansion = nullptr;
        ReplacementList pairs;
        PlaceholderKinds kinds;
    };
    // Throws DocumentError when the rows cannot be repeated or the sections do not pair.
    DetailPlan planDetails(const QString& path, const std::shared_ptr<const OoxmlPackage>& package,
                           DocumentType type, const ReplacementList& pairs, const PlaceholderKinds& kinds,
                           const DetailFills& details);
    // The expansion a record with these values and lines is filled from, null when the template
    // has no sections and refers to none of the tables; used receives the tables it uses.
    // Throws DocumentError.
    Expansion* expansionFor(const QString& path, const std::shared_ptr<const OoxmlPackage>& package,
                            DocumentType type, const ReplacementList& pairs, const DetailFills& details,
                            DetailFills& used);
    bool m_compiling = true;
};

} // namespace tess::produce
