/*
 * Turns number and date placeholder cells into number cells, and records the cells that hold
 * picture placeholders as anchors. fillTypedCells reads each sheet's cell text through cellString.
 * An exact number or date match is converted with NumberCell or DateCell, then styled through
 * styleWithFormat. styles() loads or creates the styles part once, and StyleWithFormat adds number
 * formats and cell styles, caching each result in StyleSheet::made. markRecalculate marks the
 * workbook for full recalculation and strips cached formula results from every sheet.
 */
#include "produce/XlsxWorkbook.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "produce/CellValues.h"

#include <QString>

namespace tess::produce {

// Number and date cells: a cell whose whole text is one placeholder of a number or date field
// becomes a number cell, with a number format added to the workbook's styles when it needs one.

using namespace xlsx;

namespace {

// Children of a workbook that come after its calcPr.
const char* const kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                    "smartTagPr",     "smartTagTypes",       "webPublishing",
                                    "fileRecoveryPr", "webPublishObjects",   "extLst"};

// Column and row (0-based) of a cell: from its reference ("B12"), else from its place.
void cellPosition(const pugi::xml_node& c, int& col, int& row) {
    // Example: "B12" gives col 2 and row 12, which become 1 and 11 below. "AA1" gives 1*26+1 = 27
    // and so column 26. The row loop stops at 10,000,000 so the number cannot overflow.
    const std::string_view ref = c.attribute("r").value();
    size_t i = 0;
    col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z')
        col = col * 26 + (ref[i++] - 'A' + 1);
    row = 0;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row < 10'000'000)
        row = row * 10 + (ref[i++] - '0');
    // The reference counts only if it is capital letters then digits, with nothing left over. An
    // absent, lowercase or too long reference falls back to counting.
    if (col > 0 && row > 0 && i == ref.size()) {
        --col;
        --row;
        return;
    }
    // Fallback: the column is the number of element siblings before the cell, which holds only
    // when the row lists its cells without gaps.
    col = 0;
    for (pugi::xml_node p = c.previous_sibling(); p; p = p.previous_sibling())
        col += p.type() == pugi::node_element ? 1 : 0;
    const pugi::xml_node r = c.parent();
    // A row's "r" is 1-based. A missing attribute reads as 0, giving -1, and the row is then found
    // by counting the element siblings before it.
    row = r.attribute("r").as_int(0) - 1;
    if (row < 0) {
        row = 0;
        for (pugi::xml_node p = r.previous_sibling(); p; p = p.previous_sibling())
            row += p.type() == pugi::node_element ? 1 : 0;
    }
}

} // namespace

// The cell's "t" is dropped so the value reads as a number, and each v and is child is removed.
// The new v takes the cell's prefix, so "x:c" gets "x:v".
void xlsx::MakeNumberCell(pugi::xml_node c, std::string_view number) {
    c.remove_attribute("t");
    std::string vName = "v";
    const std::string_view qname = c.name();
    if (const size_t colon = qname.find(':'); colon != std::string_view::npos)
        vName = std::string(qname.substr(0, colon + 1)) + "v";
    for (pugi::xml_node child = c.first_child(); child;) {
        // The next sibling is read before the removal, because a removed child can no longer be
        // followed.
        const pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_element && (LocalName(child) == "v" || LocalName(child) == "is"))
            c.remove_child(child);
        child = next;
    }
    SetElementText(c.prepend_child(vName.c_str()), number);
}

void xlsx::SetCellStyle(pugi::xml_node c, const char* value) {
    pugi::xml_attribute s = c.attribute("s");
    if (!s)
        s = c.append_attribute("s");
    s.set_value(value);
}

// Runs once per open workbook: a set m_workbook means the work is done. If workbook.xml is missing
// or has no root, nothing is marked and m_workbook stays empty, so a later call tries again.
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
    pugi::xml_node calc = ChildNamed(root, "calcPr");
    // A new calcPr goes before the first sibling listed in kAfterCalcPr to keep the workbook's
    // child order.
    if (!calc)
        calc = insertInOrder(root, "calcPr", kAfterCalcPr);
    pugi::xml_attribute a = calc.attribute("fullCalcOnLoad");
    if (!a)
        a = calc.append_attribute("fullCalcOnLoad");
    a.set_value("1");
    // The edited workbook is kept here, and its presence is what stops later calls.
    m_workbook = std::move(doc);
    FModified = true;
    // Not every program honours that mark (LibreOffice shows cached results as they are), so the
    // formulas' cached results go as well: a formula without one is always calculated.
    for (const int n : allSheetNumbers()) {
        Sheet* sheet = LoadSheet(n);
        if (!sheet)
            continue;
        if (dropFormulaResults(sheet->doc))
            sheet->modified = true;
    }
}

// Any cell with a formula gives false, even when its result is a string. Shared strings are
// indexed from the trimmed v text: "3" reads item 3 of FSharedStringsRawList. A non-number or
// out-of-range index gives false.
bool TXLSXProcessor::Impl::cellString(const pugi::xml_node& c, std::string& text) {
    text.clear();
    if (ChildNamed(c, "f"))
        return false;
    const std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") {
        const pugi::xml_node is = ChildNamed(c, "is");
        // For an inline string the text comes from the is element's runs, and the result says only
        // whether is exists.
        stringItemTexts(is, &text);
        return bool(is);
    }
    const pugi::xml_node v = ChildNamed(c, "v");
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
    // Called before the bounds check so that the raw list is current.
    sharedList();
    if (!ok || index < 0 || index >= FSharedStringsRawList.size())
        return false;
    text = FSharedStringsRawList.at(index).toStdString();
    return true;
}

// Number and date fields match a cell only when the cell's whole text equals the key; picture
// fields match anywhere in the text and add one anchor each. m_typed counts every match, and
// m_typedCells records each number or date match, including those that stay text.
void TXLSXProcessor::Impl::fillTypedCells(const ReplacementList& pairs, const PlaceholderKinds& kinds,
                                          std::vector<Anchor>& anchors) {
    struct Typed {
        size_t pair;
        PlaceholderKind kind;
        std::string plain, escaped;
    };
    // Each typed field keeps both its plain key and its XML-escaped form, and a cell's text is
    // compared with both.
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
        // The cells are gathered before any is changed. The walk does not descend into a cell, so
        // nothing inside one is visited.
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
            // Cells without a '[' in their text are skipped before any comparison.
            if (!cellString(c, text) || text.find('[') == std::string::npos)
                continue;
            for (const Typed& t : typed) {
                // Picture fields do not break the loop, so one cell can get anchors for several
                // pictures and still be checked against the other fields.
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
                // Recorded with the cell's style as it was before any change.
                m_typedCells.push_back(TXLSXProcessor::TypedCell{n, c.internal_object(), t.pair, t.kind,
                                                                 c.attribute("s").as_int(0)});
                const QString& value = pairs[t.pair].second;
                const std::optional<CellNumber> number =
                    t.kind.type == kTypeNumber ? NumberCell(value) : DateCell(value, t.kind.FormatStr);
                // A number shows as the record's text only with its own format; a cell that
                // cannot get one keeps the text.
                const int style =
                    number ? styleWithFormat(c.attribute("s").as_int(0), number->formatCode.toStdString())
                           : -1;
                // -1 means either that the value did not convert (nullopt) or that the styles part
                // cannot take the format. In both cases the cell keeps its text.
                if (style >= 0) {
                    MakeNumberCell(c, number->value.toStdString());
                    // The style attribute is written only when a different cell style was chosen.
                    if (style != c.attribute("s").as_int(0))
                        SetCellStyle(c, std::to_string(style).c_str());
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

// Updates only an existing count attribute. It counts numFmt children for numFmts and xf children
// for any other list (cellXfs here).
void setCount(pugi::xml_node list) {
    if (pugi::xml_attribute count = list.attribute("count"))
        count.set_value(childrenNamed(list, LocalName(list) == "numFmts" ? "numFmt" : "xf").size());
}

// Built-in formats that are the same in every program.
int builtinFormatId(const std::string& code) {
    // Any other code gives -1 and is then looked up in, or added to, the workbook's own formats.
    // Example: "0.00" gives 2.
    static const std::map<std::string, int> ids = {{"0", 1}, {"0.00", 2}, {"#,##0", 3}, {"#,##0.00", 4}};
    const auto it = ids.find(code);
    return it == ids.end() ? -1 : it->second;
}

} // namespace

// Loaded once and kept for later calls. The styles part is the first internal styles relationship
// of the workbook, resolved against workbook.xml.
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
    // A related part that is absent leaves doc empty, so StyleWithFormat returns -1 for every
    // cell.
    if (related)
        return *m_styles; // named but missing: nothing is added
    // No styles part: one is added, related from the workbook.
    if (!m_additions)
        m_additions = std::make_unique<PackageAdditions>(*FZipFile);
    // The default name is replaced when it already holds an addition, so the new part does not
    // overwrite one.
    if (m_additions->Has(m_styles->entry))
        m_styles->entry = m_additions->UniqueName("xl/styles", ".xml");
    m_styles->doc.load_string(kEmptyStyles, pugi::parse_default | pugi::parse_declaration);
    m_additions->EnsureOverride(m_styles->entry, kStylesContentType);
    m_additions->AddRelationship(workbook, kStylesRelType, m_styles->entry);
    m_styles->modified = true;
    return *m_styles;
}

int TXLSXProcessor::Impl::styleWithFormat(int style, const std::string& code) {
    return StyleWithFormat(styles(), style, code);
}

// Returns -1 when the root is not styleSheet, or when cellXfs is missing or has no xf. Results are
// cached by the normalised style and the code.
int xlsx::StyleWithFormat(StyleSheet& st, int style, const std::string& code) {
    pugi::xml_node root = st.doc.document_element();
    pugi::xml_node cellXfs = ChildNamed(root, "cellXfs");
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
    pugi::xml_node numFmts = ChildNamed(root, "numFmts");
    // Matches a format the workbook defines with the same code; if several match, the last one
    // wins.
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
        // The new id is one more than the larger of 163 and the highest existing numFmtId.
        // Example: ids 164 and 170 give 171; no ids give 164.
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
    // The base style is reused only if it already uses this format id, applies number formats and
    // has no quotePrefix. Otherwise a copy is appended.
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
        // The copy's index is the old number of xf children, because it is appended after them.
        // For example, 5 styles make the new one 5.
        result = int(xfs.size());
        setCount(cellXfs);
        st.modified = true;
    }
    st.made[{style, code}] = result;
    return result;
}

// The walk descends through every element down to the cells but not into them. Cells without an f
// child are left alone.
bool xlsx::dropFormulaResults(pugi::xml_document& sheet) {
    bool changed = false;
    WalkTree(sheet, [&](const pugi::xml_node& node) {
        if (node.type() != pugi::node_element)
            return false;
        if (LocalName(node) != "c")
            return true;
        if (!ChildNamed(node, "f"))
            return false;
        pugi::xml_node cell = node;
        // Every v child is removed, not just the first.
        for (pugi::xml_node v = ChildNamed(cell, "v"); v; v = ChildNamed(cell, "v")) {
            cell.remove_child(v);
            changed = true;
        }
        if (cell.remove_attribute("t"))
            changed = true; // the type of a result no longer there
        return false;
    });
    return changed;
}

} // namespace tess::produce
