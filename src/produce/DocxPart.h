#pragma once

#include "common/Namespaces.h"
#include "produce/OoxmlText.h"

#include <QByteArray>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tess::produce {

// One WordprocessingML part (main document, header or footer) held as a tree while a
// document is filled, with the bookkeeping that keeps replaced text from being searched again.
class DocxPart {
public:
    DocxPart(std::string entry, const QByteArray& bytes);

    const std::string& entry() const { return m_entry; }
    pugi::xml_node root() const { return m_doc.document_element(); }

    // Joins placeholders that were split over runs of one paragraph into the first run's text.
    void MergePlaceholderRuns();
    // Replaces the occurrences the matcher finds: first inside single text elements, then
    // those that run across the text elements of a paragraph. With firstOnly, stops after
    // the first change. Returns the number of replacement steps.
    int Replace(const TextMatcher& matcher, bool firstOnly);

    // Puts picture number index into run after the node after; returns the node put in, or
    // after itself when there is no picture.
    using PictureInserter = std::function<pugi::xml_node(const std::string& entry, pugi::xml_node run,
                                                         pugi::xml_node after, int index)>;
    void SetPictureInserter(PictureInserter inserter) { m_pictures = std::move(inserter); }
    // The text replacement puts a picture's place into the text as PictureMarker(index).
    static std::string PictureMarker(int index);
    // Picture markers in replaced text, not yet turned into pictures.
    int PictureMarkers() const;

    // Line breaks and tabs of replaced text become w:br and w:tab, picture markers pictures;
    // then the tree as bytes.
    QByteArray Serialize();
    // The same finishing without serializing: the tree as Serialize would write it.
    pugi::xml_document& Finish();

    // Text of the whole part (text elements unescaped, other character data as is).
    QString NodeText(pugi::xml_node node) const;
    // All paragraphs in document order.
    std::vector<pugi::xml_node> Paragraphs() const;
    // Placeholder names of the part, a placeholder across runs counted as well.
    QStringList PlaceholderNames() const;
    // Whether n is an element of the main namespace with that local name ("p", "t", "tr").
    bool IsWordElement(const pugi::xml_node& n, std::string_view local) const;

private:
    struct ParagraphTexts {
        pugi::xml_node paragraph;
        std::vector<pugi::xml_node> elements; // text elements of the paragraph, not of nested ones
        std::vector<char> direct;             // element sits in a run that is a child of the paragraph
    };

    bool isText(const pugi::xml_node& n) const;
    bool isParagraph(const pugi::xml_node& n) const;
    void collect(std::vector<ParagraphTexts>& paragraphs, std::vector<pugi::xml_node>* all) const;
    // The paragraphs and text elements of the part, collected once and kept while the tree's
    // structure stays (replacements only change texts; splitting at line breaks resets it).
    void ensureIndex();
    const ProtectedRanges& rangesOf(const pugi::xml_node& n) const;
    int replaceInElement(pugi::xml_node n, const TextMatcher& matcher);
    int replaceAcross(ParagraphTexts& p, const TextMatcher& matcher, bool firstOnly);
    void materialize(pugi::xml_node n);

    std::string m_entry;
    pugi::xml_document m_doc;
    std::vector<std::string> m_textNames;      // qualified names of w:t in this part
    std::vector<std::string> m_paragraphNames; // qualified names of w:p
    // Elements whose text a replacement changed, with the byte ranges it put in.
    std::unordered_map<pugi::xml_node_struct*, ProtectedRanges> m_touched;
    std::vector<ParagraphTexts> m_paragraphs;
    std::vector<pugi::xml_node> m_allTexts;
    bool m_indexed = false;
    bool m_merged = false; // no run repair can find anything more until the tree changes
    PictureInserter m_pictures;
};

// How a placeholder's or section marker's brackets stand in a text element: as typed, or shown
// escaped ("[&lt;名&gt;]"). Filling finds them in either form, and so do repetitions and sections.
struct MarkerForm {
    std::string_view open, close;
    bool escaped;
};
inline constexpr MarkerForm kMarkerForms[] = {{"[<", ">]", false}, {"[&lt;", "&gt;]", true}};

// Whether an entry of a Word package is a header or footer part ("word/header1.xml").
bool IsHeaderOrFooterPart(const std::string& entry);

// A copied paragraph, row or table keeps everything but the identifiers Word gives each
// paragraph and row, which must stay unique (Word gives the copies new ones).
void DropWordUniqueIds(pugi::xml_node node);
// The nodes of a subtree, itself included (what a copy adds to a part's markup).
qint64 NodeCount(const pugi::xml_node& node);

} // namespace tess::produce
