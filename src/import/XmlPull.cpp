/*
 * Pulls XML events one at a time from a byte source. next() yields StartElement, EndElement, Text
 * or End; it skips the declaration, processing instructions and comments, and throws ImportError
 * for malformed input. The bytes sit in one buffer that fill() compacts and grows, and names,
 * attribute values and text are views into it, so they hold only until the next call. Open
 * elements are kept as full names back to back in m_stackNames, with their start offsets in
 * m_stack; end tags are matched against this stack and depth is bounded by it. AppendDecoded and
 * DecodeOoxmlEscapes turn raw text into UTF-8.
 */
#include "import/XmlPull.h"

#include "common/Namespaces.h"
#include "import/ImportError.h"

#include <cstring>

namespace tess::importing {

namespace {

// A single token (a tag, a text run) larger than this is taken for damage or a hostile part.
constexpr size_t kMaxToken = size_t(64) * 1024 * 1024;
// The buffer starts here and fill() doubles it, up to kMaxToken, only while one unread token fills
// it.
constexpr size_t kFirstBuffer = size_t(256) * 1024;
// A start tag nested deeper than this fails.
constexpr int kMaxDepth = 256;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Drops a namespace prefix, so "x:row" becomes "row"; a name without a colon is returned whole.
std::string_view localPart(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Encodes one code point as one to four bytes; for example U+4E2D gives E4 B8 AD. Callers pass no
// surrogates.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of an "_xHHHH_" escape at s[i], or -1.
int escapeAt(const std::string& s, size_t i) {
    // Needs seven bytes: "_x", four hex digits and "_". For example "_x000D_" gives 13.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_')
        return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int h = hexValue(s[k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

} // namespace

XmlPull::XmlPull(Source source, QString partName) : m_source(std::move(source)), m_part(std::move(partName)) {
    m_buf.resize(kFirstBuffer);
}

// Always throws, so code after a call to fail is never reached on that path.
void XmlPull::fail(const QString& why) const {
    throw ImportError(QStringLiteral(u"读取XLSX文件失败: %1 不是有效的 XML（%2）").arg(m_part, why));
}

// Moves the unread bytes to the front, grows the buffer if it is still full, then appends what the
// source gives. Any of these steps can move the bytes, so views into the buffer taken earlier are
// no longer valid.
bool XmlPull::fill() {
    if (m_eof)
        return false;
    if (m_pos > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // After compaction the buffer is full only when one token fills it. It grows 256 KB, 512 KB
    // and onward, and fails once it has reached 64 MB.
    if (m_end == m_buf.size()) {
        if (m_buf.size() >= kMaxToken)
            fail(QStringLiteral(u"单个节点过大"));
        m_buf.resize(std::min(kMaxToken, m_buf.size() * 2));
    }
    const qint64 n = m_source(m_buf.data() + m_end, qint64(m_buf.size() - m_end));
    // A source that returns zero or a negative count is taken as the end of input from then on.
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_end += size_t(n);
    m_consumed += n;
    return true;
}

// Returns the raw, undecoded value. An absent attribute and an empty one both give an empty view,
// and hasAttribute tells them apart.
std::string_view XmlPull::attribute(std::string_view localName) const {
    for (const auto& [n, v] : m_attrs)
        if (n == localName)
            return v;
    return {};
}

bool XmlPull::hasAttribute(std::string_view localName) const {
    for (const auto& a : m_attrs)
        if (a.first == localName)
            return true;
    return false;
}

std::string XmlPull::attributeDecoded(std::string_view localName) const {
    std::string out;
    if (!AppendDecoded(attribute(localName), out))
        fail(QStringLiteral(u"无效的实体"));
    return out;
}

// CDATA text is copied as it is; other text has its entities decoded and its line ends normalised.
void XmlPull::appendText(std::string& out) const {
    if (m_cdata)
        out.append(m_text);
    else if (!AppendDecoded(m_text, out))
        fail(QStringLiteral(u"无效的实体"));
}

// On success this fills m_attrs, pushes the element and moves m_pos past '>'. On false, m_pos
// still points at '<', so next() can refill and parse the whole tag again.
bool XmlPull::parseStartTag() {
    // One pass over the tag: false when the buffer ends before the tag does.
    const char* b = m_buf.data();
    const size_t end = m_end;
    size_t i = m_pos + 1;
    const size_t nameStart = i;
    while (i < end && !isSpace(b[i]) && b[i] != '/' && b[i] != '>')
        ++i;
    if (i >= end)
        return false;
    // Catches "<>", "< " and "</": a tag with no name.
    if (i == nameStart)
        fail(QStringLiteral(u"标记无效"));
    const std::string_view full(b + nameStart, i - nameStart);
    m_attrs.clear();
    bool selfClosing = false;
    for (;;) {
        while (i < end && isSpace(b[i]))
            ++i;
        if (i >= end)
            return false;
        if (b[i] == '>')
            break;
        if (b[i] == '/') {
            if (i + 1 >= end)
                return false;
            if (b[i + 1] != '>')
                fail(QStringLiteral(u"标记无效"));
            selfClosing = true;
            ++i;
            break;
        }
        const size_t an = i;
        // A '<', '/' or '>' where a name should start leaves the name empty, and that fails below.
        while (i < end && b[i] != '=' && !isSpace(b[i]) && b[i] != '>' && b[i] != '/' && b[i] != '<')
            ++i;
        const std::string_view attrName(b + an, i - an);
        while (i < end && isSpace(b[i]))
            ++i;
        if (i >= end)
            return false;
        if (attrName.empty() || b[i] != '=')
            fail(QStringLiteral(u"属性无效"));
        ++i;
        while (i < end && isSpace(b[i]))
            ++i;
        if (i >= end)
            return false;
        if (b[i] != '"' && b[i] != '\'')
            fail(QStringLiteral(u"属性值缺少引号"));
        const char quote = b[i++];
        // The value runs to the next matching quote, so '>' or the other quote may appear inside
        // it.
        const void* close = std::memchr(b + i, quote, end - i);
        if (!close)
            return false;
        const size_t ve = size_t(static_cast<const char*>(close) - b);
        // Attributes are stored under their local name, so "r:id" is found as "id".
        m_attrs.emplace_back(localPart(attrName), std::string_view(b + i, ve - i));
        i = ve + 1;
    }
    // Only one top-level element is allowed.
    if (m_stack.empty()) {
        if (m_rootSeen)
            fail(QStringLiteral(u"有多个根元素"));
        m_rootSeen = true;
    }
    if (m_stack.size() >= size_t(kMaxDepth))
        fail(QStringLiteral(u"嵌套过深"));
    // Example: while inside worksheet/sheetData/row, m_stackNames holds "worksheetsheetDatarow"
    // and m_stack holds 0, 9, 18.
    m_stack.push_back(m_stackNames.size());
    m_stackNames.append(full);
    m_name = localPart(full);
    m_selfClosing = selfClosing;
    // A self-closing tag makes the next call return its EndElement. m_closingName keeps its own
    // copy of the name for that event.
    if (selfClosing) {
        m_closingName.assign(m_name);
        m_pendingEnd = true;
    }
    m_pos = i + 1;
    return true;
}

XmlPull::Event XmlPull::next() {
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_stackNames.resize(m_stack.back());
        m_stack.pop_back();
        m_name = m_closingName;
        return EndElement;
    }
    for (;;) {
        // Running out of input is an error unless the root element has been opened and closed, so
        // an empty part fails too.
        if (m_pos >= m_end && !fill()) {
            if (!m_stack.empty() || !m_rootSeen)
                fail(QStringLiteral(u"内容不完整"));
            return End;
        }
        const char* b = m_buf.data();
        if (b[m_pos] != '<') {
            const void* lt = std::memchr(b + m_pos, '<', m_end - m_pos);
            // With no '<' in view, more input is read and the scan starts again, so that a text
            // run is not cut at the buffer's end.
            if (!lt && fill())
                continue;
            // fill() may have moved or reallocated the bytes even when it returned false, so the
            // pointer is taken again.
            b = m_buf.data();
            const size_t stop = lt ? size_t(static_cast<const char*>(lt) - b) : m_end;
            m_text = std::string_view(b + m_pos, stop - m_pos);
            m_pos = stop;
            // Outside the root element, text may only be whitespace, and it is skipped.
            if (m_stack.empty()) {
                for (char c : m_text)
                    if (!isSpace(c))
                        fail(QStringLiteral(u"根元素外有文字"));
                continue;
            }
            m_cdata = false;
            return Text;
        }
        const std::string_view rest(b + m_pos, m_end - m_pos);
        // Searches for the closer after the opener and returns a buffer offset, or npos.
        auto closeOf = [&](std::string_view open, std::string_view close) -> size_t {
            const size_t at = rest.find(close, open.size());
            return at == std::string_view::npos ? at : m_pos + at;
        };
        // Fewer than nine bytes could hide a "<![CDATA[", so more are read before the prefix
        // checks.
        if (rest.size() < 9 && !m_eof) { // room to tell "<![CDATA[" from the others
            fill();
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!--")) {
            const bool pi = rest[1] == '?';
            const size_t end = pi ? closeOf("<?", "?>") : closeOf("<!--", "-->");
            if (end == std::string_view::npos) {
                if (!fill())
                    fail(QStringLiteral(u"内容不完整"));
                continue;
            }
            m_pos = end + (pi ? 2 : 3);
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            const size_t end = closeOf("<![CDATA[", "]]>");
            if (end == std::string_view::npos) {
                if (!fill())
                    fail(QStringLiteral(u"内容不完整"));
                continue;
            }
            if (m_stack.empty())
                fail(QStringLiteral(u"根元素外有文字"));
            // The text between the nine-byte opener and "]]>" is kept undecoded; m_cdata tells
            // appendText not to decode it.
            m_text = std::string_view(b + m_pos + 9, end - m_pos - 9);
            m_cdata = true;
            m_pos = end + 3;
            return Text;
        }
        // Any other "<!", such as a DOCTYPE, is rejected, so a part cannot define entities.
        if (rest.starts_with("<!"))
            fail(QStringLiteral(u"不支持文档类型声明"));
        if (rest[1] == '/') {
            const void* gt = std::memchr(b + m_pos, '>', m_end - m_pos);
            if (!gt) {
                if (!fill())
                    fail(QStringLiteral(u"内容不完整"));
                continue;
            }
            const size_t end = size_t(static_cast<const char*>(gt) - b);
            // Whitespace before '>' is trimmed, and the name must match the innermost open one
            // including its prefix.
            size_t s = m_pos + 2, e = end;
            while (e > s && isSpace(b[e - 1]))
                --e;
            const std::string_view full(b + s, e - s);
            if (m_stack.empty() || std::string_view(m_stackNames).substr(m_stack.back()) != full)
                fail(QStringLiteral(u"结束标记不匹配"));
            m_stackNames.resize(m_stack.back());
            m_stack.pop_back();
            m_name = localPart(full);
            m_pos = end + 1;
            return EndElement;
        }
        // For an incomplete start tag, more input is read and the tag is parsed again, unless the
        // unread bytes already reach kMaxToken.
        if (!parseStartTag()) {
            if (m_end - m_pos >= kMaxToken)
                fail(QStringLiteral(u"单个节点过大"));
            if (!fill())
                fail(QStringLiteral(u"内容不完整"));
            continue;
        }
        return StartElement;
    }
}

// Called right after a StartElement, this reads through the element's content and returns after
// its EndElement, when depth drops one below the starting depth.
void XmlPull::skipElement() {
    const int target = depth() - 1;
    for (;;) {
        const Event e = next();
        if (e == End)
            fail(QStringLiteral(u"内容不完整"));
        if (e == EndElement && depth() == target)
            return;
    }
}

// Decodes the five named entities and numeric references and turns CR and CRLF into LF. For
// example "a&amp;b&#x4E2D;" gives "a&b" followed by E4 B8 AD. It returns false for an unknown
// entity, a missing ';' or an invalid code point.
bool XmlPull::AppendDecoded(std::string_view raw, std::string& out) {
    size_t i = 0;
    const size_t n = raw.size();
    while (i < n) {
        size_t j = i;
        while (j < n && raw[j] != '&' && raw[j] != '\r')
            ++j;
        out.append(raw.substr(i, j - i));
        if (j >= n)
            break;
        if (raw[j] == '\r') {
            // A line end is one LF however the file wrote it.
            out += '\n';
            i = j + 1 < n && raw[j + 1] == '\n' ? j + 2 : j + 1;
            continue;
        }
        const size_t semi = raw.find(';', j);
        // From '&' to ';' may take at most twelve bytes, which is enough for "&#x10FFFF;".
        if (semi == std::string_view::npos || semi - j > 12)
            return false;
        const std::string_view name = raw.substr(j + 1, semi - j - 1);
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            char32_t cp = 0;
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty())
                return false;
            for (char c : digits) {
                const int v = hex ? hexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                // Stopping once the value passes U+10FFFF keeps a long digit run from overflowing.
                if (v < 0 || cp > 0x10FFFF)
                    return false;
                cp = cp * (hex ? 16 : 10) + char32_t(v);
            }
            // NUL, values beyond Unicode and surrogate halves are not characters and are refused.
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            appendUtf8(out, cp);
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

// Rewrites text in place, and returns at once when it holds no "_x". Text that only looks like an
// escape is copied byte by byte.
void DecodeOoxmlEscapes(std::string& text) {
    size_t i = text.find("_x");
    if (i == std::string::npos)
        return;
    std::string out = text.substr(0, i);
    while (i < text.size()) {
        const int unit = escapeAt(text, i);
        if (unit < 0) {
            out += text[i++];
            continue;
        }
        i += 7;
        char32_t cp = char32_t(unit);
        // A high half followed by a low half joins into one character: "_xD83D__xDE00_" gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A lone half becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escapeAt(text, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                i += 7;
            } else {
                cp = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // "_x0000_" is dropped rather than written as a NUL byte.
        if (cp != 0)
            appendUtf8(out, cp);
    }
    text = std::move(out);
}

} // namespace tess::importing
