#pragma once

#include "common/Namespaces.h"

// XML parts of OOXML packages on pugixml: parsing with limits, serializing, and the
// iterative walks every processor uses (no recursion, so deep trees cannot exhaust the stack).

#include <QByteArray>
#include <pugixml.hpp>
#include <string_view>

namespace tess::ooxml {

// Deepest element nesting accepted in a part; real documents stay far below.
inline constexpr int kMaxXmlDepth = 1000;

// Parses a part kept as UTF-8 bytes. Space-only text survives, the declaration is kept, and
// only the five predefined entities and character references are expanded (no DTD is read).
// Throws DocumentError with the parser's message, or when the part nests too deeply.
void LoadXmlFromBytes(pugi::xml_document& doc, const QByteArray& bytes, const char* partName);

// Checks that a part is a well-formed XML document in UTF-8, as office programs demand: valid
// UTF-8 holding only XML characters, no DOCTYPE, only the five predefined entities and
// character references to XML characters, one root element with nothing but white space,
// comments and processing instructions around it, no attribute twice on an element, every
// prefix declared, and nesting within kMaxXmlDepth. Throws DocumentError naming the part.
// One part at a time: the tree it parses is dropped before it returns.
void CheckXmlPart(const QByteArray& bytes, const char* partName);

// The tree as UTF-8 with its XML declaration, without added indentation.
QByteArray SaveXmlToBytes(const pugi::xml_document& doc);

// Local name of an element ("w:t" -> "t").
inline std::string_view LocalName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first element child with that local name.
pugi::xml_node ChildNamed(const pugi::xml_node& parent, std::string_view local);

// Marks a text element so that its leading and trailing spaces are kept.
void SetPreserveSpace(pugi::xml_node n);

// White space as XML defines it.
inline bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Calls f(node) for every node below root in document order; when f returns false the
// node's children are skipped. f must not remove nodes.
template <typename F> void WalkTree(pugi::xml_node root, F&& f) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (f(node) && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == root)
                return;
        }
        if (!node)
            return;
        node = node.next_sibling();
    }
}

// The text of a text element: the value of its first child when that is character data.
inline const char* ElementText(const pugi::xml_node& node, bool* has = nullptr) {
    const pugi::xml_node first = node.first_child();
    const bool text = first && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata);
    if (has)
        *has = text;
    return text ? first.value() : "";
}

// Sets the text of a text element (its first character-data child, created when missing).
void SetElementText(pugi::xml_node node, std::string_view text);

} // namespace tess::ooxml
