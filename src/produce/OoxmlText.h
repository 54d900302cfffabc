#pragma once

// Text helpers shared by the DOCX and XLSX processors: escaping, the relaxed comparisons used
// to decide whether a search text is worth trying, and the matcher that finds the exact
// occurrences a replacement acts on.

#include "common/Namespaces.h"
#include "produce/Placeholders.h"

#include <QString>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tess::produce {

QString EscapeXml(const QString& s);
QString UnescapeXml(const QString& s);
// Drops invisible characters and folds line breaks and runs of spaces to one space.
QString CleanText(const QString& s);
// Relaxed containment: letter case, XML escaping and white space are ignored in turn.
bool TextContains(const QString& text, const QString& search);

QString NormalizeSpaces(const QString& s);
QString CollapseSpaces(const QString& s);
QString FoldText(const QString& s);
bool TextMatches(const QString& text, const QString& search);

// A value as it may stand in XML text: characters XML 1.0 cannot carry are dropped
// (tab, line feed and carriage return stay).
QString XmlSafeText(const QString& s);

// Byte ranges [first, second) of an element's text that were put in by a replacement; they
// are never searched again.
using ProtectedRanges = std::vector<std::pair<size_t, size_t>>;
bool OverlapsProtected(const ProtectedRanges& ranges, size_t start, size_t end);
// Positions of text inside protected ranges, for the marker tests of the run repair.
bool IsProtected(const ProtectedRanges& ranges, size_t pos);

// One exact occurrence found in UTF-8 text.
struct TextMatch {
    size_t pos = 0;
    size_t len = 0;
    const std::string* replacement = nullptr;
    int step = 0; // which (search text, form) pair matched; steps are counted per distinct pair
};

// Finds the exact occurrences of one or many search texts in UTF-8 text, each in its plain
// and in its XML-escaped form ("[&lt;Name&gt;]" shown literally), with the replacement to use.
// Many search texts are looked up by their markers in one scan; that is only done when every
// search text is a placeholder whose name holds no marker, so that occurrences cannot overlap.
class TextMatcher {
public:
    TextMatcher(const QString& search, const QString& replace);
    explicit TextMatcher(const ReplacementList& pairs); // requires CanScanAsPlaceholders(pairs)
    static bool CanScanAsPlaceholders(const ReplacementList& pairs);

    bool isEmpty() const { return m_empty; }
    // The first occurrence at or after `from` that does not touch a protected range.
    bool next(std::string_view text, size_t from, const ProtectedRanges& ranges, TextMatch& m) const;
    // Whether an occurrence could begin in this text (its first character occurs there).
    bool mayBeginIn(std::string_view text) const;

private:
    bool nextSingle(std::string_view text, size_t from, TextMatch& m) const;
    bool nextPlaceholder(std::string_view text, size_t from, TextMatch& m) const;

    bool m_empty = true;
    bool m_placeholders = false;
    std::string m_search, m_searchEscaped, m_replace, m_replaceEscaped;
    bool m_escapedDiffers = false;
    std::unordered_map<std::string, std::pair<std::string, int>> m_plain, m_escaped;
};

// Replaces in text every occurrence the matcher finds outside the protected ranges old. On a
// change, out gets the new text and ranges the new protected ranges: the replaced text and the
// old ranges, moved along with the text before them. Returns the number of distinct
// replacement steps; with 0, out and ranges are left alone. ranges must not be old itself.
int ReplaceMatches(std::string_view text, const TextMatcher& matcher, const ProtectedRanges& old,
                   std::string& out, ProtectedRanges& ranges);
// A replacement loop went past its safety limit: throws DocumentError.
[[noreturn]] void ReplaceLoopGuard();

} // namespace tess::produce
