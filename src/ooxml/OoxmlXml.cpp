/*
 * Validates, parses and writes the XML parts of Office packages with pugixml. CheckXmlPart works
 * in three stages. checkXmlText scans the raw bytes for bad encoding, characters or references, a
 * DOCTYPE, and content outside the root. pugixml then parses the part, and TreeChecker walks the
 * tree for undeclared or malformed prefixes, duplicate attributes and excessive depth.
 * LoadXmlFromBytes uses the same parse options but bounds only the depth; the remaining helpers
 * edit and serialise trees, and every failure throws DocumentError naming the part.
 */
#include "ooxml/OoxmlXml.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace tess::ooxml {

namespace {

// parse_ws_pcdata keeps whitespace-only text nodes and parse_declaration keeps the "<?xml ...?>"
// node, so a part saved back keeps both.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;

[[noreturn]] void malformed(const char* partName, const QString& why) {
    throw DocumentError(QStringLiteral(u"%1 不是有效的 XML (%2)").arg(QString::fromUtf8(partName), why));
}

// offset counts bytes from the start of the part, a byte order mark included.
[[noreturn]] void malformedAt(const char* partName, const QString& why, qint64 offset) {
    malformed(partName, QStringLiteral(u"%1，位置 %2").arg(why).arg(offset));
}

// The Char production of XML 1.0: tab, line feed, carriage return, and everything from U+0020
// except surrogates, U+FFFE and U+FFFF.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the UTF-8 sequence at p, with its code point in cp; 0 when the bytes are not
// valid UTF-8 (overlong forms, surrogates and code points above U+10FFFF included).
int decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    // The lead byte gives the length and its payload bits: 110xxxxx means two bytes, 1110xxxx
    // three, 11110xxx four. A lone continuation byte or a byte of 0xF8 and above returns 0.
    // Example: E4 B8 AD gives cp 4, then (4<<6)|0x38 = 0x138, then (0x138<<6)|0x2D = 0x4E2D, which
    // is at least 0x800, so the result is 3.
    const unsigned char b = *p;
    int n = 0;
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, cp = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the part is invalid.
    if (end - p < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // least rejects overlong forms: C0 80 decodes to 0, below 0x80, and is refused.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Length of the entity or character reference at p (which points at "&"), or 0 when it is not
// one a part may hold: only the five predefined entities (there is no DTD) and references to
// XML characters.
size_t referenceLength(const unsigned char* p, const unsigned char* end) {
    // Far longer than any reference allowed here; bounds the search for ";".
    constexpr size_t kLongest = 64;
    // Near the end of the part the search is limited to the bytes that remain.
    const size_t avail = std::min(size_t(end - p), kLongest);
    const auto* semi = static_cast<const unsigned char*>(std::memchr(p, ';', avail));
    if (!semi)
        return 0;
    // body is the text between "&" and ";". length counts both, so "&#x41;" gives body "#x41" and
    // length 6.
    const std::string_view body(reinterpret_cast<const char*>(p + 1), size_t(semi - p - 1));
    const size_t length = size_t(semi - p) + 1;
    if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos")
        return length;
    if (body.size() < 2 || body[0] != '#')
        return 0;
    // Only a lowercase x marks hexadecimal: in "&#X41;" the X is read as a non-digit and the
    // reference is refused.
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty())
        return 0;
    char32_t value = 0;
    for (const char d : digits) {
        int v = -1;
        if (d >= '0' && d <= '9')
            v = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
        if (v < 0)
            return 0;
        value = value * (hex ? 16 : 10) + char32_t(v);
        // The check after each digit keeps value far from overflowing, since it never exceeds
        // 0x10FFFF times 16 plus 15.
        if (value > 0x10FFFF)
            return 0;
    }
    // A reference to a character that may not appear in XML, such as "&#0;", is refused even
    // though it is well-formed.
    return isXmlChar(value) ? length : 0;
}

// The checks made on the bytes, before any parser sees them: encoding, characters,
// references, and what lies outside the root element (the parser drops stray text there and
// accepts several roots). Mismatched or unclosed tags are left to the parser.
void checkXmlText(const QByteArray& bytes, const char* partName) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* const end = begin + bytes.size();
    const unsigned char* p = begin;
    // A UTF-8 byte order mark is skipped, but offsets are still counted from begin.
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    const auto startsWith = [&](const char* s) {
        const size_t n = std::strlen(s);
        return size_t(end - p) >= n && std::memcmp(p, s, n) == 0;
    };
    const auto fail = [&](const QString& why) { malformedAt(partName, why, qint64(p - begin)); };

    enum class State { Content, Tag, Comment, CData, Instruction } state = State::Content;
    unsigned char quote = 0; // inside a tag: the quote of the attribute value being read
    bool endTag = false;
    // depth counts the elements open at p; rootSeen becomes true once any start tag has closed.
    qint64 depth = 0;
    bool rootSeen = false;
    while (p < end) {
        const unsigned char c = *p;
        // Non-ASCII bytes are decoded as whole sequences in every state, so a bad sequence inside
        // a comment or an attribute is caught as well. At depth 0 in content they are text outside
        // the root.
        if (c >= 0x80) {
            char32_t cp = 0;
            const int n = decodeUtf8(p, end, cp);
            if (n == 0)
                fail(QStringLiteral(u"不是有效的 UTF-8"));
            if (!isXmlChar(cp))
                fail(QStringLiteral(u"含有 XML 不允许的字符"));
            if (state == State::Content && depth == 0)
                fail(QStringLiteral(u"根元素之外有文本"));
            p += n;
            continue;
        }
        // Control characters are refused in every state, inside comments and CDATA included.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            fail(QStringLiteral(u"含有 XML 不允许的控制字符"));
        switch (state) {
        case State::Content:
            if (c == '<') {
                // Comments and instructions are allowed at any depth, including before and after
                // the root.
                if (startsWith("<!--")) {
                    state = State::Comment, p += 4;
                } else if (startsWith("<![CDATA[")) {
                    if (depth == 0)
                        fail(QStringLiteral(u"根元素之外有文本"));
                    state = State::CData, p += 9;
                } else if (startsWith("<?")) {
                    state = State::Instruction, p += 2;
                } else if (startsWith("<!")) {
                    fail(QStringLiteral(u"含有 DOCTYPE 声明"));
                } else {
                    endTag = startsWith("</");
                    // A start tag at depth 0 after the root has closed is a second root. End tags
                    // are let through here and left to the parser.
                    if (!endTag && depth == 0 && rootSeen)
                        fail(QStringLiteral(u"有多个根元素"));
                    state = State::Tag, ++p;
                }
                continue;
            }
            if (c == '&') {
                // At depth 0 every reference counts as text outside the root, so it is not even
                // measured.
                const size_t n = depth == 0 ? 0 : referenceLength(p, end);
                if (n == 0)
                    fail(depth == 0 ? QStringLiteral(u"根元素之外有文本")
                                    : QStringLiteral(u"无效的实体或字符引用"));
                p += n;
                continue;
            }
            // Outside the root only XML whitespace may appear between constructs.
            if (depth == 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r')
                fail(QStringLiteral(u"根元素之外有文本"));
            ++p;
            continue;
        case State::Tag:
            // Inside a quoted value only the matching quote ends it, so a value may hold the other
            // quote character, ">" or "/".
            if (quote) {
                if (c == quote) {
                    quote = 0;
                } else if (c == '<') {
                    fail(QStringLiteral(u"属性值中有 <"));
                } else if (c == '&') {
                    const size_t n = referenceLength(p, end);
                    if (n == 0)
                        fail(QStringLiteral(u"无效的实体或字符引用"));
                    p += n;
                    continue;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                // An end tag lowers depth but never below zero.
                if (endTag) {
                    if (depth > 0)
                        --depth; // whether it matches is the parser's to check
                } else {
                    rootSeen = true;
                    // A tag ending in "/>" is empty and opens nothing. p[-1] lies inside the
                    // buffer because the tag began with "<" one or more bytes earlier.
                    if (p[-1] != '/')
                        ++depth;
                }
                state = State::Content;
            }
            ++p;
            continue;
        case State::Comment:
            // An unterminated comment, CDATA section or instruction simply runs to the end of the
            // bytes here and is left to the parser.
            if (startsWith("-->"))
                state = State::Content, p += 3;
            else
                ++p;
            continue;
        case State::CData:
            if (startsWith("]]>"))
                state = State::Content, p += 3;
            else
                ++p;
            continue;
        case State::Instruction:
            if (startsWith("?>"))
                state = State::Content, p += 2;
            else
                ++p;
            continue;
        }
    }
}

// Namespace and attribute rules on the parsed tree, and the nesting depth.
class TreeChecker {
public:
    explicit TreeChecker(const char* partName) : m_part(partName) {}

    // Iterative pre-order walk: go down to the first child, or else climb to the nearest ancestor
    // that has a next sibling. The root element is at depth 0, and its children are at 1.
    void run(const pugi::xml_document& doc) {
        int depth = 0;
        pugi::xml_node node = doc.first_child();
        while (node) {
            if (node.type() == pugi::node_element)
                element(node, depth);
            if (node.first_child()) {
                node = node.first_child();
                // Fails as soon as a child would lie deeper than kMaxXmlDepth, before any element
                // at that depth is checked.
                if (++depth > kMaxXmlDepth)
                    throw DocumentError(
                        QStringLiteral(u"%1 的 XML 嵌套层次过深").arg(QString::fromUtf8(m_part)));
                continue;
            }
            // Climbing past the document node yields a null node, which ends the walk; depth is
            // not used after that.
            while (node && !node.next_sibling()) {
                node = node.parent();
                --depth;
            }
            if (node)
                node = node.next_sibling();
        }
    }

private:
    // A prefix declared on an element, with that element's depth; the views point into the parsed
    // document, which outlives run.
    struct Declaration {
        std::string_view prefix;
        int depth;
    };

    [[noreturn]] void fail(const QString& why, std::string_view name) const {
        malformed(m_part, why.arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    }

    void element(const pugi::xml_node& node, int depth) {
        // Declarations of elements that are not ancestors go out of scope.
        while (!m_scope.empty() && m_scope.back().depth >= depth) {
            const auto it = m_declared.find(m_scope.back().prefix);
            // Counting per prefix keeps a prefix declared by both an ancestor and a descendant in
            // scope until both scopes have ended.
            if (--it->second == 0)
                m_declared.erase(it);
            m_scope.pop_back();
        }
        // Declarations first: they hold for the element's own name and attributes.
        for (const pugi::xml_attribute& a : node.attributes()) {
            const std::string_view name = a.name();
            if (name.substr(0, 6) != "xmlns:")
                continue;
            const std::string_view prefix = name.substr(6);
            // The part after "xmlns:" must be a single non-empty name without a further colon.
            if (prefix.empty() || prefix.find(':') != std::string_view::npos)
                fail(QStringLiteral(u"名称 %1 不符合命名空间规则"), name);
            // A prefixed declaration with an empty value is refused.
            if (*a.value() == 0)
                fail(QStringLiteral(u"命名空间前缀 %1 的声明为空"), prefix);
            m_scope.push_back({prefix, depth});
            ++m_declared[prefix];
        }
        checkName(node.name());
        m_names.clear();
        for (const pugi::xml_attribute& a : node.attributes()) {
            const std::string_view name = a.name();
            // xmlns attributes skip the prefix check but still take part in the duplicate check
            // below.
            if (name != "xmlns" && name.substr(0, 6) != "xmlns:")
                checkName(name);
            m_names.push_back(name);
        }
        // Duplicate attributes: pairwise for the usual few, sorted for many.
        if (m_names.size() <= 8) {
            for (size_t i = 0; i < m_names.size(); ++i) {
                for (size_t j = i + 1; j < m_names.size(); ++j) {
                    if (m_names[i] == m_names[j])
                        fail(QStringLiteral(u"属性 %1 重复"), m_names[i]);
                }
            }
        } else {
            std::sort(m_names.begin(), m_names.end());
            const auto twice = std::adjacent_find(m_names.begin(), m_names.end());
            if (twice != m_names.end())
                fail(QStringLiteral(u"属性 %1 重复"), *twice);
        }
    }

    // Names without a colon are accepted as they are. The xml prefix is declared by definition. A
    // name with the xmlns prefix reaches here only as an element name, since such attributes skip
    // this check, and is refused.
    void checkName(std::string_view name) const {
        const size_t colon = name.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view prefix = name.substr(0, colon);
        const std::string_view local = name.substr(colon + 1);
        if (prefix.empty() || local.empty() || local.find(':') != std::string_view::npos || prefix == "xmlns")
            fail(QStringLiteral(u"名称 %1 不符合命名空间规则"), name);
        // m_declared holds only the declarations of the current element and its ancestors.
        if (prefix != "xml" && !m_declared.count(prefix))
            fail(QStringLiteral(u"命名空间前缀 %1 未声明"), prefix);
    }

    const char* m_part;
    std::vector<Declaration> m_scope;
    std::unordered_map<std::string_view, int> m_declared;
    // Reused for every element, so its storage is not reallocated per element.
    std::vector<std::string_view> m_names;
};

// Appends pugixml's output straight to the QByteArray, with no intermediate copy.
struct ByteWriter : pugi::xml_writer {
    QByteArray* out;
    void write(const void* data, size_t size) override {
        out->append(static_cast<const char*>(data), qsizetype(size));
    }
};
} // namespace

// Parses with the same options as CheckXmlPart but runs neither the byte scan nor the tree checks;
// only the nesting depth is bounded afterwards.
void LoadXmlFromBytes(pugi::xml_document& doc, const QByteArray& bytes, const char* partName) {
    // parse_doctype is off: a DTD and its entities are skipped, never expanded.
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        throw DocumentError(QStringLiteral(u"%1 不是有效的 XML (%2，位置 %3)")
                                .arg(QString::fromUtf8(partName), QString::fromUtf8(result.description()))
                                .arg(result.offset));
    }
    // Depth check without recursion.
    int depth = 0;
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > kMaxXmlDepth)
                throw DocumentError(
                    QStringLiteral(u"%1 的 XML 嵌套层次过深").arg(QString::fromUtf8(partName)));
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
}

void CheckXmlPart(const QByteArray& bytes, const char* partName) {
    // The byte scan runs first, because the parser would accept some of what it refuses, such as
    // stray text outside the root. The parsed tree is thrown away once the checks pass.
    checkXmlText(bytes, partName);
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), kParseOptions, pugi::encoding_utf8);
    if (!result)
        malformedAt(partName, QString::fromUtf8(result.description()), qint64(result.offset));
    TreeChecker(partName).run(doc);
}

QByteArray SaveXmlToBytes(const pugi::xml_document& doc) {
    QByteArray bytes;
    ByteWriter writer;
    writer.out = &bytes;
    // format_raw with an empty indent adds no whitespace. Because format_no_declaration is not
    // set, pugixml writes a declaration of its own when the tree has none.
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return bytes;
}

void SetElementText(pugi::xml_node node, std::string_view text) {
    pugi::xml_node first = node.first_child();
    // The value of a first child that is text or CDATA is replaced, keeping its kind. Otherwise a
    // new text node goes in before any existing children, and later text children stay as they
    // are.
    if (!first || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
        first = node.prepend_child(pugi::node_pcdata);
    // The view need not be null-terminated, so it is copied into a string first.
    first.set_value(std::string(text).c_str());
}

// Returns the first element child whose LocalName equals local, or a null node when there is none.
pugi::xml_node ChildNamed(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && LocalName(c) == local)
            return c;
    }
    return pugi::xml_node();
}

// Adds the attribute, or overwrites an existing value, so the element's leading and trailing
// spaces count as content.
void SetPreserveSpace(pugi::xml_node n) {
    pugi::xml_attribute a = n.attribute("xml:space");
    if (!a)
        a = n.append_attribute("xml:space");
    a.set_value("preserve");
}

} // namespace tess::ooxml
