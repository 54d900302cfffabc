/*
 * Text helpers for searching and replacing in document XML. They escape and unescape the five XML
 * entities, apply looser normalisations for matching (whitespace, case, invisible characters) and
 * strip characters XML cannot hold. TextMatcher finds either one search text, in its plain and
 * escaped forms, or any of a list of bracketed placeholders, by looking up each [<…>] or
 * [&lt;…&gt;] span in hash tables. ReplaceMatches builds the output in one pass and skips matches
 * that overlap ranges protected by earlier passes. It returns the new protected ranges together
 * with the shifted old ones, so later passes never rewrite text already written.
 */
#include "produce/OoxmlText.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"

#include <QRegularExpression>
#include <algorithm>
#include <iterator>

namespace tess::produce {

namespace {
// The characters XML escapes, '&' first: escaping in this order never touches an entity it put
// in, and unescaping in the reverse order turns "&amp;lt;" back into "&lt;", not "<".
struct Entity {
    // Must be exactly one character, because EscapeXml passes only front() to replace.
    QString plain; // one character
    QString escaped;
};
const Entity kEntities[] = {
    {QStringLiteral("&"), QStringLiteral("&amp;")},  {QStringLiteral("<"), QStringLiteral("&lt;")},
    {QStringLiteral(">"), QStringLiteral("&gt;")},   {QStringLiteral("\""), QStringLiteral("&quot;")},
    {QStringLiteral("'"), QStringLiteral("&apos;")},
};
} // namespace

QString EscapeXml(const QString& s) {
    QString r = s;
    for (const Entity& e : kEntities)
        r.replace(e.plain.front(), e.escaped); // the one-character form is the fast one
    return r;
}

QString UnescapeXml(const QString& s) {
    // Text without '&' holds no entity, so it is returned as it is.
    if (!s.contains(QLatin1Char('&')))
        return s;
    QString r = s;
    for (auto it = std::rbegin(kEntities); it != std::rend(kEntities); ++it)
        r.replace(it->escaped, it->plain);
    return r;
}

// Drops zero-width space, BOM and the line and paragraph separators; turns no-break spaces and
// line breaks into spaces, with "\r\n" as one space.
QString CleanText(const QString& s) {
    QString r = s;
    r.remove(QChar(0x200B));
    r.remove(QChar(0xFEFF));
    r.replace(QChar(0x00A0), QLatin1Char(' '));
    r.remove(QChar(0x2028));
    r.remove(QChar(0x2029));
    r.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // One replace pass only halves a run ("    " becomes "  "), so it repeats until no double
    // space is left.
    while (r.contains(QStringLiteral("  ")))
        r.replace(QStringLiteral("  "), QStringLiteral(" "));
    return r;
}

bool TextContains(const QString& text, const QString& search) {
    // Either side empty gives false, although an empty search would otherwise match anything.
    if (text.isEmpty() || search.isEmpty())
        return false;
    // Tries progressively looser comparisons: raw text, then unescaped text, then the escaped
    // search, then both sides cleaned, all case-insensitive.
    const QString lowerText = text.toLower();
    const QString lowerSearch = search.toLower();
    if (lowerText.contains(lowerSearch))
        return true;
    const QString unescaped = UnescapeXml(text);
    if (unescaped.toLower().contains(lowerSearch))
        return true;
    if (lowerText.contains(EscapeXml(search).toLower()))
        return true;
    return CleanText(unescaped).toLower().contains(CleanText(search).toLower());
}

namespace {
QString trimControl(const QString& s) {
    qsizetype begin = 0, end = s.size();
    // Strips every code unit up to 32 (controls and space) from both ends.
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}
} // namespace

QString NormalizeSpaces(const QString& s) {
    QString r;
    r.reserve(s.size());
    bool lastWasSpace = false;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        // Printable ASCII and all non-ASCII units are kept; tab, LF and CR become one space merged
        // with a preceding space; other controls are dropped. "a \t\nb" gives "a b".
        if (u >= 32 && u <= 126) {
            r.append(c);
            lastWasSpace = u == 32;
        } else if (u > 126) {
            r.append(c);
            lastWasSpace = false;
        } else if (u == '\t' || u == '\n' || u == '\r') {
            if (!lastWasSpace)
                r.append(QLatin1Char(' '));
            lastWasSpace = true;
        }
    }
    return trimControl(r);
}

QString CollapseSpaces(const QString& s) {
    QString r = s;
    while (r.contains(QStringLiteral("  ")))
        r.replace(QStringLiteral("  "), QStringLiteral(" "));
    return trimControl(r);
}

QString FoldText(const QString& s) {
    return CollapseSpaces(NormalizeSpaces(s).toLower());
}

bool TextMatches(const QString& text, const QString& search) {
    if (text.isEmpty() || search.isEmpty())
        return false;
    const QString nText = NormalizeSpaces(text);
    const QString nSearch = NormalizeSpaces(search);
    if (nText.contains(nSearch))
        return true;
    if (nText.toLower().contains(nSearch.toLower()))
        return true;
    // Folding also collapses spaces that the earlier checks kept doubled.
    if (FoldText(text).contains(FoldText(search)))
        return true;
    // Matches the escaped search in the raw XML text, with case kept.
    if (text.contains(EscapeXml(search)))
        return true;
    // QRegularExpression::escape quotes every special character, so no search text can end
    // the literal early.
    const QRegularExpression literal(QRegularExpression::escape(search),
                                     QRegularExpression::CaseInsensitiveOption);
    return literal.match(text).hasMatch();
}

QString XmlSafeText(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const ushort u = c.unicode();
        // Drops the controls other than tab, LF and CR, the units 0xFFFE and 0xFFFF, and lone
        // surrogates; a valid surrogate pair is copied whole.
        if (u < 32 && u != '\t' && u != '\n' && u != '\r')
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        if (c.isHighSurrogate()) {
            if (i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
                r.append(c);
                r.append(s.at(++i));
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        r.append(c);
    }
    return r;
}

bool OverlapsProtected(const ProtectedRanges& ranges, size_t start, size_t end) {
    for (const auto& [a, b] : ranges) {
        // Ranges are half-open, [a, b): [3,6) and [6,8) do not overlap.
        if (a < end && start < b)
            return true;
    }
    return false;
}

bool IsProtected(const ProtectedRanges& ranges, size_t pos) {
    return OverlapsProtected(ranges, pos, pos + 1);
}

namespace {
std::string utf8(const QString& s) {
    return XmlSafeText(s).toStdString();
}
// Matching works on UTF-8 bytes, so every position and length is a byte offset.
const std::string kOpen = "[<", kClose = ">]", kOpenEscaped = "[&lt;", kCloseEscaped = "&gt;]";

bool containsMarker(std::string_view name) {
    return name.find("[<") != std::string_view::npos || name.find(">]") != std::string_view::npos ||
           name.find("[&lt;") != std::string_view::npos || name.find("&gt;]") != std::string_view::npos;
}
} // namespace

// An empty search leaves m_empty set, and then next() never matches.
TextMatcher::TextMatcher(const QString& search, const QString& replace) {
    if (search.isEmpty())
        return;
    m_empty = false;
    m_search = search.toStdString();
    // Replacements go through XmlSafeText, so written text holds no character XML forbids; the
    // search is kept as given.
    m_replace = utf8(replace);
    m_searchEscaped = EscapeXml(search).toStdString();
    m_replaceEscaped = utf8(EscapeXml(replace));
    // When escaping changes nothing, only the plain form is searched.
    m_escapedDiffers = m_searchEscaped != m_search;
}

bool TextMatcher::CanScanAsPlaceholders(const ReplacementList& pairs) {
    for (const auto& [search, replace] : pairs) {
        Q_UNUSED(replace);
        const std::string s = search.toStdString();
        // Each search must be "[<" + inner + ">]" with no marker inside it, in the plain form and
        // in the escaped form, whose openers and closers are 5 bytes each. nextPlaceholder ends a
        // span at the first closer, so an inner marker would make its lookup miss.
        if (s.size() < 4 || s.compare(0, 2, kOpen) != 0 || s.compare(s.size() - 2, 2, kClose) != 0)
            return false;
        if (containsMarker(std::string_view(s).substr(2, s.size() - 4)))
            return false;
        const std::string e = EscapeXml(search).toStdString();
        if (containsMarker(std::string_view(e).substr(5, e.size() - 10)))
            return false;
    }
    return true;
}

TextMatcher::TextMatcher(const ReplacementList& pairs) : m_placeholders(true) {
    int step = 0;
    for (const auto& [search, replace] : pairs) {
        // A search text given twice: the first pair wins, as it would when applied in order.
        const std::string key = search.toStdString();
        if (m_plain.count(key))
            continue;
        // Plain and escaped forms get consecutive steps, 0 and 1 for the first pair and 2 and 3
        // for the next, and ReplaceMatches counts the distinct steps.
        m_plain.emplace(key, std::make_pair(utf8(replace), step++));
        m_escaped.emplace(EscapeXml(search).toStdString(), std::make_pair(utf8(EscapeXml(replace)), step++));
    }
    m_empty = m_plain.empty();
}

bool TextMatcher::next(std::string_view text, size_t from, const ProtectedRanges& ranges,
                       TextMatch& m) const {
    if (m_empty)
        return false;
    while (from < text.size()) {
        const bool found = m_placeholders ? nextPlaceholder(text, from, m) : nextSingle(text, from, m);
        if (!found)
            return false;
        if (ranges.empty() || !OverlapsProtected(ranges, m.pos, m.pos + m.len))
            return true;
        // A match inside a protected range is skipped by retrying one byte later, so a match
        // starting further on can still be found.
        from = m.pos + 1;
    }
    return false;
}

bool TextMatcher::mayBeginIn(std::string_view text) const {
    if (m_empty)
        return false;
    // A cheap pre-check: any '[' for placeholders, otherwise the first byte of either form.
    // m_search is non-empty whenever m_empty is false.
    if (m_placeholders)
        return text.find('[') != std::string_view::npos;
    return text.find(m_search[0]) != std::string_view::npos ||
           (m_escapedDiffers && text.find(m_searchEscaped[0]) != std::string_view::npos);
}

bool TextMatcher::nextSingle(std::string_view text, size_t from, TextMatch& m) const {
    const size_t plain = text.find(m_search, from);
    const size_t escaped = m_escapedDiffers ? text.find(m_searchEscaped, from) : std::string_view::npos;
    if (plain == std::string_view::npos && escaped == std::string_view::npos)
        return false;
    // npos is the largest value, so this picks the earlier hit; at equal positions the plain form
    // wins.
    if (escaped < plain) {
        m.pos = escaped;
        m.len = m_searchEscaped.size();
        m.replacement = &m_replaceEscaped;
        m.step = 1;
    } else {
        m.pos = plain;
        m.len = m_search.size();
        m.replacement = &m_replace;
        m.step = 0;
    }
    return true;
}

bool TextMatcher::nextPlaceholder(std::string_view text, size_t from, TextMatch& m) const {
    while (true) {
        const size_t open = text.find('[', from);
        if (open == std::string_view::npos)
            return false;
        const std::string_view rest = text.substr(open);
        const bool plain = rest.size() > 1 && rest[1] == '<';
        const bool escaped = !plain && rest.compare(0, kOpenEscaped.size(), kOpenEscaped) == 0;
        if (plain || escaped) {
            const std::string& closer = plain ? kClose : kCloseEscaped;
            // The first closer after the opener ends the span; nested markers are not handled,
            // which is why CanScanAsPlaceholders rejects them.
            const size_t close = text.find(closer, open + (plain ? 2 : 5));
            if (close == std::string_view::npos) {
                from = open + 1;
                continue;
            }
            const size_t end = close + closer.size();
            const auto& table = plain ? m_plain : m_escaped;
            // The whole span, markers included, is the key, in the same form the constructor
            // stored it.
            const auto it = table.find(std::string(text.substr(open, end - open)));
            if (it != table.end()) {
                m.pos = open;
                m.len = end - open;
                m.replacement = &it->second.first;
                m.step = it->second.second;
                return true;
            }
        }
        // On a miss, scanning resumes one byte past the '[', so an opener that begins inside the
        // span is still tried.
        from = open + 1;
    }
}

void ReplaceLoopGuard() {
    throw DocumentError(QStringLiteral(u"替换操作可能陷入循环，已超过最大迭代次数"));
}

int ReplaceMatches(std::string_view text, const TextMatcher& matcher, const ProtectedRanges& old,
                   std::string& out, ProtectedRanges& ranges) {
    TextMatch m;
    // With no match, 0 is returned and out and ranges are left untouched.
    if (!matcher.next(text, 0, old, m))
        return 0;
    out.clear();
    out.reserve(text.size() + 64);
    ranges.clear();
    // For each match, the end position in the old text and the total size change up to and
    // including that match.
    std::vector<std::pair<size_t, long>> shifts; // (position in old text, growth so far)
    std::vector<int> steps;
    size_t from = 0, guard = 0;
    long growth = 0;
    do {
        // Every match advances by at least one byte, so there are at most text.size() matches;
        // going past that means the scan is not advancing.
        if (++guard > text.size() + 1)
            ReplaceLoopGuard();
        out.append(text.substr(from, m.pos - from));
        // The new replacement is protected in output coordinates, so later passes leave it alone.
        ranges.emplace_back(out.size(), out.size() + m.replacement->size());
        out += *m.replacement;
        from = m.pos + m.len;
        growth += long(m.replacement->size()) - long(m.len);
        shifts.emplace_back(from, growth);
        if (std::find(steps.begin(), steps.end(), m.step) == steps.end())
            steps.push_back(m.step);
    } while (matcher.next(text, from, old, m));
    out.append(text.substr(from));

    // Earlier replaced text moves with the text before it.
    for (const auto& [a, b] : old) {
        long shift = 0;
        // Old ranges never overlap a match, so each lies wholly after some replacements; it takes
        // the growth of the last one ending at or before it. Old [10,14) after a 4-byte match at 2
        // replaced by 7 bytes (end 6, growth 3) becomes [13,17).
        for (const auto& [pos, g] : shifts) {
            if (pos <= a)
                shift = g;
        }
        ranges.emplace_back(size_t(long(a) + shift), size_t(long(b) + shift));
    }
    // Sorted by start, for both new and shifted old ranges.
    std::sort(ranges.begin(), ranges.end());
    // Counts distinct steps, not matches: one placeholder replaced three times gives 1.
    return int(steps.size());
}

} // namespace tess::produce
