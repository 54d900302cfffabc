/*
 * Opens an XLSX package and replaces text in its shared strings and worksheets, writing back only
 * the parts that changed. The package is held read-only. Shared strings are parsed on open; each
 * sheet is parsed on first use and kept in m_sheets, so later reads and replacements see earlier
 * edits. Each replacement records the ranges it wrote in a per-node map (m_sharedTouched,
 * Sheet::touched) and passes them back on later passes, so inserted text is not matched again.
 * Edits set modified flags, and save and VisitChangedParts use those flags to choose which trees
 * to serialize.
 */
#include "produce/TXLSXProcessor.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "produce/CellValues.h"
#include "produce/XlsxWorkbook.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

namespace tess::produce {

namespace xlsx {

const std::string kSharedStringsEntry = "xl/sharedStrings.xml";
const std::string kSheetPrefix = "xl/worksheets/sheet";

// Returned by reference for nodes not yet touched, so it must outlive every call; a
// namespace-scope constant does.
const ProtectedRanges kNoRanges;

// Example: sheetEntry(3) gives "xl/worksheets/sheet3.xml".
std::string sheetEntry(int n) {
    return kSheetPrefix + std::to_string(n) + ".xml";
}

// The length check makes sure the ".xml" suffix is found after the prefix rather than overlapping
// it.
bool isSheetEntry(const std::string& name) {
    return name.rfind(kSheetPrefix, 0) == 0 && name.size() >= kSheetPrefix.size() + 4 &&
           name.compare(name.size() - 4, 4, ".xml") == 0;
}

// Number of "xl/worksheets/sheet<n>.xml", or 0 for another name.
int sheetNumber(const std::string& name) {
    // Example: "xl/worksheets/sheet12.xml" yields the digits "12" and the number 12; "sheetA.xml"
    // yields 0.
    if (!isSheetEntry(name))
        return 0;
    const std::string digits = name.substr(kSheetPrefix.size(), name.size() - kSheetPrefix.size() - 4);
    // At most six digits, so std::stoi cannot overflow an int.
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
            // Only the first "t" of a run is taken; any later "t" in the same run is neither
            // returned nor added to raw.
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

// Sets xml:space="preserve" only when the text starts or ends with white space or holds a line
// feed. Example: " a" or "a\nb" gets it, "a b" does not.
void setPreserveIfNeeded(pugi::xml_node t, const std::string& text) {
    if (text.empty())
        return;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (!space(text.front()) && !space(text.back()) && text.find('\n') == std::string::npos)
        return;
    // Any existing attribute is reused, so repeated replacements never add a second xml:space.
    pugi::xml_attribute a = t.attribute("xml:space");
    if (!a)
        a = t.append_attribute("xml:space");
    a.set_value("preserve");
}

const ProtectedRanges& rangesOf(const TouchedMap& touched, const pugi::xml_node& n) {
    // Keyed by the node's internal pointer, which stays the same for every handle to one node, so
    // ranges found on one pass are found again on the next.
    const auto it = touched.find(n.internal_object());
    return it == touched.end() ? kNoRanges : it->second;
}

int replaceInStringItem(pugi::xml_node item, const TextMatcher& matcher, TouchedMap& touched) {
    std::string raw;
    // The run texts are joined first, so a placeholder split across runs still matches as one
    // string.
    const std::vector<pugi::xml_node> texts = stringItemTexts(item, &raw);
    // Items with no text, or only empty text, are never changed and never enter the touched map.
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
    // The new ranges replace the old ones; ReplaceMatches received the old ones and is expected to
    // return all protected ranges in out.
    touched[item.internal_object()] = std::move(ranges);
    return steps;
}

} // namespace xlsx

using namespace xlsx;

namespace {
const QString kXlsxOpenFailed = OpenFailedText(PackageFormat::Xlsx);
const QString kXlsxSaveFailed = SaveFailedText(PackageFormat::Xlsx);
} // namespace

// Builds two lists, one entry per "si" in document order, so index i in either list is shared
// string i. The raw list keeps the text as written; the other holds NormalizeSpaces of it.
void TXLSXProcessor::Impl::RebuildSharedStringLists() {
    FSharedStringsList.clear();
    FSharedStringsRawList.clear();
    // Cleared before the null check, so a workbook without shared strings also stays fresh with
    // empty lists.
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

const QStringList& TXLSXProcessor::Impl::sharedList() {
    if (m_listsStale)
        RebuildSharedStringLists();
    return FSharedStringsList;
}

// Example: "2" gives the normalized third shared string. A non-number or an out-of-range index
// gives the input itself, normalized.
QString TXLSXProcessor::Impl::SharedStringByIndex(const QString& s) {
    bool ok = false;
    const int i = s.toInt(&ok);
    const QStringList& list = sharedList();
    if (ok && i >= 0 && i < list.size())
        return list.at(i);
    return NormalizeSpaces(s);
}

Sheet* TXLSXProcessor::Impl::LoadSheet(int n) {
    // Cached sheets are returned as they are, edits included; the package bytes are parsed only
    // once per sheet.
    const auto it = m_sheets.find(n);
    if (it != m_sheets.end())
        return it->second.get();
    const std::string entry = sheetEntry(n);
    const QByteArray* bytes = FZipFile ? FZipFile->find(entry) : nullptr;
    // nullptr when no package is open or no entry has that number.
    if (!bytes)
        return nullptr;
    auto sheet = std::make_unique<Sheet>();
    LoadXmlFromBytes(sheet->doc, *bytes, entry.c_str());
    return m_sheets.emplace(n, std::move(sheet)).first->second.get();
}

// Sorted ascending, so replacement and search visit sheets by number, not by the order of the zip
// entries.
std::vector<int> TXLSXProcessor::Impl::allSheetNumbers() const {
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

// The texts filling can reach in a sheet, one per line: inline strings with their runs
// joined as written, and literal values that are not numbers.
QString TXLSXProcessor::Impl::fillableText(Sheet& sheet) {
    std::string out;
    // The callback returns true to walk into an element, false to skip its children; only elements
    // other than "is", "f" and "v" are walked into.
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
        // Values starting with a digit are skipped: numbers and shared-string indexes. Example:
        // "12" and "3.5" are left out, "abc" is kept.
        if (has && !value.empty() && !(value[0] >= '0' && value[0] <= '9')) {
            out += value;
            out += '\n';
        }
        return false;
    });
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

int TXLSXProcessor::Impl::replaceInSheet(Sheet& sheet, const TextMatcher& matcher, bool firstOnly) {
    int steps = 0;
    WalkTree(sheet.doc, [&](const pugi::xml_node& n) {
        // In first-only mode every node after the first change is skipped, so at most one element
        // changes.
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
            // A copy, because n is a const reference and SetElementText takes a modifiable node.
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

int TXLSXProcessor::Impl::replace(const TextMatcher& matcher, bool firstOnly) {
    int steps = 0;
    // Shared strings are searched before any sheet, so in first-only mode a match there leaves all
    // sheets untouched.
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
            // The cached text lists now differ from the tree; sharedList rebuilds them on the next
            // read.
            m_listsStale = true;
        }
    }
    // Sheets are loaded here on demand, which adds them to m_sheets even when nothing in them
    // matches.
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
        // A "v" whose parent cell has t="s" holds a shared-string index. Example: <c
        // t="s"><v>2</v></c> gives shared string 2.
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
    // next is the next child still to visit; acc collects the texts of the children already
    // visited.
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
        // A finished element's text is normalized and added to its parent. Example: a row whose
        // cells give "A" and "B" adds "A B".
        const QString done = NormalizeSpaces(top.acc);
        stack.pop_back();
        if (stack.empty())
            return done;
        add(stack.back().acc, done);
    }
}

TXLSXProcessor::TXLSXProcessor() : d(std::make_unique<Impl>()) {}
TXLSXProcessor::~TXLSXProcessor() {
    // Closing in the destructor drops the package and every parsed tree without saving.
    CloseXLSX();
}

bool TXLSXProcessor::IsOpen() const {
    return d->FIsOpen;
}

bool TXLSXProcessor::OpenXLSX(const QString& FileName) {
    // Checked before closing, so a missing path leaves the current package open.
    if (!QFileInfo(FileName).isFile())
        return false;
    CloseXLSX(); // a package that cannot be read leaves nothing open
    return OpenXLSX(LoadPackageFile(FileName, kXlsxOpenFailed), FileName);
}

bool TXLSXProcessor::OpenXLSX(std::shared_ptr<const OoxmlPackage> Package, const QString& FileName) {
    CloseXLSX();
    // A null package returns false with everything already closed.
    if (!Package)
        return false;
    d->FOriginalFileName = FileName;
    d->FZipFile = std::move(Package);
    d->FIsOpen = true;
    try {
        const QByteArray* shared = d->FZipFile->find(kSharedStringsEntry);
        // The shared-strings entry is optional; an empty one is treated as absent.
        if (shared && !shared->isEmpty()) {
            d->FSharedStringsXML = std::make_unique<pugi::xml_document>();
            LoadXmlFromBytes(*d->FSharedStringsXML, *shared, kSharedStringsEntry.c_str());
            d->m_listsStale = true; // the text lists are built when first read
        }
    } catch (const DocumentError& e) {
        CloseXLSX();
        throw DocumentError(kXlsxOpenFailed + e.message());
    }
    d->FModified = false;
    d->FSharedStringsModified = false;
    return true;
}

bool TXLSXProcessor::SaveXLSX(const QString& FileName, bool Overwrite) {
    if (!d->FIsOpen)
        return false;
    // Builds entry name → new bytes for each part to replace, and hands the builder to
    // SavePackageFile.
    const auto changedParts = [this] {
        std::map<std::string, QByteArray> replaced;
        // Shared strings are written only when the package already had that entry.
        if (d->FSharedStringsModified && d->FSharedStringsXML && d->FZipFile->find(kSharedStringsEntry))
            replaced.emplace(kSharedStringsEntry, SaveXmlToBytes(*d->FSharedStringsXML));
        for (const auto& [n, sheet] : d->m_sheets) {
            if (sheet->modified)
                replaced.emplace(sheetEntry(n), SaveXmlToBytes(sheet->doc));
        }
        // Once loaded, the workbook part is written whether or not it was marked changed.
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
    const QString target = SavePackageFile(*d->FZipFile, FileName, d->FOriginalFileName, Overwrite,
                                           kXlsxSaveFailed, changedParts);
    // An empty target is a failure without a message; the modified flags stay set.
    if (target.isEmpty())
        return false;
    d->FModified = false;
    d->FSharedStringsModified = false;
    // Saving over the opened file reopens it, so later calls work on the package just written.
    if (target == d->FOriginalFileName) {
        CloseXLSX();
        OpenXLSX(target);
    }
    return true;
}

void TXLSXProcessor::VisitChangedParts(
    const std::function<void(const std::string& entry, pugi::xml_document& tree)>& visit) {
    // Visits shared strings, sheets, workbook and styles under the same conditions as save;
    // drawings and additions are not visited.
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

const std::vector<TXLSXProcessor::TypedCell>& TXLSXProcessor::TypedCells() const {
    return d->m_typedCells;
}

void TXLSXProcessor::VisitUnchangedTypedSheets(
    const std::function<void(const std::string& entry, pugi::xml_document& tree)>& visit) {
    if (!d->FIsOpen)
        return;
    // Distinct sheet numbers of the typed cells, sorted. Example: cells on sheets 2, 1, 2 visit
    // sheet 1, then sheet 2.
    std::vector<int> numbers;
    for (const TypedCell& c : d->m_typedCells) {
        if (std::find(numbers.begin(), numbers.end(), c.sheet) == numbers.end())
            numbers.push_back(c.sheet);
    }
    std::sort(numbers.begin(), numbers.end());
    for (const int n : numbers) {
        const auto it = d->m_sheets.find(n);
        // Only sheets already loaded and not modified; modified ones are shown by
        // VisitChangedParts.
        if (it != d->m_sheets.end() && !it->second->modified)
            visit(sheetEntry(n), it->second->doc);
    }
}

bool TXLSXProcessor::StylesAsRead(std::string& entry, const pugi::xml_document*& tree) {
    if (!d->FIsOpen)
        return false;
    if (d->m_styles && d->m_styles->modified)
        return false; // not as read any more
    const Impl::Styles& st = d->styles();
    // A styles part that is not in the package gives false, and entry and tree are left unchanged.
    if (!d->FZipFile->find(st.entry))
        return false; // added (or named and missing): left to the processor
    entry = st.entry;
    tree = &st.doc;
    return true;
}

void TXLSXProcessor::CloseXLSX() {
    d->close();
}

// Counts every entry matching the sheet name pattern and needs no open flag, only a package.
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

// SheetIndex is the number in the entry name, starting at 1, not a 0-based position.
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
    // Assumes sheets are numbered 1..count. Empty sheets are skipped. Example: text only in sheets
    // 1 and 3 gives "t1\r\n\r\n=== 工作表 3 ===\r\nt3".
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
    // A match in the shared strings sets the result but names no sheet, because the cells that use
    // the string are not looked up.
    for (const QString& s : d->sharedList()) {
        if (TextMatches(s, SearchText)) {
            found = true;
            break;
        }
    }
    for (const int n : d->allSheetNumbers()) {
        if (TextMatches(ReadSheetText(n), SearchText)) {
            found = true;
            // Appends without clearing, so the caller's list keeps any earlier entries.
            FoundSheets.append(n);
        }
    }
    return found;
}

namespace {
// In a cell a line break is a line feed; CR LF and CR become LF.
QString cellText(QString s) {
    // CR LF is handled first; otherwise "\r\n" would turn into two line feeds. Example:
    // "a\r\nb\rc" gives "a\nb\nc".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}
} // namespace

bool TXLSXProcessor::ReplaceText(const QString& SearchText, const QString& ReplaceText) {
    if (!d->FIsOpen)
        return false;
    // First-only mode: the first element changed ends the search.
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
    // When the pairs cannot be combined into one scan, each pair gets its own full pass in list
    // order. Text from an earlier pair can then be matched by a later one.
    if (pairs.size() > 1 && !TextMatcher::CanScanAsPlaceholders(pairs)) {
        int total = 0;
        for (const auto& pair : pairs)
            total += d->replace(TextMatcher(pair.first, pair.second), false);
        return total;
    }
    // Checked after the separate-pass branch, which only runs with more than one pair.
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
    // Number and date cells are filled first and picture anchors collected before the text pass,
    // while the placeholders are still present.
    d->fillTypedCells(Pairs, Kinds, anchors);
    // Picture placeholders leave the cells' text; the pictures come after it.
    ReplacementList text = Pairs;
    // Picture search texts are kept with an empty value, so the text pass removes the placeholder
    // from the cell.
    for (auto& [search, replace] : text) {
        if (KindOf(Kinds, search).type == kTypePicture)
            replace.clear();
    }
    const int steps = ReplaceAll(text);
    // Pictures are placed at the anchors found before the placeholders were removed.
    d->placePictures(Pairs, Kinds, anchors);
    return steps;
}

int TXLSXProcessor::TypedPlaceholders() const {
    return d->m_typed;
}

QStringList TXLSXProcessor::PlaceholderNames() {
    if (!d->FIsOpen)
        return {};
    // The shared strings and each sheet's fillable text are joined with line feeds, so no
    // placeholder can span two cells; sheets are loaded and cached here.
    QString text = d->sharedList().join(QLatin1Char('\n'));
    for (const int n : d->allSheetNumbers()) {
        if (Sheet* sheet = d->LoadSheet(n); sheet && sheet->doc.document_element())
            text += QLatin1Char('\n') + d->fillableText(*sheet);
    }
    return PlaceholderNamesIn(UnescapeXml(text));
}

} // namespace tess::produce
