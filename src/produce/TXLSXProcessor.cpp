#include "produce/TXLSXProcessor.h"

#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "produce/CellValues.h"
#include "produce/OoxmlText.h"
#include "produce/PictureParts.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

namespace {

const QString kOpenFailed = OpenFailedText(PackageFormat::Xlsx);
const QString kSaveFailed = SaveFailedText(PackageFormat::Xlsx);

const std::string kSharedStringsEntry = "xl/sharedStrings.xml";
const std::string kSheetPrefix = "xl/worksheets/sheet";

using TouchedMap = std::unordered_map<pugi::xml_node_struct*, ProtectedRanges>;
const ProtectedRanges kNoRanges;

std::string sheetEntry(int n) {
    return kSheetPrefix + std::to_string(n) + ".xml";
}

bool isSheetEntry(const std::string& name) {
    return name.rfind(kSheetPrefix, 0) == 0 && name.size() >= kSheetPrefix.size() + 4 &&
           name.compare(name.size() - 4, 4, ".xml") == 0;
}

// Number of "xl/worksheets/sheet<n>.xml", or 0 for another name.
int sheetNumber(const std::string& name) {
    if (!isSheetEntry(name))
        return 0;
    const std::string digits = name.substr(kSheetPrefix.size(), name.size() - kSheetPrefix.size() - 4);
    if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return 0;
    return std::stoi(digits);
}

// Text elements of a string item (si of the shared strings, is of an inline-string cell):
// its own "t" children and the first "t" of each run, in child order.
std::vector<pugi::xml_node> stringItemTexts(const pugi::xml_node& item, std::string* raw) {
    std::vector<pugi::xml_node> texts;
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view local = LocalName(child);
        pugi::xml_node t;
        if (local == "t") {
            t = child;
        } else if (local == "r") {
            for (pugi::xml_node c = child.first_child(); c; c = c.next_sibling()) {
                if (c.type() == pugi::node_element && LocalName(c) == "t") {
                    t = c;
                    break;
                }
            }
        }
        if (t) {
            texts.push_back(t);
            if (raw)
                *raw += ElementText(t);
        }
    }
    return texts;
}

void setPreserveIfNeeded(pugi::xml_node t, const std::string& text) {
    if (text.empty())
        return;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (!space(text.front()) && !space(text.back()) && text.find('\n') == std::string::npos)
        return;
    pugi::xml_attribute a = t.attribute("xml:space");
    if (!a)
        a = t.append_attribute("xml:space");
    a.set_value("preserve");
}

const ProtectedRanges& rangesOf(const TouchedMap& touched, const pugi::xml_node& n) {
    const auto it = touched.find(n.internal_object());
    return it == touched.end() ? kNoRanges : it->second;
}

int replaceInStringItem(pugi::xml_node item, const TextMatcher& matcher, TouchedMap& touched) {
    std::string raw;
    const std::vector<pugi::xml_node> texts = stringItemTexts(item, &raw);
    if (texts.empty() || raw.empty())
        return 0;
    std::string out;
    ProtectedRanges ranges;
    const int steps = ReplaceMatches(raw, matcher, rangesOf(touched, item), out, ranges);
    if (steps == 0)
        return 0;
    // The whole text goes into the first text element, which keeps its run's formatting.
    SetElementText(texts[0], out);
    setPreserveIfNeeded(texts[0], out);
    for (size_t i = 1; i < texts.size(); ++i)
        SetElementText(texts[i], "");
    touched[item.internal_object()] = std::move(ranges);
    return steps;
}

struct Sheet {
    pugi::xml_document doc;
    TouchedMap touched;
    bool modified = false;
};

} // namespace

struct TXLSXProcessor::Impl {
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
    // The styles part, once a typed cell needed a number format: new formats and cell styles
    // are added to it, each made once and shared by every cell that needs it.
    struct Styles {
        std::string entry;
        pugi::xml_document doc;
        bool modified = false;
        std::map<std::pair<int, std::string>, int> made; // (cell style, format code) -> cell style
    };
    std::unique_ptr<Styles> m_styles;

    void close() {
        m_styles.reset();
        m_workbook.reset();
        m_typed = 0;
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

    void RebuildSharedStringLists() {
        FSharedStringsList.clear();
        FSharedStringsRawList.clear();
        m_listsStale = false;
        if (!FSharedStringsXML)
            return;
        for (pugi::xml_node si = FSharedStringsXML->document_element().first_child(); si;
             si = si.next_sibling()) {
            if (si.type() != pugi::node_element || LocalName(si) != "si")
                continue;
            std::string raw;
            stringItemTexts(si, &raw);
            const QString text = QString::fromStdString(raw);
            FSharedStringsRawList.append(text);
            FSharedStringsList.append(NormalizeSpaces(text));
        }
    }
    const QStringList& sharedList() {
        if (m_listsStale)
            RebuildSharedStringLists();
        return FSharedStringsList;
    }

    QString SharedStringByIndex(const QString& s) {
        bool ok = false;
        const int i = s.toInt(&ok);
        const QStringList& list = sharedList();
        if (ok && i >= 0 && i < list.size())
            return list.at(i);
        return NormalizeSpaces(s);
    }

    Sheet* LoadSheet(int n) {
        const auto it = m_sheets.find(n);
        if (it != m_sheets.end())
            return it->second.get();
        const std::string entry = sheetEntry(n);
        const QByteArray* bytes = FZipFile ? FZipFile->find(entry) : nullptr;
        if (!bytes)
            return nullptr;
        auto sheet = std::make_unique<Sheet>();
        LoadXmlFromBytes(sheet->doc, *bytes, entry.c_str());
        return m_sheets.emplace(n, std::move(sheet)).first->second.get();
    }

    std::vector<int> allSheetNumbers() const {
        std::vector<int> numbers;
        if (!FZipFile)
            return numbers;
        for (const auto& entry : FZipFile->entries()) {
            const int n = sheetNumber(entry.name);
            if (n > 0)
                numbers.push_back(n);
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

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
    QString fillableText(Sheet& sheet) {
        std::string out;
        WalkTree(sheet.doc, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            const std::string_view local = LocalName(n);
            if (local == "is") {
                std::string raw;
                stringItemTexts(n, &raw);
                out += raw;
                out += '\n';
                return false;
            }
            if (local == "f")
                return false;
            if (local != "v")
                return true;
            bool has = false;
            const std::string_view value = ElementText(n, &has);
            if (has && !value.empty() && !(value[0] >= '0' && value[0] <= '9')) {
                out += value;
                out += '\n';
            }
            return false;
        });
        return QString::fromUtf8(out.data(), qsizetype(out.size()));
    }

    int replaceInSheet(Sheet& sheet, const TextMatcher& matcher, bool firstOnly) {
        int steps = 0;
        WalkTree(sheet.doc, [&](const pugi::xml_node& n) {
            if (firstOnly && steps > 0)
                return false;
            if (n.type() != pugi::node_element)
                return false;
            const std::string_view local = LocalName(n);
            if (local == "is") {
                steps += replaceInStringItem(n, matcher, sheet.touched);
                return false;
            }
            if (local == "f")
                return false;
            if (local != "v")
                return true;
            bool has = false;
            const std::string_view value = ElementText(n, &has);
            if (!has || value.empty() || (value[0] >= '0' && value[0] <= '9'))
                return false; // numbers and shared-string indexes stay as they are
            std::string out;
            ProtectedRanges ranges;
            const int s = ReplaceMatches(value, matcher, rangesOf(sheet.touched, n), out, ranges);
            if (s > 0) {
                pugi::xml_node v = n;
                SetElementText(v, out);
                setPreserveIfNeeded(v, out);
                sheet.touched[n.internal_object()] = std::move(ranges);
                steps += s;
            }
            return false;
        });
        if (steps > 0)
            sheet.modified = true;
        return steps;
    }

    int replace(const TextMatcher& matcher, bool firstOnly) {
        int steps = 0;
        if (FSharedStringsXML && FSharedStringsXML->document_element()) {
            for (pugi::xml_node si = FSharedStringsXML->document_element().first_child(); si;
                 si = si.next_sibling()) {
                if (si.type() != pugi::node_element || LocalName(si) != "si")
                    continue;
                steps += replaceInStringItem(si, matcher, m_sharedTouched);
                if (firstOnly && steps > 0)
                    break;
            }
            if (steps > 0) {
                FSharedStringsModified = true;
                m_listsStale = true;
            }
        }
        if (!(firstOnly && steps > 0)) {
            for (const int n : allSheetNumbers()) {
                Sheet* sheet = LoadSheet(n);
                if (!sheet || !sheet->doc.document_element())
                    continue;
                steps += replaceInSheet(*sheet, matcher, firstOnly);
                if (firstOnly && steps > 0)
                    break;
            }
        }
        if (steps > 0)
            FModified = true;
        return steps;
    }
};

QString TXLSXProcessor::Impl::GetSheetNodeText(const pugi::xml_node& root) {
    // Iterative form of: leaves give their text, any other element the non-empty texts of
    // its children joined by one space.
    auto leaf = [this](const pugi::xml_node& n, QString& text) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            text = NormalizeSpaces(QString::fromUtf8(n.value()));
            return true;
        }
        if (n.type() != pugi::node_element) {
            text.clear();
            return true;
        }
        const std::string_view local = LocalName(n);
        bool has = false;
        const char* value = ElementText(n, &has);
        if (has && *value && local == "v") {
            const QString v = QString::fromUtf8(value);
            text = std::strcmp(n.parent().attribute("t").value(), "s") == 0 ? SharedStringByIndex(v)
                                                                            : NormalizeSpaces(v);
            return true;
        }
        if (has && *value && local == "t") {
            text = NormalizeSpaces(QString::fromUtf8(value));
            return true;
        }
        return false;
    };
    QString rootText;
    if (leaf(root, rootText))
        return rootText;
    struct Frame {
        pugi::xml_node next;
        QString acc;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{root.first_child(), {}});
    auto add = [](QString& acc, const QString& text) {
        if (text.isEmpty())
            return;
        if (!acc.isEmpty())
            acc += QLatin1Char(' ');
        acc += text;
    };
    while (true) {
        Frame& top = stack.back();
        if (top.next) {
            const pugi::xml_node child = top.next;
            top.next = child.next_sibling();
            QString text;
            if (leaf(child, text))
                add(top.acc, text);
            else
                stack.push_back(Frame{child.first_child(), {}});
            continue;
        }
        const QString done = NormalizeSpaces(top.acc);
        stack.pop_back();
        if (stack.empty())
            return done;
        add(stack.back().acc, done);
    }
}

namespace {

const char* const kDrawingRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
const char* const kDrawingContentType = "application/vnd.openxmlformats-officedocument.drawing+xml";

// Children of a worksheet that come after its drawing, and of a workbook after its calcPr.
const char* const kAfterDrawing[] = {"legacyDrawing",   "legacyDrawingHF", "drawingHF",
                                     "picture",         "oleObjects",      "controls",
                                     "webPublishItems", "tableParts",      "extLst"};
const char* const kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                    "smartTagPr",     "smartTagTypes",       "webPublishing",
                                    "fileRecoveryPr", "webPublishObjects",   "extLst"};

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

pugi::xml_node childNamed(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && LocalName(c) == local)
            return c;
    }
    return pugi::xml_node();
}

// Column and row (0-based) of a cell: from its reference ("B12"), else from its place.
void cellPosition(const pugi::xml_node& c, int& col, int& row) {
    const std::string_view ref = c.attribute("r").value();
    size_t i = 0;
    col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z')
        col = col * 26 + (ref[i++] - 'A' + 1);
    row = 0;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row < 10'000'000)
        row = row * 10 + (ref[i++] - '0');
    if (col > 0 && row > 0 && i == ref.size()) {
        --col;
        --row;
        return;
    }
    col = 0;
    for (pugi::xml_node p = c.previous_sibling(); p; p = p.previous_sibling())
        col += p.type() == pugi::node_element ? 1 : 0;
    const pugi::xml_node r = c.parent();
    row = r.attribute("r").as_int(0) - 1;
    if (row < 0) {
        row = 0;
        for (pugi::xml_node p = r.previous_sibling(); p; p = p.previous_sibling())
            row += p.type() == pugi::node_element ? 1 : 0;
    }
}

// The cell holds the number now: no string type, one value, its style and other attributes kept.
void makeNumberCell(pugi::xml_node c, const QString& number) {
    c.remove_attribute("t");
    std::string vName = "v";
    const std::string_view qname = c.name();
    if (const size_t colon = qname.find(':'); colon != std::string_view::npos)
        vName = std::string(qname.substr(0, colon + 1)) + "v";
    for (pugi::xml_node child = c.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element && (LocalName(child) == "v" || LocalName(child) == "is"))
            c.remove_child(child);
        child = next;
    }
    SetElementText(c.prepend_child(vName.c_str()), number.toStdString());
}

} // namespace

void TXLSXProcessor::Impl::markRecalculate() {
    if (m_workbook)
        return;
    const std::string entry = "xl/workbook.xml";
    const QByteArray* bytes = FZipFile->find(entry);
    if (!bytes)
        return;
    auto doc = std::make_unique<pugi::xml_document>();
    LoadXmlFromBytes(*doc, *bytes, entry.c_str());
    pugi::xml_node root = doc->document_element();
    if (!root)
        return;
    // Formulas over filled cells hold the template's results until they are calculated again.
    pugi::xml_node calc = childNamed(root, "calcPr");
    if (!calc)
        calc = insertInOrder(root, "calcPr", kAfterCalcPr);
    pugi::xml_attribute a = calc.attribute("fullCalcOnLoad");
    if (!a)
        a = calc.append_attribute("fullCalcOnLoad");
    a.set_value("1");
    m_workbook = std::move(doc);
    FModified = true;
    // Not every program honours that mark (LibreOffice shows cached results as they are), so the
    // formulas' cached results go as well: a formula without one is always calculated.
    for (const int n : allSheetNumbers()) {
        Sheet* sheet = LoadSheet(n);
        if (!sheet)
            continue;
        WalkTree(sheet->doc, [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element)
                return false;
            if (LocalName(node) != "c")
                return true;
            if (!childNamed(node, "f"))
                return false;
            pugi::xml_node cell = node;
            for (pugi::xml_node v = childNamed(cell, "v"); v; v = childNamed(cell, "v")) {
                cell.remove_child(v);
                sheet->modified = true;
            }
            if (cell.remove_attribute("t"))
                sheet->modified = true; // the type of a result no longer there
            return false;
        });
    }
}

bool TXLSXProcessor::Impl::cellString(const pugi::xml_node& c, std::string& text) {
    text.clear();
    if (childNamed(c, "f"))
        return false;
    const std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") {
        const pugi::xml_node is = childNamed(c, "is");
        stringItemTexts(is, &text);
        return bool(is);
    }
    const pugi::xml_node v = childNamed(c, "v");
    if (!v)
        return false;
    if (type == "str") {
        text = ElementText(v);
        return true;
    }
    if (type != "s")
        return false;
    bool ok = false;
    const int index = QString::fromUtf8(ElementText(v)).trimmed().toInt(&ok);
    sharedList();
    if (!ok || index < 0 || index >= FSharedStringsRawList.size())
        return false;
    text = FSharedStringsRawList.at(index).toStdString();
    return true;
}

void TXLSXProcessor::Impl::fillTypedCells(const ReplacementList& pairs, const PlaceholderKinds& kinds,
                                          std::vector<Anchor>& anchors) {
    struct Typed {
        size_t pair;
        PlaceholderKind kind;
        std::string plain, escaped;
    };
    std::vector<Typed> typed;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const PlaceholderKind kind = KindOf(kinds, pairs[i].first);
        if (kind.type == kTypeNumber || kind.type == kTypeDate || kind.type == kTypePicture)
            typed.push_back(
                Typed{i, kind, pairs[i].first.toStdString(), EscapeXml(pairs[i].first).toStdString()});
    }
    if (typed.empty())
        return;
    std::string text;
    for (const int n : allSheetNumbers()) {
        Sheet* sheet = LoadSheet(n);
        if (!sheet || !sheet->doc.document_element())
            continue;
        std::vector<pugi::xml_node> cells;
        WalkTree(sheet->doc, [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element)
                return false;
            if (LocalName(node) == "c") {
                cells.push_back(node);
                return false;
            }
            return true;
        });
        for (const pugi::xml_node& c : cells) {
            if (!cellString(c, text) || text.find('[') == std::string::npos)
                continue;
            for (const Typed& t : typed) {
                if (t.kind.type == kTypePicture) {
                    if (text.find(t.plain) == std::string::npos && text.find(t.escaped) == std::string::npos)
                        continue;
                    Anchor a;
                    a.sheet = n;
                    cellPosition(c, a.col, a.row);
                    a.picture = t.pair;
                    anchors.push_back(a);
                    ++m_typed;
                    continue;
                }
                if (text != t.plain && text != t.escaped)
                    continue;
                ++m_typed;
                const QString& value = pairs[t.pair].second;
                const std::optional<CellNumber> number =
                    t.kind.type == kTypeNumber ? NumberCell(value) : DateCell(value, t.kind.FormatStr);
                // A number shows as the record's text only with its own format; a cell that
                // cannot get one keeps the text.
                const int style =
                    number ? styleWithFormat(c.attribute("s").as_int(0), number->formatCode.toStdString())
                           : -1;
                if (style >= 0) {
                    makeNumberCell(c, number->value);
                    if (style != c.attribute("s").as_int(0)) {
                        pugi::xml_node cell = c;
                        pugi::xml_attribute s = cell.attribute("s");
                        if (!s)
                            s = cell.append_attribute("s");
                        s.set_value(style);
                    }
                    sheet->modified = true;
                    FModified = true;
                }
                break; // the whole text is this placeholder: nothing else to look for
            }
        }
    }
}

namespace {

const char* const kStylesRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
const char* const kStylesContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// A styles part for a workbook that has none: the one font, fill, border and style every
// workbook starts with.
const char* const kEmptyStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// The element name of a new child of parent: local, with parent's prefix.
std::string prefixedName(const pugi::xml_node& parent, const char* local) {
    const std::string_view qname = parent.name();
    const size_t colon = qname.find(':');
    return (colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon + 1))) +
           local;
}

std::vector<pugi::xml_node> childrenNamed(const pugi::xml_node& parent, std::string_view local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c) == local)
            out.push_back(c);
    return out;
}

void setCount(pugi::xml_node list) {
    if (pugi::xml_attribute count = list.attribute("count"))
        count.set_value(childrenNamed(list, LocalName(list) == "numFmts" ? "numFmt" : "xf").size());
}

// Built-in formats that are the same in every program.
int builtinFormatId(const std::string& code) {
    static const std::map<std::string, int> ids = {{"0", 1}, {"0.00", 2}, {"#,##0", 3}, {"#,##0.00", 4}};
    const auto it = ids.find(code);
    return it == ids.end() ? -1 : it->second;
}

} // namespace

TXLSXProcessor::Impl::Styles& TXLSXProcessor::Impl::styles() {
    if (m_styles)
        return *m_styles;
    m_styles = std::make_unique<Styles>();
    const std::string workbook = "xl/workbook.xml";
    if (const QByteArray* rels = FZipFile->find(RelsPathOf(workbook))) {
        pugi::xml_document doc;
        LoadXmlFromBytes(doc, *rels, RelsPathOf(workbook).c_str());
        for (const pugi::xml_node& r : childrenNamed(doc.document_element(), "Relationship")) {
            if (std::strcmp(r.attribute("Type").value(), kStylesRelType) == 0 &&
                std::strcmp(r.attribute("TargetMode").value(), "External") != 0) {
                m_styles->entry = ResolveTarget(workbook, r.attribute("Target").value());
                break;
            }
        }
    }
    const bool related = !m_styles->entry.empty();
    if (!related)
        m_styles->entry = "xl/styles.xml"; // where every program writes it
    if (const QByteArray* bytes = FZipFile->find(m_styles->entry)) {
        LoadXmlFromBytes(m_styles->doc, *bytes, m_styles->entry.c_str());
        return *m_styles;
    }
    if (related)
        return *m_styles; // named but missing: nothing is added
    // No styles part: one is added, related from the workbook.
    if (!m_additions)
        m_additions = std::make_unique<PackageAdditions>(*FZipFile);
    if (m_additions->Has(m_styles->entry))
        m_styles->entry = m_additions->UniqueName("xl/styles", ".xml");
    m_styles->doc.load_string(kEmptyStyles, pugi::parse_default | pugi::parse_declaration);
    m_additions->EnsureOverride(m_styles->entry, kStylesContentType);
    m_additions->AddRelationship(workbook, kStylesRelType, m_styles->entry);
    m_styles->modified = true;
    return *m_styles;
}

int TXLSXProcessor::Impl::styleWithFormat(int style, const std::string& code) {
    Styles& st = styles();
    pugi::xml_node root = st.doc.document_element();
    pugi::xml_node cellXfs = childNamed(root, "cellXfs");
    if (!root || LocalName(root) != "styleSheet" || !cellXfs)
        return -1;
    std::vector<pugi::xml_node> xfs = childrenNamed(cellXfs, "xf");
    if (xfs.empty())
        return -1;
    if (style < 0 || size_t(style) >= xfs.size())
        style = 0; // a style the workbook lacks is its default one
    if (const auto made = st.made.find({style, code}); made != st.made.end())
        return made->second;
    const pugi::xml_node base = xfs[size_t(style)];

    // The format's id: a built-in one, one the workbook defines already, or a new one.
    int id = builtinFormatId(code);
    pugi::xml_node numFmts = childNamed(root, "numFmts");
    if (id < 0 && numFmts) {
        for (const pugi::xml_node& f : childrenNamed(numFmts, "numFmt"))
            if (code == f.attribute("formatCode").value())
                id = f.attribute("numFmtId").as_int();
    }
    if (id < 0) {
        if (!numFmts) {
            // numFmts is the first child of a style sheet.
            pugi::xml_node first = root.first_child();
            while (first && first.type() != pugi::node_element)
                first = first.next_sibling();
            const std::string name = prefixedName(root, "numFmts");
            numFmts = first ? root.insert_child_before(name.c_str(), first) : root.append_child(name.c_str());
            numFmts.append_attribute("count") = 0;
        }
        id = 163; // custom formats are numbered from 164
        for (const pugi::xml_node& f : childrenNamed(numFmts, "numFmt"))
            id = std::max(id, f.attribute("numFmtId").as_int());
        ++id;
        pugi::xml_node f = numFmts.append_child(prefixedName(numFmts, "numFmt").c_str());
        f.append_attribute("numFmtId") = id;
        f.append_attribute("formatCode") = code.c_str();
        setCount(numFmts);
        st.modified = true;
    }

    // The cell's own style serves when it writes this format already.
    int result = style;
    if (base.attribute("numFmtId").as_int() != id || !base.attribute("applyNumberFormat").as_bool() ||
        base.attribute("quotePrefix").as_bool()) {
        pugi::xml_node xf = cellXfs.append_copy(base);
        xf.remove_attribute("quotePrefix"); // that would make the cell text again
        pugi::xml_attribute a = xf.attribute("numFmtId");
        if (!a)
            a = xf.append_attribute("numFmtId");
        a.set_value(id);
        pugi::xml_attribute apply = xf.attribute("applyNumberFormat");
        if (!apply)
            apply = xf.append_attribute("applyNumberFormat");
        apply.set_value("1");
        result = int(xfs.size());
        setCount(cellXfs);
        st.modified = true;
    }
    st.made[{style, code}] = result;
    return result;
}

pugi::xml_document& TXLSXProcessor::Impl::drawingOf(int n, std::string& name) {
    const std::string sheetName = sheetEntry(n);
    Sheet* sheet = LoadSheet(n);
    pugi::xml_node root = sheet->doc.document_element();
    // A drawing the sheet has already is extended.
    if (const pugi::xml_node existing = childNamed(root, "drawing")) {
        std::string id;
        for (const pugi::xml_attribute& a : existing.attributes()) {
            const std::string_view an = a.name();
            if (an == "id" || (an.size() > 3 && an.substr(an.size() - 3) == ":id"))
                id = a.value();
        }
        name = m_additions->RelationshipTarget(sheetName, id);
        if (const auto it = m_drawings.find(name); it != m_drawings.end())
            return *it->second;
        if (const QByteArray* bytes = name.empty() ? nullptr : FZipFile->find(name)) {
            auto doc = std::make_unique<pugi::xml_document>();
            LoadXmlFromBytes(*doc, *bytes, name.c_str());
            if (doc->document_element())
                return *m_drawings.emplace(name, std::move(doc)).first->second;
        }
        throw DocumentError(QStringLiteral(u"工作表的绘图部件无法读取: ") +
                            QString::fromStdString(sheetName));
    }
    name = m_additions->UniqueName("xl/drawings/drawing", ".xml");
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node decl = doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node wsDr = doc->append_child("xdr:wsDr");
    wsDr.append_attribute("xmlns:xdr") =
        "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
    wsDr.append_attribute("xmlns:a") = "http://schemas.openxmlformats.org/drawingml/2006/main";
    m_additions->EnsureOverride(name, kDrawingContentType);
    const std::string id = m_additions->AddRelationship(sheetName, kDrawingRelType, name);
    pugi::xml_node drawing = insertInOrder(root, "drawing", kAfterDrawing);
    std::string prefix;
    for (const pugi::xml_attribute& a : root.attributes()) {
        const std::string_view an = a.name();
        if (an.substr(0, 6) == "xmlns:" && std::strcmp(a.value(), kRelationshipsNs) == 0)
            prefix = std::string(an.substr(6));
    }
    if (prefix.empty()) {
        prefix = "r";
        drawing.append_attribute("xmlns:r") = kRelationshipsNs;
    }
    drawing.append_attribute((prefix + ":id").c_str()) = id.c_str();
    sheet->modified = true;
    return *m_drawings.emplace(name, std::move(doc)).first->second;
}

void TXLSXProcessor::Impl::placePictures(const ReplacementList& pairs, const PlaceholderKinds& kinds,
                                         const std::vector<Anchor>& anchors) {
    std::map<size_t, std::optional<PictureData>> pictures;
    std::map<QString, std::string> media;                              // picture file -> image part
    std::map<std::pair<std::string, std::string>, std::string> embeds; // (drawing, image part) -> id
    for (const Anchor& a : anchors) {
        auto it = pictures.find(a.picture);
        if (it == pictures.end())
            it = pictures.emplace(a.picture, ReadPictureFile(pairs[a.picture].second.trimmed())).first;
        if (!it->second) {
            const QString file = pairs[a.picture].second.trimmed();
            if (file.isEmpty())
                continue; // an empty picture field: the placeholder is only removed
            throw DocumentError(UnreadablePictureText(file));
        }
        const PictureData& picture = *it->second;
        if (!m_additions)
            m_additions = std::make_unique<PackageAdditions>(*FZipFile);
        std::string drawingName;
        pugi::xml_document& drawing = drawingOf(a.sheet, drawingName);
        std::string& image = media[pairs[a.picture].second.trimmed()];
        if (image.empty()) {
            image = m_additions->UniqueName("xl/media/tessarin_image", "." + picture.ext);
            m_additions->AddEntry(image, picture.bytes);
            m_additions->EnsureDefault(picture.ext, picture.contentType);
        }
        std::string& embed = embeds[{drawingName, image}];
        if (embed.empty())
            embed = m_additions->AddRelationship(drawingName, kImageRelType, image);
        int id = 0;
        WalkTree(drawing, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (LocalName(n) == "cNvPr")
                id = std::max(id, n.attribute("id").as_int());
            return true;
        });
        ++id;
        const auto [cx, cy] =
            PictureExtent(picture, KindOf(kinds, pairs[a.picture].first).FormatStr, kDefaultTextWidthEmu);
        const std::string xml =
            "<xdr:oneCellAnchor "
            "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
            std::string(kRelationshipsNs) + "\"><xdr:from><xdr:col>" + std::to_string(a.col) +
            "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(a.row) +
            "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" + std::to_string(cx) +
            "\" cy=\"" + std::to_string(cy) + "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" +
            std::to_string(id) + "\" name=\"Picture " + std::to_string(id) +
            "\"/><xdr:cNvPicPr><a:picLocks "
            "noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip "
            "r:embed=\"" +
            embed +
            "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" "
            "y=\"0\"/><a:ext "
            "cx=\"" +
            std::to_string(cx) + "\" cy=\"" + std::to_string(cy) +
            "\"/></a:xfrm><a:prstGeom "
            "prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
            "</xdr:oneCellAnchor>";
        pugi::xml_document scratch;
        if (!scratch.load_buffer(xml.data(), xml.size()))
            throw DocumentError(QStringLiteral(u"图片锚点生成失败"));
        drawing.document_element().append_copy(scratch.document_element());
        FModified = true;
    }
}

TXLSXProcessor::TXLSXProcessor() : d(std::make_unique<Impl>()) {}
TXLSXProcessor::~TXLSXProcessor() {
    CloseXLSX();
}

bool TXLSXProcessor::IsOpen() const {
    return d->FIsOpen;
}

bool TXLSXProcessor::OpenXLSX(const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        return false;
    CloseXLSX(); // a package that cannot be read leaves nothing open
    return OpenXLSX(LoadPackageFile(FileName, kOpenFailed), FileName);
}

bool TXLSXProcessor::OpenXLSX(std::shared_ptr<const OoxmlPackage> Package, const QString& FileName) {
    CloseXLSX();
    if (!Package)
        return false;
    d->FOriginalFileName = FileName;
    d->FZipFile = std::move(Package);
    d->FIsOpen = true;
    try {
        const QByteArray* shared = d->FZipFile->find(kSharedStringsEntry);
        if (shared && !shared->isEmpty()) {
            d->FSharedStringsXML = std::make_unique<pugi::xml_document>();
            LoadXmlFromBytes(*d->FSharedStringsXML, *shared, kSharedStringsEntry.c_str());
            d->m_listsStale = true; // the text lists are built when first read
        }
    } catch (const DocumentError& e) {
        CloseXLSX();
        throw DocumentError(kOpenFailed + e.message());
    }
    d->FModified = false;
    d->FSharedStringsModified = false;
    return true;
}

bool TXLSXProcessor::SaveXLSX(const QString& FileName, bool Overwrite) {
    if (!d->FIsOpen)
        return false;
    const auto changedParts = [this] {
        std::map<std::string, QByteArray> replaced;
        if (d->FSharedStringsModified && d->FSharedStringsXML && d->FZipFile->find(kSharedStringsEntry))
            replaced.emplace(kSharedStringsEntry, SaveXmlToBytes(*d->FSharedStringsXML));
        for (const auto& [n, sheet] : d->m_sheets) {
            if (sheet->modified)
                replaced.emplace(sheetEntry(n), SaveXmlToBytes(sheet->doc));
        }
        if (d->m_workbook)
            replaced.emplace("xl/workbook.xml", SaveXmlToBytes(*d->m_workbook));
        if (d->m_styles && d->m_styles->modified)
            replaced[d->m_styles->entry] = SaveXmlToBytes(d->m_styles->doc);
        for (const auto& [name, drawing] : d->m_drawings)
            replaced[name] = SaveXmlToBytes(*drawing);
        if (d->m_additions)
            d->m_additions->CollectInto(replaced);
        return replaced;
    };
    const QString target =
        SavePackageFile(*d->FZipFile, FileName, d->FOriginalFileName, Overwrite, kSaveFailed, changedParts);
    if (target.isEmpty())
        return false;
    d->FModified = false;
    d->FSharedStringsModified = false;
    if (target == d->FOriginalFileName) {
        CloseXLSX();
        OpenXLSX(target);
    }
    return true;
}

void TXLSXProcessor::VisitChangedParts(
    const std::function<void(const std::string& entry, pugi::xml_document& tree)>& visit) {
    if (!d->FIsOpen)
        return;
    if (d->FSharedStringsModified && d->FSharedStringsXML && d->FZipFile->find(kSharedStringsEntry))
        visit(kSharedStringsEntry, *d->FSharedStringsXML);
    for (const auto& [n, sheet] : d->m_sheets) {
        if (sheet->modified)
            visit(sheetEntry(n), sheet->doc);
    }
    if (d->m_workbook)
        visit("xl/workbook.xml", *d->m_workbook);
    if (d->m_styles && d->m_styles->modified)
        visit(d->m_styles->entry, d->m_styles->doc);
}

void TXLSXProcessor::CloseXLSX() {
    d->close();
}

int TXLSXProcessor::GetSheetCount() {
    if (!d->FZipFile)
        return 0;
    int count = 0;
    for (const auto& entry : d->FZipFile->entries()) {
        if (isSheetEntry(entry.name))
            ++count;
    }
    return count;
}

QString TXLSXProcessor::ReadSheetText(int SheetIndex) {
    if (!d->FIsOpen)
        return QString();
    Sheet* sheet = d->LoadSheet(SheetIndex);
    if (!sheet || !sheet->doc.document_element())
        return QString();
    return d->GetSheetNodeText(sheet->doc.document_element());
}

QString TXLSXProcessor::ReadAllText() {
    QString text;
    bool first = true;
    const int count = GetSheetCount();
    for (int n = 1; n <= count; ++n) {
        const QString sheetText = ReadSheetText(n);
        if (sheetText.isEmpty())
            continue;
        if (!first)
            text += QStringLiteral(u"\r\n\r\n=== 工作表 %1 ===\r\n").arg(n);
        text += sheetText;
        first = false;
    }
    return text;
}

bool TXLSXProcessor::FindText(const QString& SearchText) {
    QList<int> sheets;
    return FindText(SearchText, sheets);
}

bool TXLSXProcessor::FindText(const QString& SearchText, QList<int>& FoundSheets) {
    if (!d->FIsOpen)
        return false;
    bool found = false;
    for (const QString& s : d->sharedList()) {
        if (TextMatches(s, SearchText)) {
            found = true;
            break;
        }
    }
    for (const int n : d->allSheetNumbers()) {
        if (TextMatches(ReadSheetText(n), SearchText)) {
            found = true;
            FoundSheets.append(n);
        }
    }
    return found;
}

namespace {
// In a cell a line break is a line feed; CR LF and CR become LF.
QString cellText(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
} // namespace

bool TXLSXProcessor::ReplaceText(const QString& SearchText, const QString& ReplaceText) {
    if (!d->FIsOpen)
        return false;
    return d->replace(TextMatcher(SearchText, cellText(ReplaceText)), true) > 0;
}

int TXLSXProcessor::ReplaceAllText(const QString& SearchText, const QString& ReplaceText) {
    return ReplaceAll({{SearchText, ReplaceText}});
}

int TXLSXProcessor::ReplaceAll(const ReplacementList& Pairs) {
    if (!d->FIsOpen)
        return 0;
    ReplacementList pairs;
    pairs.reserve(Pairs.size());
    for (const auto& [search, replace] : Pairs)
        pairs.emplace_back(search, cellText(replace));
    if (pairs.size() > 1 && !TextMatcher::CanScanAsPlaceholders(pairs)) {
        int total = 0;
        for (const auto& pair : pairs)
            total += d->replace(TextMatcher(pair.first, pair.second), false);
        return total;
    }
    if (pairs.empty())
        return 0;
    const TextMatcher matcher =
        pairs.size() == 1 ? TextMatcher(pairs[0].first, pairs[0].second) : TextMatcher(pairs);
    return d->replace(matcher, false);
}

int TXLSXProcessor::ReplaceAll(const ReplacementList& Pairs, const PlaceholderKinds& Kinds) {
    if (!d->FIsOpen)
        return 0;
    if (Kinds.empty())
        return ReplaceAll(Pairs);
    d->markRecalculate();
    std::vector<Impl::Anchor> anchors;
    d->fillTypedCells(Pairs, Kinds, anchors);
    // Picture placeholders leave the cells' text; the pictures come after it.
    ReplacementList text = Pairs;
    for (auto& [search, replace] : text) {
        if (KindOf(Kinds, search).type == kTypePicture)
            replace.clear();
    }
    const int steps = ReplaceAll(text);
    d->placePictures(Pairs, Kinds, anchors);
    return steps;
}

int TXLSXProcessor::TypedPlaceholders() const {
    return d->m_typed;
}

QStringList TXLSXProcessor::PlaceholderNames() {
    if (!d->FIsOpen)
        return {};
    QString text = d->sharedList().join(QLatin1Char('\n'));
    for (const int n : d->allSheetNumbers()) {
        if (Sheet* sheet = d->LoadSheet(n); sheet && sheet->doc.document_element())
            text += QLatin1Char('\n') + d->fillableText(*sheet);
    }
    return PlaceholderNamesIn(UnescapeXml(text));
}
