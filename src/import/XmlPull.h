#pragma once

#include "common/Namespaces.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tess::importing {

// A small pull parser for the XML parts of a workbook, read in chunks from a stream so that a
// part of any size is parsed in a fixed amount of memory. It checks that the part is
// well-formed as far as the reading needs (tags nest and close, attributes are quoted, the part
// is complete), knows only the predefined and numeric entities and refuses document type
// declarations, so no entity can ever expand. Failures throw ImportError naming the part.
class XmlPull {
public:
    // Fills buf with up to max bytes; 0 at the end of the part. May throw.
    using Source = std::function<qint64(char* buf, qint64 max)>;

    enum Event { StartElement, EndElement, Text, End };

    XmlPull(Source source, QString partName);

    // The next event. A self-closing tag gives StartElement (selfClosing() true) and then
    // EndElement. Comments, processing instructions and the declaration are skipped.
    Event next();

    // StartElement / EndElement: the name without its namespace prefix.
    std::string_view name() const { return m_name; }
    bool selfClosing() const { return m_selfClosing; }
    // StartElement: the raw value of an attribute by its local name; empty when absent.
    std::string_view attribute(std::string_view localName) const;
    bool hasAttribute(std::string_view localName) const;
    // The same with entities resolved.
    std::string attributeDecoded(std::string_view localName) const;
    // Text: the raw text (entities not resolved), or a CDATA section's content as it is.
    std::string_view text() const { return m_text; }
    bool isCData() const { return m_cdata; }
    // Appends the current text with its entities resolved and line ends normalised.
    void appendText(std::string& out) const;
    // Elements open, the current start element included.
    int depth() const { return int(m_stack.size()); }
    // After StartElement: reads past the matching end tag.
    void skipElement();
    // Bytes of the part consumed so far.
    qint64 position() const { return m_consumed; }

    [[noreturn]] void fail(const QString& why) const;

    // Resolves the entities of raw XML text into UTF-8 and normalises line ends; false for an
    // unknown entity or a character XML cannot hold.
    static bool AppendDecoded(std::string_view raw, std::string& out);

private:
    bool fill(); // false at the end of the source
    bool parseStartTag();

    Source m_source;
    QString m_part;
    std::vector<char> m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
    qint64 m_consumed = 0;

    std::string_view m_name;
    std::string_view m_text;
    bool m_cdata = false;
    bool m_selfClosing = false;
    bool m_pendingEnd = false;
    bool m_rootSeen = false;
    std::vector<std::pair<std::string_view, std::string_view>> m_attrs;
    std::string m_stackNames;    // names of the open elements, back to back
    std::vector<size_t> m_stack; // where each open element's name starts in m_stackNames
    std::string m_closingName;   // name of the element a self-closing tag ends
};

// Undoes the "_xHHHH_" escapes OOXML uses for characters XML cannot carry ("_x000D_" is CR;
// "_x005F_" stands for the "_" of a literal "_x…_" text) in UTF-8 text, in place.
void DecodeOoxmlEscapes(std::string& text);

} // namespace tess::importing
