#include "produce/CompiledTemplate.h"

#include "common/Namespaces.h"
#include "common/OutOfMemory.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "ooxml/ZipWriter.h"
#include "produce/CellValues.h"
#include "produce/OoxmlText.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"
#include "produce/XlsxWorkbook.h"

#include <QDateTime>
#include <QHash>
#include <atomic>
#include <cstring>
#include <libdeflate.h>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tess::produce {

namespace {

// Noncharacters stand for the values while the template is filled once: U+FDD0, the pair's
// index as four U+FDE0+n digits, an apostrophe (which tells the escaped form, "&apos;", from
// the plain one) and U+FDD1. U+FDD2 marks where an element that receives values was taken out.
constexpr char16_t kSlotBegin = 0xFDD0, kSlotEnd = 0xFDD1, kDigit0 = 0xFDE0;
const std::string kSlotBeginU8 = "\xEF\xB7\x90", kSlotEndU8 = "\xEF\xB7\x91", kMarkU8 = "\xEF\xB7\x92";
// Where the style index of a number cell goes (U+FDD3).
const std::string kStyleMarkU8 = "\xEF\xB7\x93";
const std::string kApos = "'", kAposEscaped = "&apos;";

// Rewritten parts are deflated per record, at libdeflate's level 1: the fastest it has, and
// within about 0.5 % of the size zlib's level 2 wrote. (Deflating the fixed pieces once, as
// blocks to be joined with the values' blocks, was tried: the pieces between placeholders are
// short, and deflated apart from their neighbours they came out more than twice as large, for
// no gain in speed.)
constexpr int kDeflateLevel = 1;

QString slotText(int index) {
    QString s{QChar(kSlotBegin)};
    for (int shift = 12; shift >= 0; shift -= 4)
        s += QChar(char16_t(kDigit0 + ((index >> shift) & 0xF)));
    s += QLatin1Char('\'');
    s += QChar(kSlotEnd);
    return s;
}

// Whether the bytes hold (or may hold, by a character reference) a character the markers use.
bool holdsReservedCharacters(const QByteArray& bytes) {
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i + 2 < n; ++i) {
        if (p[i] == '\xEF' && p[i + 1] == '\xB7') {
            const unsigned char c = static_cast<unsigned char>(p[i + 2]);
            if ((c >= 0x90 && c <= 0x92) || (c >= 0xA0 && c <= 0xAF))
                return true;
        }
        if (p[i] == '&' && p[i + 1] == '#' && i + 4 < n) {
            const QByteArray ref = bytes.mid(i + 2, 3).toLower();
            if (ref.startsWith("xfd") || ref == "649" || ref == "650" || ref.startsWith('0') ||
                ref.startsWith("x0"))
                return true;
        }
    }
    return false;
}

// Text as pugixml writes character data.
void appendEscaped(std::string& out, std::string_view text) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char* entity = nullptr;
        char reference[6];
        if (c == '&')
            entity = "&amp;";
        else if (c == '<')
            entity = "&lt;";
        else if (c == '>')
            entity = "&gt;";
        else if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
            reference[0] = '&';
            reference[1] = '#';
            reference[2] = char('0' + c / 10);
            reference[3] = char('0' + c % 10);
            reference[4] = ';';
            reference[5] = 0;
            entity = reference;
        }
        if (!entity)
            continue;
        out.append(text.substr(from, i - from));
        out += entity;
        from = i + 1;
    }
    out.append(text.substr(from));
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

std::string printed(const pugi::xml_node& node) {
    StringWriter w;
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.text;
}

// An element printed with the mark as its text: the bytes before and after it.
bool splitAtMark(const std::string& text, std::string& open, std::string& close) {
    const size_t at = text.find(kMarkU8);
    if (at == std::string::npos || text.find(kMarkU8, at + 1) != std::string::npos)
        return false;
    open = text.substr(0, at);
    close = text.substr(at + kMarkU8.size());
    return true;
}

// In a cell a line break is a line feed, as the workbook filler writes it.
QString cellText(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// One compressor per thread, made on first use.
struct Compressor {
    libdeflate_compressor* c = libdeflate_alloc_compressor(kDeflateLevel);
    ~Compressor() { libdeflate_free_compressor(c); }
};

void deflateInto(std::string_view in, std::string& out) {
    thread_local Compressor compressor;
    if (!compressor.c)
        throw DocumentError(OutOfMemoryText());
    out.resize(libdeflate_deflate_compress_bound(compressor.c, in.size()));
    const size_t n = libdeflate_deflate_compress(compressor.c, in.data(), in.size(), out.data(), out.size());
    if (n == 0)
        throw DocumentError(QStringLiteral(u"压缩失败"));
    out.resize(n);
}

enum class Mode {
    DocxRun,   // a text element in a run: line breaks and tabs of values become elements
    DocxOther, // a text element elsewhere
    Xlsx,      // a text or value element of a workbook
};

struct Slot {
    int index = 0;
    bool escaped = false;
};

struct Dynamic;

// An element that receives values: its text as fixed pieces around slots, and the ways it
// can be written, taken from the serializer.
struct Dynamic {
    Mode mode = Mode::DocxOther;
    std::vector<std::string> fixed; // text around the slots (one more), as held, not escaped
    std::vector<Slot> valueSlots;   // where values go, in text order
    std::string open, close, openPreserve, closePreserve, empty, emptyPreserve;
    std::string pieceOpen, pieceClose, br, tab; // DocxRun only
    int cell = -1; // a whole cell of a number or date kind instead: index of its forms
};

// A whole cell of a number or date kind: written as a number cell (without "t", the value in
// "v", its style or another one with the value's format) when the value reads as a number and
// the styles can show it so, else as the text cell the template has, the value in its text.
struct CellForms {
    size_t pair = 0;
    PlaceholderKind kind;
    int style = 0; // the cell's style as read
    // The text cell: whole, or around the element that takes the value.
    std::string text, textClose;
    std::optional<Dynamic> inner;
    // The number cell with its own style: around the value; with another: around the style and
    // the value.
    std::string number, numberClose;
    std::string styled, styledMid, styledClose;
};

// What a record makes of a typed cell.
struct CellValue {
    bool number = false;
    int style = 0;
    std::string value;
};

// Parses the text of an element that received values.
bool parseSlots(std::string_view text, Dynamic& d, size_t pairs) {
    d.fixed.assign(1, std::string());
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, kSlotBeginU8.size(), kSlotBeginU8) != 0) {
            // Anything else of the reserved range would be a broken marker.
            if (text.compare(i, 2, "\xEF\xB7") == 0 && i + 2 < text.size()) {
                const unsigned char c = static_cast<unsigned char>(text[i + 2]);
                if ((c >= 0x90 && c <= 0x92) || (c >= 0xA0 && c <= 0xAF))
                    return false;
            }
            d.fixed.back() += text[i++];
            continue;
        }
        i += kSlotBeginU8.size();
        int index = 0;
        for (int digit = 0; digit < 4; ++digit) {
            if (i + 3 > text.size() || text.compare(i, 2, "\xEF\xB7") != 0)
                return false;
            const unsigned char c = static_cast<unsigned char>(text[i + 2]);
            if (c < 0xA0 || c > 0xAF)
                return false;
            index = index * 16 + (c - 0xA0);
            i += 3;
        }
        Slot slot;
        slot.index = index;
        if (text.compare(i, kApos.size(), kApos) == 0) {
            i += kApos.size();
        } else if (text.compare(i, kAposEscaped.size(), kAposEscaped) == 0) {
            slot.escaped = true;
            i += kAposEscaped.size();
        } else {
            return false;
        }
        if (text.compare(i, kSlotEndU8.size(), kSlotEndU8) != 0 || size_t(index) >= pairs)
            return false;
        i += kSlotEndU8.size();
        d.valueSlots.push_back(slot);
        d.fixed.emplace_back();
    }
    return !d.valueSlots.empty();
}

// The ways an element can be written: as it stands after compiling, with xml:space="preserve"
// added, and empty; for text in runs also the elements that line breaks and tabs bring.
bool describe(const pugi::xml_node& e, Dynamic& d) {
    pugi::xml_document scratch;
    pugi::xml_node c = scratch.append_copy(e);
    SetElementText(c, kMarkU8);
    if (!splitAtMark(printed(c), d.open, d.close))
        return false;
    SetPreserveSpace(c);
    if (!splitAtMark(printed(c), d.openPreserve, d.closePreserve))
        return false;
    SetElementText(c, "");
    d.emptyPreserve = printed(c);
    pugi::xml_node plainEmpty = scratch.append_copy(e);
    SetElementText(plainEmpty, "");
    d.empty = printed(plainEmpty);
    if (d.mode != Mode::DocxRun)
        return true;
    pugi::xml_node piece = scratch.append_child(e.name());
    SetPreserveSpace(piece);
    SetElementText(piece, kMarkU8);
    if (!splitAtMark(printed(piece), d.pieceOpen, d.pieceClose))
        return false;
    const std::string_view qname = e.name();
    const size_t colon = qname.find(':');
    const std::string prefix =
        colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon + 1));
    d.br = printed(scratch.append_child((prefix + "br").c_str()));
    d.tab = printed(scratch.append_child((prefix + "tab").c_str()));
    return true;
}

// The elements below root whose text holds a slot.
std::vector<pugi::xml_node> slotElements(const pugi::xml_node& root) {
    std::vector<pugi::xml_node> elements;
    WalkTree(root, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element)
            return false;
        const pugi::xml_node first = n.first_child();
        if (first.type() == pugi::node_pcdata && std::strstr(first.value(), kSlotBeginU8.c_str())) {
            elements.push_back(n);
            return false;
        }
        return true;
    });
    return elements;
}

bool parseElement(const pugi::xml_node& e, Dynamic& d, size_t pairs) {
    return e.first_child() == e.last_child() && parseSlots(e.first_child().value(), d, pairs) &&
           describe(e, d);
}

// The ways a typed cell can be written, taken from the serializer and from the processor's own
// functions that make it a number cell.
bool describeCell(const pugi::xml_node& c, CellForms& f, size_t pairs) {
    pugi::xml_document scratch;
    pugi::xml_node text = scratch.append_copy(c);
    const std::vector<pugi::xml_node> inner = slotElements(text);
    if (inner.size() > 1)
        return false;
    if (inner.empty()) {
        f.text = printed(text);
        if (f.text.find("\xEF\xB7") != std::string::npos)
            return false;
    } else {
        Dynamic d;
        d.mode = Mode::Xlsx;
        if (!parseElement(inner[0], d, pairs))
            return false;
        f.inner = std::move(d);
        inner[0].parent().insert_child_before(pugi::node_pcdata, inner[0]).set_value(kMarkU8.c_str());
        inner[0].parent().remove_child(inner[0]);
        if (!splitAtMark(printed(text), f.text, f.textClose))
            return false;
    }
    pugi::xml_node number = scratch.append_copy(c);
    xlsx::MakeNumberCell(number, kMarkU8);
    if (!splitAtMark(printed(number), f.number, f.numberClose))
        return false;
    xlsx::SetCellStyle(number, kStyleMarkU8.c_str());
    std::string rest;
    const std::string styled = printed(number);
    const size_t at = styled.find(kStyleMarkU8);
    if (at == std::string::npos || styled.find(kStyleMarkU8, at + 1) != std::string::npos)
        return false;
    f.styled = styled.substr(0, at);
    return splitAtMark(styled.substr(at + kStyleMarkU8.size()), f.styledMid, f.styledClose) &&
           f.styled.find(kMarkU8) == std::string::npos;
}

void appendElement(const Dynamic& d, bool preserve, std::string_view text, std::string& out) {
    if (text.empty()) {
        out += preserve ? d.emptyPreserve : d.empty;
        return;
    }
    out += preserve ? d.openPreserve : d.open;
    appendEscaped(out, text);
    out += preserve ? d.closePreserve : d.close;
}

// Writes one element with the record's values, as the fillers finish and serialize it.
void appendDynamic(const Dynamic& d, const std::vector<std::string>& plain,
                   const std::vector<std::string>& escaped, std::string& text,
                   std::vector<std::pair<size_t, size_t>>& values, std::string& out) {
    text.clear();
    values.clear();
    for (size_t k = 0; k < d.valueSlots.size(); ++k) {
        text += d.fixed[k];
        const Slot& s = d.valueSlots[k];
        const std::string& v = s.escaped ? escaped[size_t(s.index)] : plain[size_t(s.index)];
        values.emplace_back(text.size(), text.size() + v.size());
        text += v;
    }
    text += d.fixed.back();
    const bool edge = !text.empty() && (IsXmlSpace(text.front()) || IsXmlSpace(text.back()));
    if (d.mode == Mode::Xlsx) {
        appendElement(d, !text.empty() && (edge || text.find('\n') != std::string::npos), text, out);
        return;
    }
    bool split = false;
    if (d.mode == Mode::DocxRun) {
        for (const auto& [a, b] : values) {
            for (size_t i = a; i < b && !split; ++i)
                split = text[i] == '\n' || text[i] == '\r' || text[i] == '\t';
        }
    }
    if (!split) {
        appendElement(d, edge, text, out);
        return;
    }
    // Line breaks and tabs that values brought in become w:br and w:tab; the text after each
    // goes into a new text element of the same run.
    size_t v = 0;
    auto isValue = [&](size_t i) {
        while (v < values.size() && values[v].second <= i)
            ++v;
        return v < values.size() && values[v].first <= i;
    };
    std::string piece;
    const std::string* separator = nullptr;
    bool first = true;
    auto flush = [&] {
        if (first)
            appendElement(d, true, piece, out);
        else {
            out += *separator;
            if (!piece.empty()) {
                out += d.pieceOpen;
                appendEscaped(out, piece);
                out += d.pieceClose;
            }
        }
        first = false;
        piece.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '\n' || c == '\r' || c == '\t') && isValue(i)) {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            flush();
            separator = c == '\t' ? &d.tab : &d.br;
            continue;
        }
        piece += c;
    }
    flush();
}

// Writes a typed cell as the record makes it.
void appendCell(const CellForms& f, const CellValue& v, const std::vector<std::string>& plain,
                const std::vector<std::string>& escaped, std::string& text,
                std::vector<std::pair<size_t, size_t>>& values, std::string& out) {
    if (v.number) {
        if (v.style == f.style) {
            out += f.number;
        } else {
            out += f.styled;
            out += std::to_string(v.style);
            out += f.styledMid;
        }
        appendEscaped(out, v.value);
        out += v.style == f.style ? f.numberClose : f.styledClose;
        return;
    }
    out += f.text;
    if (f.inner) {
        appendDynamic(*f.inner, plain, escaped, text, values, out);
        out += f.textClose;
    }
}

// The styles a record's number cells ask for, in the order they first ask: (cell style, format).
using StyleRequests = std::vector<std::pair<int, std::string>>;

// The styles part after those requests, and the cell style each got.
struct StyleOutcome {
    std::vector<int> styles; // per request; -1: the cell stays text
    bool modified = false;   // else the part is written as stored
    std::string deflated;
    quint32 crc = 0;
    quint64 size = 0;
};

} // namespace

struct CompiledTemplate::Part {
    std::vector<std::string> pieces; // the bytes between the elements, one more than dynamics
    std::vector<Dynamic> dynamics;
    bool always = true; // false: rewritten only when one of its typed cells becomes a number
};

struct CompiledTemplate::Entry {
    const OoxmlPackage::Entry* source = nullptr;
    int part = -1;                    // index into m_parts, or -1 for a copy as stored
    bool styles = false;              // the styles part typed cells add to
    OoxmlPackage::StoredEntry stored; // also kept for a part or styles that a record may leave
    quint16 dosTime = 0, dosDate = 0;
    quint16 storedTime = 0, storedDate = 0;
};

// The typed cells and the styles part they add to. A record's number cells ask for styles in
// an order that few records differ in: the outcome of each order is kept.
struct CompiledTemplate::Cells {
    std::vector<CellForms> forms; // in the order the processor fills them
    pugi::xml_document styles;    // as read
    std::mutex mutex;
    std::map<StyleRequests, std::shared_ptr<const StyleOutcome>> outcomes;
    static constexpr size_t kMaxOutcomes = 256;

    std::shared_ptr<const StyleOutcome> outcome(const StyleRequests& requests);
};

std::shared_ptr<const StyleOutcome> CompiledTemplate::Cells::outcome(const StyleRequests& requests) {
    std::lock_guard lock(mutex);
    if (const auto it = outcomes.find(requests); it != outcomes.end())
        return it->second;
    // The processor's own steps on a copy of the styles as read.
    auto out = std::make_shared<StyleOutcome>();
    xlsx::StyleSheet sheet;
    sheet.doc.reset(styles);
    for (const auto& [style, code] : requests)
        out->styles.push_back(xlsx::StyleWithFormat(sheet, style, code));
    out->modified = sheet.modified;
    if (out->modified) {
        const QByteArray bytes = SaveXmlToBytes(sheet.doc);
        out->size = quint64(bytes.size());
        out->crc = libdeflate_crc32(0, bytes.constData(), size_t(bytes.size()));
        deflateInto(std::string_view(bytes.constData(), size_t(bytes.size())), out->deflated);
    }
    if (outcomes.size() < kMaxOutcomes)
        outcomes.emplace(requests, out);
    return out;
}

CompiledTemplate::~CompiledTemplate() = default;

std::shared_ptr<const CompiledTemplate> CompiledTemplate::Compile(std::shared_ptr<const OoxmlPackage> package,
                                                                  DocumentType type,
                                                                  const ReplacementList& pairs,
                                                                  const PlaceholderKinds& kinds) {
    if (!package || pairs.empty() || pairs.size() > 0xFFFF)
        return nullptr;
    // Search texts that are filled one after another can meet values; those stay with the
    // processor.
    if (pairs.size() > 1 && !TextMatcher::CanScanAsPlaceholders(pairs))
        return nullptr;
    for (const OoxmlPackage::Entry& entry : package->entries()) {
        if (holdsReservedCharacters(entry.data))
            return nullptr;
    }
    ReplacementList marked;
    marked.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        marked.emplace_back(pairs[i].first, slotText(int(i)));

    std::shared_ptr<CompiledTemplate> compiled(new CompiledTemplate());
    compiled->m_package = package;
    compiled->m_type = type;
    for (const auto& pair : pairs)
        compiled->m_searches.push_back(pair.first);
    DosDateTime(QDateTime::currentSecsSinceEpoch(), compiled->m_dosTime, compiled->m_dosDate);

    std::map<std::string, int> partOf;
    bool ok = true;
    // Whole cells of number and date kinds, by their element in the filled sheets.
    std::unordered_map<pugi::xml_node_struct*, int> typedAt;
    std::vector<bool> typedFound;
    const auto visitPart = [&](const std::string& name, pugi::xml_document& tree, bool always) {
        if (!ok)
            return;
        if (package->indexOf(name) < 0) {
            ok = false;
            return;
        }
        auto part = std::make_unique<Part>();
        part->always = always;
        std::vector<pugi::xml_node> elements;
        WalkTree(tree, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (!typedAt.empty() && typedAt.count(n.internal_object())) {
                elements.push_back(n);
                return false;
            }
            const pugi::xml_node first = n.first_child();
            if (first.type() == pugi::node_pcdata && std::strstr(first.value(), kSlotBeginU8.c_str())) {
                elements.push_back(n);
                return false;
            }
            return true;
        });
        for (const pugi::xml_node& e : elements) {
            Dynamic d;
            if (const auto it = typedAt.find(e.internal_object()); it != typedAt.end()) {
                CellForms& forms = compiled->m_cells->forms[size_t(it->second)];
                if (typedFound[size_t(it->second)] || !describeCell(e, forms, pairs.size())) {
                    ok = false;
                    return;
                }
                typedFound[size_t(it->second)] = true;
                d.cell = it->second;
                part->dynamics.push_back(std::move(d));
                continue;
            }
            if (!always) {
                ok = false; // a value in text the processor would not have rewritten
                return;
            }
            if (type == kDocTypeDocx)
                d.mode = LocalName(e.parent()) == "r" ? Mode::DocxRun : Mode::DocxOther;
            else
                d.mode = Mode::Xlsx;
            if (!parseElement(e, d, pairs.size())) {
                ok = false;
                return;
            }
            part->dynamics.push_back(std::move(d));
        }
        for (const pugi::xml_node& e : elements) {
            e.parent().insert_child_before(pugi::node_pcdata, e).set_value(kMarkU8.c_str());
            e.parent().remove_child(e);
        }
        const QByteArray bytes = SaveXmlToBytes(tree);
        const std::string_view all(bytes.constData(), size_t(bytes.size()));
        if (all.find(kSlotBeginU8) != std::string_view::npos ||
            all.find(kSlotEndU8) != std::string_view::npos) {
            ok = false;
            return;
        }
        size_t from = 0;
        while (true) {
            const size_t at = all.find(kMarkU8, from);
            part->pieces.emplace_back(all.substr(from, at == std::string_view::npos ? all.npos : at - from));
            if (at == std::string_view::npos)
                break;
            from = at + kMarkU8.size();
        }
        if (part->pieces.size() != part->dynamics.size() + 1) {
            ok = false;
            return;
        }
        partOf[name] = int(compiled->m_parts.size());
        compiled->m_parts.push_back(std::move(part));
    };
    const auto visit = [&](const std::string& name, pugi::xml_document& tree) {
        visitPart(name, tree, true);
    };

    try {
        if (type == kDocTypeDocx) {
            TDocXProcessor processor;
            if (!processor.OpenDocX(package, QString()))
                return nullptr;
            processor.ReplaceAll(marked, kinds);
            if (processor.TypedPlaceholders() > 0)
                return nullptr;
            processor.VisitChangedParts(visit);
        } else {
            if (!package->find("xl/workbook.xml"))
                return nullptr;
            TXLSXProcessor processor;
            processor.OpenXLSX(package, QString());
            processor.ReplaceAll(marked, kinds);
            // The markers are no numbers: every typed cell is filled as text, and kept as the
            // ways it can be written.
            const std::vector<TXLSXProcessor::TypedCell>& cells = processor.TypedCells();
            if (processor.TypedPlaceholders() != int(cells.size()))
                return nullptr; // pictures
            if (!cells.empty()) {
                compiled->m_cells = std::make_unique<Cells>();
                const pugi::xml_document* styles = nullptr;
                if (!processor.StylesAsRead(compiled->m_stylesEntry, styles))
                    return nullptr; // a number cell would add a styles part
                compiled->m_cells->styles.reset(*styles);
                compiled->m_cells->forms.resize(cells.size());
                typedFound.assign(cells.size(), false);
                for (size_t i = 0; i < cells.size(); ++i) {
                    CellForms& f = compiled->m_cells->forms[i];
                    f.pair = cells[i].pair;
                    f.kind = cells[i].kind;
                    f.style = cells[i].style;
                    typedAt.emplace(cells[i].cell, int(i));
                }
            }
            processor.VisitChangedParts(visit);
            processor.VisitUnchangedTypedSheets(
                [&](const std::string& name, pugi::xml_document& tree) { visitPart(name, tree, false); });
            if (std::find(typedFound.begin(), typedFound.end(), false) != typedFound.end() ||
                partOf.count(compiled->m_stylesEntry))
                return nullptr;
        }
    } catch (const DocumentError&) {
        return nullptr; // the processor reports it for each record
    }
    if (!ok)
        return nullptr;

    for (const OoxmlPackage::Entry& entry : package->entries()) {
        Entry out;
        out.source = &entry;
        const auto it = partOf.find(entry.name);
        const bool styles = compiled->m_cells && entry.name == compiled->m_stylesEntry;
        if (styles || (it != partOf.end() && !compiled->m_parts[size_t(it->second)]->always)) {
            // Written as stored by records that leave it.
            if (!package->ReadStored(entry, out.stored))
                return nullptr;
            DosDateTime(out.stored.mtime, out.storedTime, out.storedDate);
        }
        if (styles) {
            out.styles = true;
            out.dosTime = compiled->m_dosTime;
            out.dosDate = compiled->m_dosDate;
        } else if (it != partOf.end()) {
            out.dosTime = compiled->m_dosTime;
            out.dosDate = compiled->m_dosDate;
            const Part& part = *compiled->m_parts[size_t(it->second)];
            if (part.dynamics.empty()) {
                // Rewritten but the same for every record (a workbook marked for recalculation,
                // a sheet whose cached results were dropped): deflated once, here.
                std::string deflated;
                deflateInto(part.pieces.front(), deflated);
                out.stored.bytes = QByteArray(deflated.data(), qsizetype(deflated.size()));
                out.stored.method = 8;
                out.stored.crc = libdeflate_crc32(0, part.pieces.front().data(), part.pieces.front().size());
                out.stored.size = part.pieces.front().size();
            } else {
                out.part = it->second;
            }
        } else {
            if (!package->ReadStored(entry, out.stored))
                return nullptr;
            DosDateTime(out.stored.mtime, out.dosTime, out.dosDate);
        }
        compiled->m_entries.push_back(std::move(out));
    }
    compiled->m_uses.assign(pairs.size(), 0);
    const auto use = [&](const Dynamic& d) {
        for (const Slot& slot : d.valueSlots)
            compiled->m_uses[size_t(slot.index)] |= slot.escaped ? kUsesEscaped : kUsesPlain;
    };
    for (const auto& part : compiled->m_parts) {
        for (const Dynamic& d : part->dynamics)
            use(d);
    }
    if (compiled->m_cells) {
        for (const CellForms& f : compiled->m_cells->forms) {
            if (f.inner)
                use(*f.inner);
        }
    }
    static std::atomic<quint64> lastId{0};
    compiled->m_id = ++lastId;
    return compiled;
}

bool CompiledTemplate::SameSearches(const ReplacementList& pairs) const {
    if (pairs.size() != m_searches.size())
        return false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].first != m_searches[i])
            return false;
    }
    return true;
}

QByteArray CompiledTemplate::Fill(const ReplacementList& pairs) const {
    if (!SameSearches(pairs))
        throw DocumentError(QStringLiteral(u"填充内容与底版不符"));
    std::vector<QString> values;
    values.reserve(pairs.size());
    for (const auto& pair : pairs)
        values.push_back(pair.second);
    return FillInOrder(values);
}

namespace {

// What a number or date cell's value reads as. Records repeat many values (line numbers,
// quantities, prices), so each thread keeps what it read.
std::optional<CellNumber> cellNumber(const PlaceholderKind& kind, const QString& value) {
    struct Read {
        QHash<QString, std::optional<CellNumber>> numbers;
        QHash<std::pair<QString, QString>, std::optional<CellNumber>> dates;
    };
    thread_local Read read;
    constexpr qsizetype kMaxKept = 4096;
    if (kind.type == kTypeNumber) {
        if (const auto it = read.numbers.constFind(value); it != read.numbers.cend())
            return *it;
        if (read.numbers.size() >= kMaxKept)
            read.numbers.clear();
        return *read.numbers.insert(value, NumberCell(value));
    }
    const std::pair<QString, QString> key(kind.FormatStr, value);
    if (const auto it = read.dates.constFind(key); it != read.dates.cend())
        return *it;
    if (read.dates.size() >= kMaxKept)
        read.dates.clear();
    return *read.dates.insert(key, DateCell(value, kind.FormatStr));
}

} // namespace

QByteArray CompiledTemplate::FillInOrder(const std::vector<QString>& pairValues) const {
    if (pairValues.size() != m_searches.size())
        throw DocumentError(QStringLiteral(u"填充内容与底版不符"));
    // Values as the processor puts them into text: plain, and escaped for placeholders that
    // the document shows with escaped markers; each only where some text takes it.
    std::vector<std::string> plain(pairValues.size()), escaped(pairValues.size());
    for (size_t i = 0; i < pairValues.size(); ++i) {
        if (!m_uses[i])
            continue;
        const QString value = m_type == kDocTypeDocx ? pairValues[i] : cellText(pairValues[i]);
        if (m_uses[i] & kUsesPlain)
            plain[i] = XmlSafeText(value).toStdString();
        if (m_uses[i] & kUsesEscaped)
            escaped[i] = XmlSafeText(EscapeXml(value)).toStdString();
    }

    // Typed cells: which values are numbers, and the styles they need, asked for in the order
    // the processor asks.
    std::vector<CellValue> cells;
    std::shared_ptr<const StyleOutcome> styles;
    if (m_cells) {
        cells.resize(m_cells->forms.size());
        StyleRequests requests;
        std::vector<int> requestOf(cells.size(), -1);
        for (size_t i = 0; i < cells.size(); ++i) {
            const CellForms& f = m_cells->forms[i];
            const std::optional<CellNumber> number = cellNumber(f.kind, pairValues[f.pair]);
            if (!number)
                continue;
            std::pair<int, std::string> request(f.style, number->formatCode.toStdString());
            auto at = std::find(requests.begin(), requests.end(), request);
            if (at == requests.end())
                at = requests.insert(requests.end(), std::move(request));
            requestOf[i] = int(at - requests.begin());
            cells[i].value = number->value.toStdString();
        }
        if (!requests.empty())
            styles = m_cells->outcome(requests);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (requestOf[i] < 0)
                continue;
            cells[i].style = styles->styles[size_t(requestOf[i])];
            cells[i].number = cells[i].style >= 0;
        }
    }

    struct Written {
        bool kept = false; // written as stored
        std::string deflated;
        quint32 crc = 0;
        quint64 size = 0;
    };
    std::vector<Written> written(m_parts.size());
    std::string bytes, text;
    std::vector<std::pair<size_t, size_t>> values;
    for (size_t p = 0; p < m_parts.size(); ++p) {
        const Part& part = *m_parts[p];
        if (part.dynamics.empty())
            continue; // deflated when compiled
        if (!part.always) {
            written[p].kept = std::none_of(part.dynamics.begin(), part.dynamics.end(), [&](const Dynamic& d) {
                return d.cell >= 0 && cells[size_t(d.cell)].number;
            });
            if (written[p].kept)
                continue;
        }
        bytes.clear();
        for (size_t k = 0; k < part.pieces.size(); ++k) {
            bytes += part.pieces[k];
            if (k >= part.dynamics.size())
                continue;
            const Dynamic& d = part.dynamics[k];
            if (d.cell >= 0)
                appendCell(m_cells->forms[size_t(d.cell)], cells[size_t(d.cell)], plain, escaped, text,
                           values, bytes);
            else
                appendDynamic(d, plain, escaped, text, values, bytes);
        }
        Written& w = written[p];
        w.size = bytes.size();
        w.crc = libdeflate_crc32(0, bytes.data(), bytes.size());
        deflateInto(bytes, w.deflated);
    }

    std::vector<ZipOutEntry> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries) {
        ZipOutEntry z;
        z.name = &e.source->name;
        z.dosTime = e.dosTime;
        z.dosDate = e.dosDate;
        const bool kept =
            e.part >= 0 ? written[size_t(e.part)].kept : e.styles && !(styles && styles->modified);
        if (kept) {
            z.dosTime = e.storedTime;
            z.dosDate = e.storedDate;
            z.method = e.stored.method;
            z.crc = e.stored.crc;
            z.size = e.stored.size;
            z.data = e.stored.bytes.constData();
            z.storedSize = quint64(e.stored.bytes.size());
        } else if (e.styles) {
            z.method = 8;
            z.crc = styles->crc;
            z.size = styles->size;
            z.data = styles->deflated.data();
            z.storedSize = styles->deflated.size();
        } else if (e.part >= 0) {
            const Written& w = written[size_t(e.part)];
            z.method = 8;
            z.crc = w.crc;
            z.size = w.size;
            z.data = w.deflated.data();
            z.storedSize = w.deflated.size();
        } else {
            z.method = e.stored.method;
            z.crc = e.stored.crc;
            z.size = e.stored.size;
            z.data = e.stored.bytes.constData();
            z.storedSize = quint64(e.stored.bytes.size());
        }
        out.push_back(z);
    }
    return WriteZipArchive(out);
}

} // namespace tess::produce
