#pragma once

// The inside of TXLSXProcessor, shared by its source files: TXLSXProcessor.cpp (opening, saving
// and text), XlsxTypedCells.cpp (number and date cells and their styles) and XlsxPictures.cpp
// (pictures anchored at cells). CompiledTemplate writes number cells and styles with the same
// functions (MakeNumberCell, SetCellStyle, StyleWithFormat), so that both write the same bytes.

#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "produce/OoxmlText.h"
#include "produce/PictureParts.h"
#include "produce/TXLSXProcessor.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tess::produce {

namespace xlsx {

extern const std::string kSharedStringsEntry;

// Replacement ranges already written into each text node, never searched again.
using TouchedMap = std::unordered_map<pugi::xml_node_struct*, ProtectedRanges>;

// "xl/worksheets/sheet<n>.xml".
std::string sheetEntry(int n);
// Number of "xl/worksheets/sheet<n>.xml", or 0 for another name.
int sheetNumber(const std::string& name);
// Text elements of a string item (si of the shared strings, is of an inline-string cell):
// its own "t" children and the first "t" of each run, in child order; raw gets their text.
std::vector<pugi::xml_node> stringItemTexts(const pugi::xml_node& item, std::string* raw);
// Replaces in a string item; the number of replacement steps.
int replaceInStringItem(pugi::xml_node item, const TextMatcher& matcher, TouchedMap& touched);
// Every formula cell of a sheet loses its cached result and that result's type, so that it is
// calculated when the workbook is opened; whether anything changed.
bool dropFormulaResults(pugi::xml_document& sheet);

// A new child of parent, named with parent's prefix, placed before the first child whose local
// name is one of those that must follow it.
template <size_t N>
pugi::xml_node insertInOrder(pugi::xml_node parent, const char* local, const char* const (&after)[N]) {
    const std::string_view qname = parent.name();
    const size_t colon = qname.find(':');
    const std::string name =
        (colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon + 1))) + local;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (std::find(std::begin(after), std::end(after), LocalName(c)) != std::end(after))
            return parent.insert_child_before(name.c_str(), c);
    }
    return parent.append_child(name.c_str());
}

struct Sheet {
    pugi::xml_document doc;
    TouchedMap touched;
    bool modified = false;
};

// The cell holds the number now: no string type, one value, its style and other attributes kept.
void MakeNumberCell(pugi::xml_node c, std::string_view number);
// The cell's style attribute set to value (added after the others when it has none).
void SetCellStyle(pugi::xml_node c, const char* value);

// The styles part as number cells change it: new formats and cell styles are added to it, each
// made once and shared by every cell that needs it.
struct StyleSheet {
    pugi::xml_document doc;
    bool modified = false;
    std::map<std::pair<int, std::string>, int> made; // (cell style, format code) -> cell style
};
// The cell style that is style with the number format code (an added copy of it, unless it has
// that format already); -1 when the style sheet cannot take one. The result depends only on the
// style sheet as read and the calls made before, in order.
int StyleWithFormat(StyleSheet& st, int style, const std::string& code);

} // namespace xlsx

struct TXLSXProcessor::Impl {
    using Sheet = xlsx::Sheet;
    using TouchedMap = xlsx::TouchedMap;

    std::shared_ptr<const OoxmlPackage> FZipFile;
    bool FIsOpen = false;
    QString FOriginalFileName;
    bool FModified = false;
    std::unique_ptr<pugi::xml_document> FSharedStringsXML;
    bool FSharedStringsModified = false;
    QStringList FSharedStringsList;
    QStringList FSharedStringsRawList;
    bool m_listsStale = false;
    TouchedMap m_sharedTouched;
    // Parsed sheets stay until save so that replaced text is never searched again.
    std::map<int, std::unique_ptr<Sheet>> m_sheets;
    // Filled with kinds: the workbook marked to recalculate, and what pictures brought.
    std::unique_ptr<pugi::xml_document> m_workbook;
    int m_typed = 0;
    std::unique_ptr<PackageAdditions> m_additions;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> m_drawings; // by entry name
    // The styles part, once a typed cell needed a number format.
    struct Styles : xlsx::StyleSheet {
        std::string entry;
    };
    std::unique_ptr<Styles> m_styles;
    // The cells where a number or date kind took effect, in the order they were filled.
    std::vector<TXLSXProcessor::TypedCell> m_typedCells;

    void close() {
        m_styles.reset();
        m_workbook.reset();
        m_typed = 0;
        m_typedCells.clear();
        m_drawings.clear();
        m_additions.reset();
        FIsOpen = false;
        FZipFile.reset();
        FOriginalFileName.clear();
        FModified = false;
        FSharedStringsXML.reset();
        FSharedStringsModified = false;
        FSharedStringsList.clear();
        FSharedStringsRawList.clear();
        m_listsStale = false;
        m_sharedTouched.clear();
        m_sheets.clear();
    }

    void RebuildSharedStringLists();
    const QStringList& sharedList();
    QString SharedStringByIndex(const QString& s);
    Sheet* LoadSheet(int n);
    std::vector<int> allSheetNumbers() const;
    QString GetSheetNodeText(const pugi::xml_node& root);

    void markRecalculate();
    // The text a string cell shows (shared, inline or literal string, no formula); false for
    // any other cell.
    bool cellString(const pugi::xml_node& c, std::string& text);
    struct Anchor {
        int sheet = 0, col = 0, row = 0;
        size_t picture = 0;
    };
    // Number and date cells become numbers; cells holding picture placeholders are listed.
    void fillTypedCells(const ReplacementList& pairs, const PlaceholderKinds& kinds,
                        std::vector<Anchor>& anchors);
    void placePictures(const ReplacementList& pairs, const PlaceholderKinds& kinds,
                       const std::vector<Anchor>& anchors);
    pugi::xml_document& drawingOf(int sheet, std::string& name);
    Styles& styles();
    // The cell style that is style with the number format code (an added copy of it, unless it
    // has that format already); -1 when the workbook's styles cannot take one.
    int styleWithFormat(int style, const std::string& code);

    // The texts filling can reach in a sheet, one per line: inline strings with their runs
    // joined as written, and literal values that are not numbers.
    QString fillableText(Sheet& sheet);
    int replaceInSheet(Sheet& sheet, const TextMatcher& matcher, bool firstOnly);
    int replace(const TextMatcher& matcher, bool firstOnly);
};

} // namespace tess::produce
