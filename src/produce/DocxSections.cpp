// Resolving the sections of a Word base document for one record: a section that goes is cut out
// with its markers, one that stays loses its markers, a repeated one is copied once per line.
// The cut is made where the markers stand: inside a paragraph, between paragraphs, table rows or
// tables; a marker alone in its paragraph (or its table row) takes that paragraph (row) with it,
// so no empty line is left behind.
#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "produce/DocxPart.h"
#include "produce/Sections.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tess::produce {

namespace {

QString placeOf(const std::string& name, bool textBox) {
    QString place = QStringLiteral(u"正文");
    if (name.rfind("word/header", 0) == 0)
        place = QStringLiteral(u"页眉");
    else if (name.rfind("word/footer", 0) == 0)
        place = QStringLiteral(u"页脚");
    return textBox ? place + QStringLiteral(u"文本框") : place;
}

// A placeholder in a text: its name and where it stands, markers included.
struct Spot {
    QString name;
    size_t begin = 0, end = 0;
    size_t closer = 0; // where its closing marker begins
};

// The placeholders of a text in either form, in order; a name runs from an opening marker to
// the nearest closing one of the same form and holds neither.
std::vector<Spot> spotsIn(std::string_view text) {
    std::vector<Spot> spots;
    for (const MarkerForm& form : kMarkerForms) {
        size_t from = 0;
        while (true) {
            const size_t open = text.find(form.open, from);
            if (open == std::string_view::npos)
                break;
            const size_t close = text.find(form.close, open + form.open.size());
            if (close == std::string_view::npos)
                break;
            const size_t last = text.substr(0, close).rfind(form.open);
            const size_t begin = last + form.open.size();
            QString name = QString::fromUtf8(text.substr(begin, close - begin));
            if (form.escaped)
                name = UnescapeXml(name);
            spots.push_back({name, last, close + form.close.size(), close});
            from = close + form.close.size();
        }
    }
    std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.begin < b.begin; });
    return spots;
}

struct Placed {
    SectionMarker marker;
    pugi::xml_node paragraph;
    pugi::xml_node element; // the text element holding the marker (runs are merged first)
    size_t begin = 0, end = 0;
    std::string written; // the marker as it stands in the text
    // The text box holding the paragraph (its w:txbxContent), null in the part's own text; a
    // text box is a text of its own, whose markers pair among themselves.
    pugi::xml_node box;
    int depth = 0; // text boxes around the paragraph
};

// A place between the children of container: before ref (null: at its end).
struct Point {
    pugi::xml_node container;
    pugi::xml_node ref;
};

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Properties lead their element and go with both halves when it is split.
bool isProperty(const pugi::xml_node& n) {
    const std::string_view local = LocalName(n);
    return n.type() == pugi::node_element && (endsWith(local, "Pr") || local == "tblGrid");
}

// Whether n shows anything: text, a paragraph, a row, a picture… Empty runs left by merging,
// bookmarks and proofing marks do not.
bool isContent(const pugi::xml_node& n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
        return *n.value() != 0;
    if (n.type() != pugi::node_element || isProperty(n))
        return false;
    const std::string_view local = LocalName(n);
    if (local == "proofErr" || local == "bookmarkStart" || local == "bookmarkEnd" ||
        local == "lastRenderedPageBreak")
        return false;
    if (local == "t")
        return *ElementText(n) != 0;
    if (local == "r" || local == "hyperlink" || local == "smartTag" || local == "ins") {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (isContent(c))
                return true;
        return false;
    }
    return true;
}

bool anyContent(pugi::xml_node from, const pugi::xml_node& until) {
    for (; from && from != until; from = from.next_sibling())
        if (isContent(from))
            return true;
    return false;
}

void setText(pugi::xml_node t, const std::string& text) {
    SetElementText(t, text);
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ') && !t.attribute("xml:space"))
        t.append_attribute("xml:space") = "preserve";
}

void copyAttributes(const pugi::xml_node& from, pugi::xml_node to) {
    for (const pugi::xml_attribute& a : from.attributes()) {
        const std::string_view name = a.name();
        if (!name.ends_with(":paraId") && !name.ends_with(":textId"))
            to.append_attribute(a.name()) = a.value();
    }
}

class PartSections {
public:
    PartSections(DocxPart& part, const SectionShape& shape, const DetailShape& details)
        : m_part(part), m_shape(shape), m_details(details) {}

    // The markers of the part in document order.
    std::vector<Placed> scan() const {
        std::vector<Placed> placed;
        for (const pugi::xml_node& paragraph : m_part.Paragraphs()) {
            pugi::xml_node box;
            int depth = 0;
            for (pugi::xml_node n = paragraph.parent(); n; n = n.parent()) {
                if (m_part.IsWordElement(n, "txbxContent")) {
                    if (!box)
                        box = n;
                    ++depth;
                }
            }
            for (const pugi::xml_node& t : textsOf(paragraph)) {
                const std::string_view text = ElementText(t);
                if (text.find('[') == std::string_view::npos)
                    continue;
                for (const Spot& spot : spotsIn(text)) {
                    if (const std::optional<SectionMarker> m = SectionMarkerOf(spot.name))
                        placed.push_back({*m, paragraph, t, spot.begin, spot.end,
                                          std::string(text.substr(spot.begin, spot.end - spot.begin)), box,
                                          depth});
                }
            }
        }
        return placed;
    }

    // Resolves the innermost section: the first closing marker and the opening one before it.
    void resolve(const Placed& open, const Placed& close) {
        const SectionShape::Outcome* outcome = m_shape.find(open.marker.placeholderName);
        if (outcome && outcome->table.isEmpty() && outcome->copies == 1) {
            // A section that stays only loses its markers; nothing around it is split.
            dropMarker(close);
            dropMarker(open);
            return;
        }
        // The closing marker first: it may share a text element with the opening one, later.
        Point end = boundary(close);
        Point begin = boundary(open);
        pugi::xml_node common = settle(begin, end);
        lift(begin, common);
        lift(end, common);
        std::vector<pugi::xml_node> range;
        pugi::xml_node n = begin.ref;
        for (; n && n != end.ref; n = n.next_sibling())
            range.push_back(n);
        if (n != end.ref)
            throw DocumentError(QStringLiteral(u"底版中的区段无法展开"));
        const int copies = outcome ? outcome->copies : 0;
        if (outcome && !outcome->table.isEmpty()) {
            repeat(range, outcome->table, copies);
        } else if (copies == 0) {
            for (const pugi::xml_node& n : range)
                common.remove_child(n);
        }
        // A paragraph that held nothing but the section goes with it: no empty line is left.
        if (!range.empty() && copies == 0 && m_part.IsWordElement(common, "p") &&
            !anyContent(common.first_child(), pugi::xml_node()))
            common.parent().remove_child(common);
    }

    // A table cell, and a text box, must keep a paragraph.
    void fixEmptyCells() {
        std::vector<pugi::xml_node> empty;
        WalkTree(m_part.root(), [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (m_part.IsWordElement(n, "tc") || m_part.IsWordElement(n, "txbxContent")) {
                bool hasParagraph = false;
                for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                    hasParagraph =
                        hasParagraph || m_part.IsWordElement(c, "p") || m_part.IsWordElement(c, "tbl");
                if (!hasParagraph)
                    empty.push_back(n);
            }
            return true;
        });
        for (pugi::xml_node tc : empty) {
            const std::string name = tc.name();
            const size_t colon = name.find(':');
            tc.append_child(
                (colon == std::string::npos ? std::string("p") : name.substr(0, colon + 1) + "p").c_str());
        }
    }

private:
    // The text elements of a paragraph, not of paragraphs nested in it.
    std::vector<pugi::xml_node> textsOf(const pugi::xml_node& paragraph) const {
        std::vector<pugi::xml_node> list;
        WalkTree(paragraph, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element || m_part.IsWordElement(n, "p"))
                return false;
            if (m_part.IsWordElement(n, "t")) {
                list.push_back(n);
                return false;
            }
            return true;
        });
        return list;
    }

    // Whether node shows nothing but the marker: its text is the marker and it holds no
    // picture, object, nested paragraph or table.
    bool onlyMarker(const pugi::xml_node& node, const std::string& marker) const {
        std::string text;
        bool other = false;
        WalkTree(node, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            const std::string_view local = LocalName(n);
            if (local == "drawing" || local == "pict" || local == "object" || local == "tbl" ||
                (local == "p" && !m_part.IsWordElement(node, "tr")))
                other = true;
            if (m_part.IsWordElement(n, "t")) {
                text += ElementText(n);
                return false;
            }
            return !other;
        });
        return !other && QString::fromStdString(text).trimmed() == QString::fromStdString(marker);
    }

    // Takes a marker out: with its paragraph or row when it stands there alone.
    void dropMarker(const Placed& placed) {
        if (pugi::xml_node node = markerNode(placed)) {
            node.parent().remove_child(node);
            return;
        }
        std::string text = ElementText(placed.element);
        text.erase(placed.begin, placed.end - placed.begin);
        setText(placed.element, text);
    }

    // The paragraph or table row that holds nothing but the marker, else null.
    pugi::xml_node markerNode(const Placed& placed) const {
        if (!onlyMarker(placed.paragraph, placed.written))
            return pugi::xml_node();
        const pugi::xml_node cell = placed.paragraph.parent();
        if (m_part.IsWordElement(cell, "tc") && onlyMarker(cell.parent(), placed.written))
            return cell.parent();
        return placed.paragraph;
    }

    // Where the section begins (after the opening marker) or ends (before the closing one); the
    // marker is taken out, with its paragraph or row when it stands there alone.
    Point boundary(const Placed& placed) {
        if (const pugi::xml_node node = markerNode(placed)) {
            Point p{node.parent(), node.next_sibling()};
            p.container.remove_child(node);
            return p;
        }
        pugi::xml_node t = placed.element;
        const std::string text = ElementText(t);
        const std::string before = text.substr(0, placed.begin);
        const std::string after = text.substr(placed.end);
        pugi::xml_node run = t.parent();
        const bool contentBefore = !before.empty() || anyContent(run.first_child(), t);
        const bool contentAfter = !after.empty() || anyContent(t.next_sibling(), pugi::xml_node());
        if (!contentBefore) {
            setText(t, after);
            return {run.parent(), run};
        }
        if (!contentAfter) {
            setText(t, before);
            return {run.parent(), run.next_sibling()};
        }
        setText(t, before);
        pugi::xml_node second = run.parent().insert_child_after(run.name(), run);
        copyAttributes(run, second);
        for (pugi::xml_node c = run.first_child(); c && c != t; c = c.next_sibling())
            if (isProperty(c))
                second.append_copy(c);
        pugi::xml_node t2 = second.append_copy(t);
        setText(t2, after);
        for (pugi::xml_node c = t.next_sibling(); c;) {
            const pugi::xml_node next = c.next_sibling();
            second.append_move(c);
            c = next;
        }
        return {run.parent(), second};
    }

    static std::vector<pugi::xml_node> chain(pugi::xml_node n) {
        std::vector<pugi::xml_node> list;
        for (; n; n = n.parent())
            list.push_back(n);
        return list;
    }

    static pugi::xml_node commonAncestor(const pugi::xml_node& a, const pugi::xml_node& b) {
        const std::vector<pugi::xml_node> up = chain(a);
        for (pugi::xml_node n = b; n; n = n.parent()) {
            if (std::find(up.begin(), up.end(), n) != up.end())
                return n;
        }
        return pugi::xml_node();
    }

    // Table cells are never split: a boundary inside a cell of a row that the section leaves
    // moves to the row's edge, so that the section takes whole rows. Returns the node both
    // boundaries then lie in.
    pugi::xml_node settle(Point& begin, Point& end) const {
        while (true) {
            const pugi::xml_node common = commonAncestor(begin.container, end.container);
            bool moved = false;
            for (Point* p : {&begin, &end}) {
                pugi::xml_node cell;
                for (pugi::xml_node n = p->container; n && n != common; n = n.parent()) {
                    if (m_part.IsWordElement(n, "tc"))
                        cell = n;
                }
                if (!cell)
                    continue;
                const pugi::xml_node row = cell.parent();
                *p = p == &begin ? Point{row.parent(), row} : Point{row.parent(), row.next_sibling()};
                moved = true;
            }
            if (!moved)
                return common;
        }
    }

    // Moves a boundary up to ancestor, splitting the elements it lies inside (a paragraph in
    // two paragraphs, each with the paragraph's properties).
    void lift(Point& p, const pugi::xml_node& ancestor) {
        while (p.container && p.container != ancestor) {
            pugi::xml_node c = p.container;
            pugi::xml_node parent = c.parent();
            if (!anyContent(c.first_child(), p.ref)) {
                p = {parent, c};
            } else if (!anyContent(p.ref, pugi::xml_node())) {
                p = {parent, c.next_sibling()};
            } else {
                pugi::xml_node second = parent.insert_child_after(c.name(), c);
                copyAttributes(c, second);
                for (pugi::xml_node n = c.first_child(); n && n != p.ref; n = n.next_sibling())
                    if (isProperty(n))
                        second.append_copy(n);
                for (pugi::xml_node n = p.ref; n;) {
                    const pugi::xml_node next = n.next_sibling();
                    second.append_move(n);
                    n = next;
                }
                // A section break belongs to the paragraph that ends the section of the page.
                if (m_part.IsWordElement(c, "p")) {
                    for (pugi::xml_node pr = c.first_child(); pr; pr = pr.next_sibling()) {
                        if (!m_part.IsWordElement(pr, "pPr"))
                            continue;
                        for (pugi::xml_node s = pr.first_child(); s;) {
                            const pugi::xml_node next = s.next_sibling();
                            if (m_part.IsWordElement(s, "sectPr"))
                                pr.remove_child(s);
                            s = next;
                        }
                    }
                }
                p = {parent, second};
            }
        }
    }

    void repeat(const std::vector<pugi::xml_node>& range, const QString& table, int copies) {
        if (range.empty())
            return;
        int index = -1;
        for (size_t i = 0; i < m_details.tables.size(); ++i) {
            if (m_details.tables[i].name == table)
                index = int(i);
        }
        pugi::xml_node parent = range.front().parent();
        qint64 size = 0;
        for (const pugi::xml_node& n : range)
            size += NodeCount(n);
        m_added += size * copies;
        if (m_added > kMaxAddedNodes)
            throw DocumentError(QStringLiteral(u"明细行太多，文档超出大小限制"));
        for (int line = 1; line <= copies; ++line) {
            for (const pugi::xml_node& n : range) {
                pugi::xml_node copy = parent.insert_copy_before(n, range.front());
                if (!copy)
                    throw DocumentError(QStringLiteral(u"明细行复制失败"));
                DropWordUniqueIds(copy);
                if (index >= 0)
                    renameForLine(copy, index, line);
            }
        }
        for (const pugi::xml_node& n : range)
            parent.remove_child(n);
    }

    // The detail placeholders of the table in a copy get the line mark and number just before
    // their closing marker.
    void renameForLine(const pugi::xml_node& copy, int table, int line) const {
        const std::string suffix = kLineMarkU8 + std::to_string(line);
        std::vector<pugi::xml_node> texts;
        if (m_part.IsWordElement(copy, "t"))
            texts.push_back(copy);
        WalkTree(copy, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (m_part.IsWordElement(n, "t")) {
                texts.push_back(n);
                return false;
            }
            return true;
        });
        for (const pugi::xml_node& t : texts) {
            std::string text = ElementText(t);
            std::vector<size_t> at;
            for (const Spot& spot : spotsIn(text)) {
                if (DetailPlaceholderTable(m_details, spot.name) == table)
                    at.push_back(spot.closer);
            }
            if (at.empty())
                continue;
            std::sort(at.rbegin(), at.rend());
            for (const size_t pos : at)
                text.insert(pos, suffix);
            SetElementText(t, text);
        }
    }

    DocxPart& m_part;
    const SectionShape& m_shape;
    const DetailShape& m_details;
    qint64 m_added = 0;
};

QByteArray expandPart(const std::string& entry, const QByteArray& bytes, const SectionShape& shape,
                      const DetailShape& details) {
    DocxPart part(entry, bytes);
    if (!part.root())
        return QByteArray();
    part.MergePlaceholderRuns();
    PartSections sections(part, shape, details);
    std::vector<Placed> placed = sections.scan();
    if (placed.empty())
        return QByteArray();
    // The part's own text and each text box pair their markers among themselves: a section
    // cannot begin in one and end in another.
    std::vector<pugi::xml_node> boxes;
    for (const Placed& p : placed) {
        if (std::find(boxes.begin(), boxes.end(), p.box) == boxes.end())
            boxes.push_back(p.box);
    }
    for (const pugi::xml_node& box : boxes) {
        std::vector<SectionMarker> markers;
        for (const Placed& p : placed) {
            if (p.box == box)
                markers.push_back(p.marker);
        }
        const QString error = SectionPairingError(markers, placeOf(entry, bool(box)));
        if (!error.isEmpty())
            throw DocumentError(error);
    }
    // Text boxes first, the deepest first, so that a section around a text box is copied or cut
    // with nothing left to resolve inside; within a text, innermost first: the first closing
    // marker closes the opening one just before it.
    while (!placed.empty()) {
        const auto deepest = std::max_element(
            placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.depth < b.depth; });
        std::vector<const Placed*> text;
        for (const Placed& p : placed) {
            if (p.box == deepest->box)
                text.push_back(&p);
        }
        size_t close = 0;
        while (text[close]->marker.kind != SectionMarker::Kind::Close)
            ++close;
        sections.resolve(*text[close - 1], *text[close]);
        const size_t before = placed.size();
        placed = sections.scan();
        if (placed.size() + 2 != before)
            throw DocumentError(QStringLiteral(u"底版中的区段无法展开"));
    }
    sections.fixEmptyCells();
    return part.Serialize();
}

} // namespace

std::map<std::string, QByteArray> ExpandDocxSections(const OoxmlPackage& package, const SectionShape& shape,
                                                     const DetailShape& details) {
    std::map<std::string, QByteArray> changed;
    for (const OoxmlPackage::Entry& entry : package.entries()) {
        if (entry.name != "word/document.xml" && !IsHeaderOrFooterPart(entry.name))
            continue;
        QByteArray bytes = expandPart(entry.name, entry.data, shape, details);
        if (!bytes.isEmpty())
            changed.emplace(entry.name, std::move(bytes));
    }
    return changed;
}

} // namespace tess::produce
