#pragma once

#include "common/Namespaces.h"
#include "produce/Placeholders.h"
#include "storage/RowTypes.h"

#include <QByteArray>
#include <memory>
#include <string>
#include <vector>

namespace tess::ooxml {
class OoxmlPackage;
} // namespace tess::ooxml

namespace tess::produce {

// A base document prepared once for filling many records with the same search texts. The
// template is filled once with a marker in place of each value, through the processor itself;
// every part that filling rewrites is then kept as fixed byte pieces (large ones already
// deflated) and the elements that receive values, so that a record is written without parsing
// or serializing XML. Entries filling does not touch are copied as stored. The output's
// entries are exactly those the processor writes for the same values.
// Immutable once compiled: one instance may fill records on several threads at once.
class CompiledTemplate {
public:
    // nullptr when this template cannot be prepared so (encrypted entries, search texts that are
    // filled one after another, markers the template itself holds, …): then fill it with the
    // processor; so are templates with pictures that take effect, and workbooks whose number or
    // date cells would need a styles part they lack. Whole cells of number and date kinds are kept
    // as the ways they can be written, and each record writes the number cell or the text cell
    // and the styles part as the processor does for its values. Only the search texts of pairs
    // are used. Throws what the processor throws.
    static std::shared_ptr<const CompiledTemplate> Compile(std::shared_ptr<const OoxmlPackage> package,
                                                           DocumentType type, const ReplacementList& pairs,
                                                           const PlaceholderKinds& kinds = {});
    ~CompiledTemplate();

    // True when pairs holds the search texts this template was compiled for, in that order.
    bool SameSearches(const ReplacementList& pairs) const;
    // The search texts compiled for, in order.
    const std::vector<QString>& Searches() const { return m_searches; }
    // The filled package as archive bytes; the values are those of pairs, in the order of the
    // search texts compiled for. Throws DocumentError.
    QByteArray Fill(const ReplacementList& pairs) const;
    // The same with the values alone, in the order of the search texts compiled for.
    QByteArray FillInOrder(const std::vector<QString>& values) const;
    // Tells compiled templates apart for as long as the program runs (never reused).
    quint64 Id() const { return m_id; }

    struct Part;
    struct Cells;

private:
    CompiledTemplate() = default;

    std::shared_ptr<const OoxmlPackage> m_package;
    DocumentType m_type = kDocTypeDocx;
    std::vector<QString> m_searches;
    struct Entry;
    std::vector<Entry> m_entries;
    std::vector<std::unique_ptr<Part>> m_parts;
    std::unique_ptr<Cells> m_cells; // null without typed cells
    std::string m_stylesEntry;
    // Per search text, the forms of its value some text takes.
    static constexpr quint8 kUsesPlain = 1, kUsesEscaped = 2;
    std::vector<quint8> m_uses;
    quint64 m_id = 0;
    quint16 m_dosTime = 0, m_dosDate = 0; // written parts are dated when compiled
};

} // namespace tess::produce
