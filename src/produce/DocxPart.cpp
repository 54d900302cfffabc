/*
 * Holds one WordprocessingML part as a pugixml tree and replaces placeholder text in it, recording
 * for each touched text element the byte ranges a replacement put in so that later matching and
 * run merging skip them. The constructor finds the prefixes bound to the main namespace, and
 * ensureIndex caches the paragraphs and their text elements, which MergePlaceholderRuns and
 * Replace share. MergePlaceholderRuns joins a placeholder split across sibling runs; Replace first
 * matches inside single elements, then across a paragraph's elements. Finish, and through it
 * Serialize, splits replaced text at protected breaks, tabs and picture markers.
 */
#include "produce/DocxPart.h"

#include "common/Namespaces.h"
#include "ooxml/OoxmlXml.h"

#include <algorithm>
#include <cstring>

namespace tess::produce {

namespace {

// A namespace declaration whose value equals either URI counts as main; the constructor records t
// and p names for each such prefix.
const char* const kMainNamespaces[] = {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                                       "http://purl.oclc.org/ooxml/wordprocessingml/main"};

// Shared empty result of rangesOf, so an untouched element gets a reference without anything being
// allocated.
const ProtectedRanges kNoRanges;

// Exact byte comparison: a URI that differs in case or by a trailing slash is not main.
bool isMainNamespace(const char* uri) {
    for (const char* ns : kMainNamespaces) {
        if (std::strcmp(uri, ns) == 0)
            return true;
    }
    return false;
}

// The size check comes first, so compare never reads past the end; a pos beyond the end returns
// false.
bool startsWith(std::string_view s, size_t pos, std::string_view what) {
    return s.size() >= pos + what.size() && s.compare(pos, what.size(), what) == 0;
}

// Opening or closing marker (plain or escaped) at pos: its length, else 0.
size_t openerAt(std::string_view s, size_t pos) {
    // The plain form is 2 bytes and the escaped form 5; unclosedOpener only tests whether the
    // result is nonzero.
    if (startsWith(s, pos, "[<"))
        return 2;
    if (startsWith(s, pos, "[&lt;"))
        return 5;
    return 0;
}
// closerEnd adds this length to land just past the marker: ">]" gives 2, "&gt;]" gives 5.
size_t closerAt(std::string_view s, size_t pos) {
    if (startsWith(s, pos, ">]"))
        return 2;
    if (startsWith(s, pos, "&gt;]"))
        return 5;
    return 0;
}

// Where the text ends inside a placeholder: the position of its last opening marker when no
// closing marker follows it, else npos. Markers inside replaced text do not count.
size_t unclosedOpener(std::string_view s, const ProtectedRanges& r) {
    // Left to right, so the last unmatched opener wins: in "[<a>] [<b" the opener at 0 is cleared
    // by ">]" at 3, and 6 is returned.
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        // Cheap filter: every marker form starts with '[', '>' or '&'.
        if (s[i] != '[' && s[i] != '>' && s[i] != '&')
            continue;
        // Bytes inside protected ranges are skipped, so replaced text can neither open nor close a
        // placeholder.
        if (!r.empty() && IsProtected(r, i))
            continue;
        if (openerAt(s, i))
            open = i;
        else if (closerAt(s, i))
            open = std::string_view::npos;
    }
    return open;
}

// Position just after the first closing marker, or npos.
size_t closerEnd(std::string_view s, const ProtectedRanges& r) {
    // The first unprotected closer wins; a protected one is passed over and the scan goes on.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '>' && s[i] != '&')
            continue;
        const size_t n = closerAt(s, i);
        if (n && (r.empty() || !IsProtected(r, i)))
            return i + n;
    }
    return std::string_view::npos;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); a three-byte character
// counts once, so the span limit is in characters.
size_t codePoints(std::string_view s) {
    size_t n = 0;
    for (const char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

// Field names have at most 100 characters; a longer stretch between markers is no placeholder,
// and joining its runs would only lose their formatting. Escaped markers and names take room.
constexpr size_t kMaxPlaceholderSpan = 160;

// Only the exact value "preserve" counts, looked up by the qualified name xml:space.
bool hasPreserve(const pugi::xml_node& n) {
    return std::strcmp(n.attribute("xml:space").value(), "preserve") == 0;
}

// A picture's place in replaced text: U+FDD5, the index as four U+FDE0+n digits, U+FDD6.
const std::string kPictureBeginU8 = "\xEF\xB7\x95", kPictureEndU8 = "\xEF\xB7\x96";
// 3 begin bytes, then four digits of 3 bytes each, then 3 end bytes: 3 + 12 + 3 = 18.
constexpr size_t kPictureMarkerSize = 18;

// The picture index of a marker at pos, or -1.
int pictureMarkerAt(std::string_view s, size_t pos) {
    // All 18 bytes must be present and both framing sequences must match before any digit is read.
    if (s.size() < pos + kPictureMarkerSize || s.compare(pos, 3, kPictureBeginU8) != 0 ||
        s.compare(pos + 15, 3, kPictureEndU8) != 0)
        return -1;
    int index = 0;
    for (size_t d = 0; d < 4; ++d) {
        // Digit d takes bytes pos+3+3d to pos+5+3d; its last byte, 0xA0 to 0xAF, carries the hex
        // value.
        const size_t at = pos + 3 + 3 * d;
        const unsigned char c = static_cast<unsigned char>(s[at + 2]);
        if (s.compare(at, 2, "\xEF\xB7") != 0 || c < 0xA0 || c > 0xAF)
            return -1;
        // High digit first: digits 0,0,1,2 give 1*16 + 2 = 18, so indices run from 0 to 65535.
        index = index * 16 + (c - 0xA0);
    }
    return index;
}

} // namespace

// Inverse of pictureMarkerAt, writing nibbles from the high one down; index 18 gives last bytes
// 0xA0, 0xA0, 0xA1, 0xA2. Only the low 16 bits of index are encoded.
std::string DocxPart::PictureMarker(int index) {
    std::string s = kPictureBeginU8;
    for (int shift = 12; shift >= 0; shift -= 4) {
        s += "\xEF\xB7";
        s += char(0xA0 + ((index >> shift) & 0xF));
    }
    return s + kPictureEndU8;
}

// Counts only markers that lie in protected ranges, that is, ones a replacement put in. Each
// search restarts at at+1, so a candidate that fails to parse does not hide the next one.
int DocxPart::PictureMarkers() const {
    int n = 0;
    for (const auto& [node, ranges] : m_touched) {
        const std::string_view text = ElementText(pugi::xml_node(node));
        for (size_t at = text.find(kPictureBeginU8); at != std::string_view::npos;
             at = text.find(kPictureBeginU8, at + 1)) {
            if (IsProtected(ranges, at) && pictureMarkerAt(text, at) >= 0)
                ++n;
        }
    }
    return n;
}

DocxPart::DocxPart(std::string entry, const QByteArray& bytes) : m_entry(std::move(entry)) {
    LoadXmlFromBytes(m_doc, bytes, m_entry.c_str());
    // Elements are matched by namespace: find the prefixes bound to the main namespace.
    auto scan = [this](const pugi::xml_node& n) {
        for (const pugi::xml_attribute& a : n.attributes()) {
            const std::string_view name = a.name();
            if (!isMainNamespace(a.value()))
                continue;
            std::string prefix;
            if (name == "xmlns")
                prefix.clear();
            else if (name.substr(0, 6) == "xmlns:")
                prefix = std::string(name.substr(6)) + ":";
            else
                continue;
            // A prefix declared on several elements is recorded once; m_textNames and
            // m_paragraphNames grow together, index by index.
            if (std::find(m_textNames.begin(), m_textNames.end(), prefix + "t") == m_textNames.end()) {
                m_textNames.push_back(prefix + "t");
                m_paragraphNames.push_back(prefix + "p");
            }
        }
    };
    // The root's declarations are tried first; only when none binds the main namespace is every
    // element scanned.
    scan(root());
    if (m_textNames.empty()) {
        WalkTree(m_doc, [&](const pugi::xml_node& n) {
            if (n.type() == pugi::node_element)
                scan(n);
            return true;
        });
    }
}

// Compares whole qualified names, so an element whose prefix was not found bound to the main
// namespace is never text.
bool DocxPart::isText(const pugi::xml_node& n) const {
    const char* name = n.name();
    for (const std::string& t : m_textNames) {
        if (std::strcmp(t.c_str(), name) == 0)
            return true;
    }
    return false;
}

// Each prefix is a recorded text name without its final "t"; then the name must be exactly prefix
// + local. With "w:t" recorded, "w:tr" matches local "tr" but not "t".
bool DocxPart::IsWordElement(const pugi::xml_node& n, std::string_view local) const {
    const std::string_view name = n.name();
    for (const std::string& t : m_textNames) {
        const std::string_view prefix = std::string_view(t).substr(0, t.size() - 1); // "w:t" -> "w:"
        if (name.size() == prefix.size() + local.size() && name.substr(0, prefix.size()) == prefix &&
            name.substr(prefix.size()) == local)
            return true;
    }
    return false;
}

// The same exact qualified-name test as isText, against the paragraph names.
bool DocxPart::isParagraph(const pugi::xml_node& n) const {
    const char* name = n.name();
    for (const std::string& p : m_paragraphNames) {
        if (std::strcmp(p.c_str(), name) == 0)
            return true;
    }
    return false;
}

// When nothing has been replaced yet, returns at once without hashing.
const ProtectedRanges& DocxPart::rangesOf(const pugi::xml_node& n) const {
    if (m_touched.empty())
        return kNoRanges;
    const auto it = m_touched.find(n.internal_object());
    return it == m_touched.end() ? kNoRanges : it->second;
}

void DocxPart::collect(std::vector<ParagraphTexts>& paragraphs, std::vector<pugi::xml_node>* all) const {
    // One walk in document order, keeping the paragraphs on the current path so that each
    // text element goes to its nearest enclosing paragraph.
    std::vector<std::pair<pugi::xml_node, size_t>> open;
    const pugi::xml_node top = m_doc;
    // Only paragraphs are pushed, so leaving any other node leaves the path as it is.
    auto leave = [&](const pugi::xml_node& n) {
        if (!open.empty() && open.back().first == n)
            open.pop_back();
    };
    // Iterative pre-order walk: go to the first child when descent is allowed, else to the next
    // sibling, climbing through parents as needed.
    pugi::xml_node node = top.first_child();
    while (node) {
        bool descend = false;
        if (node.type() == pugi::node_element) {
            if (isParagraph(node)) {
                open.emplace_back(node, paragraphs.size());
                paragraphs.push_back(ParagraphTexts{node, {}, {}});
                descend = true;
            } else if (isText(node)) {
                if (all)
                    all->push_back(node);
                // Text outside every paragraph goes only into all.
                if (!open.empty()) {
                    ParagraphTexts& texts = paragraphs[open.back().second];
                    const pugi::xml_node run = node.parent();
                    texts.elements.push_back(node);
                    // Whether the element's run is a child of this very paragraph, not inside a
                    // hyperlink or other wrapper; only such elements are merged.
                    texts.direct.push_back(run.parent() == texts.paragraph && LocalName(run) == "r");
                }
            } else {
                descend = true;
            }
        }
        if (descend) {
            const pugi::xml_node child = node.first_child();
            if (child) {
                node = child;
                continue;
            }
        }
        // Each node being left is popped before climbing, so a paragraph leaves the path exactly
        // when its subtree is done; reaching the document node ends the walk.
        leave(node);
        while (!node.next_sibling()) {
            node = node.parent();
            if (!node || node == top)
                return;
            leave(node);
        }
        node = node.next_sibling();
    }
}

// The cache holds until Finish clears m_indexed; both outputs are emptied before collecting again.
void DocxPart::ensureIndex() {
    if (m_indexed)
        return;
    m_paragraphs.clear();
    m_allTexts.clear();
    collect(m_paragraphs, &m_allTexts);
    m_indexed = true;
}

void DocxPart::MergePlaceholderRuns() {
    // m_merged makes repeated calls free until Replace changes some text.
    if (!root() || m_merged)
        return;
    ensureIndex();
    std::vector<pugi::xml_node_struct*> removed;
    for (ParagraphTexts& p : m_paragraphs) {
        auto& list = p.elements;
        // Marks elements merged away, so later passes over the same paragraph skip them; the lists
        // are compacted after each paragraph.
        std::vector<char> alive(list.size(), 1);
        for (size_t j = 0; j < list.size(); ++j) {
            // Only an element in a run of the paragraph itself can take in the runs after it.
            if (!p.direct[j])
                continue;
            // Merge on as long as the element ends inside a placeholder ("[<a>] [<" waits for
            // the "b" and ">]" of the next runs).
            while (true) {
                // Read again on each pass: after a merge the joined text may end inside yet
                // another placeholder.
                std::string_view text = ElementText(list[j]);
                const ProtectedRanges& ranges = rangesOf(list[j]);
                const size_t opener = unclosedOpener(text, ranges);
                if (opener == std::string_view::npos)
                    break;
                size_t k = 0;
                // span counts characters from the opener onward; if 120 characters lie before the
                // opener and the closer, the span passes 160 and nothing is merged.
                size_t span = codePoints(text.substr(opener));
                // k stays 0 when the list ends, the limit is passed, or a wrapped element comes
                // between.
                for (size_t m = j + 1; m < list.size() && span <= kMaxPlaceholderSpan; ++m) {
                    if (!alive[m])
                        continue;
                    if (!p.direct[m])
                        break; // text inside a wrapper lies between: leave the order alone
                    const std::string_view t = ElementText(list[m]);
                    const size_t end = closerEnd(t, rangesOf(list[m]));
                    if (end != std::string_view::npos) {
                        span += codePoints(t.substr(0, end));
                        if (span <= kMaxPlaceholderSpan)
                            k = m;
                        break;
                    }
                    span += codePoints(t);
                }
                if (k == 0)
                    break;
                std::string merged(text);
                // Taken by value because the entry of list[j] in m_touched is replaced below.
                ProtectedRanges mergedRanges = ranges;
                bool preserve = hasPreserve(list[j]);
                for (size_t m = j + 1; m <= k; ++m) {
                    if (!alive[m])
                        continue;
                    // Ranges of an appended element shift by where it starts: (0,3) appended at
                    // offset 10 becomes (10,13).
                    const size_t offset = merged.size();
                    merged += ElementText(list[m]);
                    for (const auto& [a, b] : rangesOf(list[m]))
                        mergedRanges.emplace_back(a + offset, b + offset);
                    preserve = preserve || hasPreserve(list[m]);
                    // The element's protection now lives in mergedRanges, so its own entry goes
                    // before the node is freed, and no stale key is left.
                    m_touched.erase(list[m].internal_object());
                    removed.push_back(list[m].internal_object());
                    list[m].parent().remove_child(list[m]); // the run stays, with its properties
                    alive[m] = 0;
                }
                SetElementText(list[j], merged);
                if (preserve)
                    SetPreserveSpace(list[j]);
                if (!mergedRanges.empty())
                    m_touched[list[j].internal_object()] = std::move(mergedRanges);
            }
        }
        // Drop the removed elements from the index.
        size_t kept = 0;
        // Compacts elements and direct together so that they stay parallel.
        for (size_t m = 0; m < list.size(); ++m) {
            if (alive[m]) {
                list[kept] = list[m];
                p.direct[kept] = p.direct[m];
                ++kept;
            }
        }
        list.resize(kept);
        p.direct.resize(kept);
    }
    if (!removed.empty()) {
        // Sorted pointers let each entry of m_allTexts be checked by binary search.
        std::sort(removed.begin(), removed.end());
        std::erase_if(m_allTexts, [&](const pugi::xml_node& n) {
            return std::binary_search(removed.begin(), removed.end(), n.internal_object());
        });
    }
    m_merged = true;
}

int DocxPart::replaceInElement(pugi::xml_node n, const TextMatcher& matcher) {
    bool has = false;
    const std::string_view text = ElementText(n, &has);
    // An element without text or with empty text is skipped before the matcher runs.
    if (!has || text.empty())
        return 0;
    std::string out;
    ProtectedRanges ranges;
    // ReplaceMatches gets the element's existing protected ranges and writes the new text to out
    // and the inserted ranges to ranges; a count of 0 leaves both the element and m_touched as
    // they were.
    const int steps = ReplaceMatches(text, matcher, rangesOf(n), out, ranges);
    if (steps == 0)
        return 0;
    SetElementText(n, out);
    // out was built from the whole element, so its ranges replace the old entry.
    m_touched[n.internal_object()] = std::move(ranges);
    return steps;
}

int DocxPart::replaceAcross(ParagraphTexts& p, const TextMatcher& matcher, bool firstOnly) {
    // Most paragraphs hold nothing that could start a match: skip them without copying.
    int withText = 0;
    // Pre-check: at least two non-empty elements, and at least one where the matcher says a match
    // may begin.
    bool candidate = false;
    for (const pugi::xml_node& e : p.elements) {
        const char* t = ElementText(e);
        if (*t) {
            ++withText;
            candidate = candidate || matcher.mayBeginIn(t);
        }
    }
    if (withText < 2 || !candidate)
        return 0;
    // Concatenate the paragraph's texts, remembering where each element starts.
    std::vector<pugi::xml_node> elems;
    std::vector<size_t> starts;
    std::string full;
    ProtectedRanges ranges;
    for (const pugi::xml_node& e : p.elements) {
        // An element with no parent is out of the tree and adds nothing.
        if (!e.parent())
            continue;
        bool has = false;
        const std::string_view t = ElementText(e, &has);
        if (!has || t.empty())
            continue;
        elems.push_back(e);
        // starts[i] is element i's offset in full; its ranges shift by the same amount, so
        // matching over the joined text keeps each element's protection.
        starts.push_back(full.size());
        for (const auto& [a, b] : rangesOf(e))
            ranges.emplace_back(a + full.size(), b + full.size());
        full += t;
    }
    if (elems.size() < 2)
        return 0;
    auto owner = [&](size_t pos) {
        // The index of the last start not above pos: with starts {0,5,9}, pos 6 finds 9 at index
        // 2, minus 1 gives element 1.
        return size_t(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin() - 1);
    };

    struct Cross {
        size_t pos, len, first, last;
        const std::string* replacement;
    };
    std::vector<Cross> found;
    TextMatch m;
    size_t from = 0, guard = 0;
    while (matcher.next(full, from, ranges, m)) {
        if (++guard > full.size() + 1)
            ReplaceLoopGuard();
        const size_t a = owner(m.pos), b = owner(m.pos + m.len - 1);
        // Only matches that span elements are kept here; those inside one element were done by
        // replaceInElement, and from moves past every match either way.
        if (a != b) {
            found.push_back(Cross{m.pos, m.len, a, b, m.replacement});
            if (firstOnly)
                break;
        }
        from = m.pos + m.len;
    }
    // Apply from the right so that the offsets of earlier matches stay valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        // The first element keeps the text before the match plus the replacement, the last loses
        // the head of the match, and the ones between are emptied.
        for (size_t i = it->first; i <= it->last; ++i) {
            pugi::xml_node e = elems[i];
            std::string text = ElementText(e);
            ProtectedRanges own = rangesOf(e);
            ProtectedRanges kept;
            const size_t start = starts[i];
            if (i == it->first) {
                // Text before the match, then the replacement.
                const size_t cut = it->pos - start;
                for (const auto& r : own) {
                    // A range that reaches past the cut goes with the removed bytes.
                    if (r.second <= cut)
                        kept.push_back(r);
                }
                text.resize(cut);
                // The replacement becomes a new protected range after the kept text.
                kept.emplace_back(text.size(), text.size() + it->replacement->size());
                text += *it->replacement;
            } else if (i == it->last) {
                // The rest of the match is removed from the start of the last element.
                const size_t cut = it->pos + it->len - start;
                // Only ranges wholly after the cut stay, shifted left: (10,12) with cut 4 becomes
                // (6,8).
                for (const auto& [a, b] : own) {
                    if (a >= cut)
                        kept.emplace_back(a - cut, b - cut);
                }
                text.erase(0, cut);
            } else {
                text.clear();
            }
            SetElementText(e, text);
            // Every element the match touched gets an entry, even an emptied one, so that
            // materialize visits it.
            m_touched[e.internal_object()] = std::move(kept);
        }
    }
    return int(found.size());
}

int DocxPart::Replace(const TextMatcher& matcher, bool firstOnly) {
    if (!root() || matcher.isEmpty())
        return 0;
    ensureIndex();
    int steps = 0;
    // Single-element matches come first; with firstOnly, one change here skips the paragraph pass.
    for (const pugi::xml_node& n : m_allTexts) {
        steps += replaceInElement(n, matcher);
        if (firstOnly && steps > 0)
            break;
    }
    if (!(firstOnly && steps > 0)) {
        for (ParagraphTexts& p : m_paragraphs) {
            // A paragraph with fewer than two text elements cannot hold a match across elements.
            if (p.elements.size() < 2)
                continue;
            steps += replaceAcross(p, matcher, firstOnly);
            if (firstOnly && steps > 0)
                break;
        }
    }
    if (steps > 0)
        m_merged = false; // replaced text may join with what follows; check again next time
    return steps;
}

void DocxPart::materialize(pugi::xml_node n) {
    const auto it = m_touched.find(n.internal_object());
    if (it == m_touched.end())
        return;
    const std::string text = ElementText(n);
    const ProtectedRanges ranges = it->second;
    // Spaces are preserved on the whole text before any splitting.
    if (!text.empty() && (IsXmlSpace(text.front()) || IsXmlSpace(text.back())))
        SetPreserveSpace(n);

    pugi::xml_node run = n.parent();
    // Only a text element in a run can be split into siblings; elsewhere picture markers are
    // removed, and breaks and tabs stay as characters.
    const bool inRun = LocalName(run) == "r";
    // Split at line breaks and tabs that a replacement brought in, and at pictures.
    struct Piece {
        std::string text;
        ProtectedRanges ranges;
        const char* separator; // element before this piece, nullptr for the first
        int picture = -1;      // or the picture before this piece
    };
    // One empty first piece with no separator; each protected break, tab or picture marker begins
    // a new piece.
    std::vector<Piece> pieces(1, Piece{{}, {}, nullptr});
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // 0xEF is the first byte of every marker sequence; an unprotected marker stays as text.
        if (c == '\xEF' && IsProtected(ranges, i)) {
            if (const int picture = pictureMarkerAt(text, i); picture >= 0) {
                // Skips the rest of the 18 bytes; the loop's ++i takes the last.
                i += kPictureMarkerSize - 1;
                // A picture needs a run to stand in; elsewhere its place is only removed.
                if (inRun)
                    pieces.push_back(Piece{{}, {}, nullptr, picture});
                continue;
            }
        }
        if (inRun && (c == '\n' || c == '\r' || c == '\t') && IsProtected(ranges, i)) {
            // CR followed by LF makes one break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            pieces.push_back(Piece{{}, {}, c == '\t' ? "tab" : "br"});
            continue;
        }
        Piece& piece = pieces.back();
        const bool prot = IsProtected(ranges, i);
        // Ranges are rebuilt relative to the piece: consecutive protected bytes widen the last
        // range, and a gap starts a new one.
        if (prot) {
            if (!piece.ranges.empty() && piece.ranges.back().second == piece.text.size())
                piece.ranges.back().second++;
            else
                piece.ranges.emplace_back(piece.text.size(), piece.text.size() + 1);
        }
        piece.text += c;
    }
    if (!inRun) {
        // The element is rewritten only when a picture marker was dropped; its ranges become the
        // piece's own.
        if (pieces[0].text.size() != text.size()) {
            SetElementText(n, pieces[0].text);
            it->second = pieces[0].ranges;
            const std::string& kept = pieces[0].text;
            if (!kept.empty() && (IsXmlSpace(kept.front()) || IsXmlSpace(kept.back())))
                SetPreserveSpace(n);
        }
        return;
    }
    if (pieces.size() == 1)
        return;

    // New break, tab and text elements reuse this element's prefix.
    const std::string_view qname = n.name();
    const size_t colon = qname.find(':');
    const std::string prefix =
        colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon + 1));
    SetElementText(n, pieces[0].text);
    it->second = pieces[0].ranges;
    SetPreserveSpace(n);
    pugi::xml_node after = n;
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].picture >= 0)
            after = m_pictures ? m_pictures(m_entry, run, after, pieces[i].picture) : after;
        else
            after = run.insert_child_after((prefix + pieces[i].separator).c_str(), after);
        // A piece may be empty, for example after a trailing break; no empty text element is made
        // for it.
        if (pieces[i].text.empty())
            continue;
        pugi::xml_node t = run.insert_child_after(n.name(), after);
        SetPreserveSpace(t);
        SetElementText(t, pieces[i].text);
        // New elements take their piece's ranges; Finish iterates a snapshot, so they are not
        // visited again.
        m_touched[t.internal_object()] = pieces[i].ranges;
        after = t;
    }
}

pugi::xml_document& DocxPart::Finish() {
    std::vector<pugi::xml_node_struct*> touched;
    touched.reserve(m_touched.size());
    // With an inserter, touched elements are gathered in document order so pictures get their
    // numbers in reading order; otherwise the map's own order is used.
    if (m_pictures && !m_touched.empty()) {
        // In document order, so that pictures are numbered as they appear.
        WalkTree(m_doc, [&](const pugi::xml_node& n) {
            if (m_touched.count(n.internal_object()))
                touched.push_back(n.internal_object());
            return n.type() == pugi::node_element;
        });
    } else {
        for (const auto& entry : m_touched)
            touched.push_back(entry.first);
    }
    // Iterates the snapshot because materialize adds entries to m_touched.
    for (pugi::xml_node_struct* n : touched)
        materialize(pugi::xml_node(n));
    m_indexed = false; // splitting added elements
    return m_doc;
}

QByteArray DocxPart::Serialize() {
    return SaveXmlToBytes(Finish());
}

QString DocxPart::NodeText(pugi::xml_node node) const {
    std::string out;
    // Character data outside text elements is copied as it is; a text element is unescaped only
    // when it holds '&'.
    WalkTree(node, [&](const pugi::xml_node& n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            out += n.value();
            return false;
        }
        if (isText(n)) {
            const char* t = ElementText(n);
            if (std::strchr(t, '&'))
                out += UnescapeXml(QString::fromUtf8(t)).toStdString();
            else
                out += t;
            return false;
        }
        return true;
    });
    return QString::fromStdString(out);
}

std::vector<pugi::xml_node> DocxPart::Paragraphs() const {
    std::vector<pugi::xml_node> list;
    WalkTree(m_doc, [&](const pugi::xml_node& n) {
        if (isParagraph(n))
            list.push_back(n);
        return n.type() == pugi::node_element;
    });
    return list;
}

// A separate collect with local outputs, so this const call leaves the cached index alone.
QStringList DocxPart::PlaceholderNames() const {
    std::vector<ParagraphTexts> paragraphs;
    std::vector<pugi::xml_node> all;
    collect(paragraphs, &all);
    QString text;
    // Each paragraph's elements are joined into one line, so a placeholder split over runs reads
    // whole.
    for (const ParagraphTexts& p : paragraphs) {
        for (const pugi::xml_node& e : p.elements)
            text += QString::fromUtf8(ElementText(e));
        text += QLatin1Char('\n');
    }
    // Text elements outside any paragraph.
    for (const pugi::xml_node& e : all) {
        pugi::xml_node p = e.parent();
        while (p && !isParagraph(p))
            p = p.parent();
        if (!p)
            text += QString::fromUtf8(ElementText(e)) + QLatin1Char('\n');
    }
    // Unescaped once over the whole text, so escaped markers read like plain ones.
    return PlaceholderNamesIn(UnescapeXml(text));
}

// Removes each attribute whose name ends in ":paraId" or ":textId", whatever its prefix, from node
// itself and from every element below it.
void DropWordUniqueIds(pugi::xml_node node) {
    const auto drop = [](pugi::xml_node n) {
        // next is read before removal, because removing a ends it as an attribute of n.
        for (pugi::xml_attribute a = n.first_attribute(); a;) {
            const pugi::xml_attribute next = a.next_attribute();
            const std::string_view name = a.name();
            if (name.ends_with(":paraId") || name.ends_with(":textId"))
                n.remove_attribute(a);
            a = next;
        }
    };
    drop(node);
    WalkTree(node, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element)
            return false;
        drop(n);
        return true;
    });
}

qint64 NodeCount(const pugi::xml_node& node) {
    // Starts at 1 for node itself; the walk adds one for each node visited below.
    qint64 n = 1;
    WalkTree(node, [&](const pugi::xml_node&) {
        ++n;
        return true;
    });
    return n;
}

bool IsHeaderOrFooterPart(const std::string& entry) {
    // rfind(prefix, 0) == 0 is a prefix test: "word/header1.xml" passes, while
    // "word/_rels/header1.xml.rels" fails on both the prefix and the suffix.
    return (entry.rfind("word/header", 0) == 0 || entry.rfind("word/footer", 0) == 0) && entry.size() > 4 &&
           entry.compare(entry.size() - 4, 4, ".xml") == 0;
}

} // namespace tess::produce
