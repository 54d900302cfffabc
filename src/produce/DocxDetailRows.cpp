// Repeating the detail rows of a Word base document: each table row that holds placeholders of
// one detail table is copied once per line, and the copies' placeholders are renamed for their
// line, so that filling then treats every line's values as ordinary search texts.
#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "produce/DetailFill.h"
#include "produce/DocxPart.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

namespace tess::produce {

namespace {

struct Found {
    QString name;
    size_t closer = 0; // where the closing marker begins in the paragraph's text
};

// The placeholders of a paragraph's text; a name runs from an opening marker to the nearest
// closing one of the same form and holds neither.
std::vector<Found> placeholdersIn(std::string_view text) {
    std::vector<Found> found;
    for (const MarkerForm& form : kMarkerForms) {
        size_t from = 0;
        while (true) {
            size_t open = text.find(form.open, from);
            if (open == std::string_view::npos)
                break;
            const size_t close = text.find(form.close, open + form.open.size());
            if (close == std::string_view::npos)
                break;
            // A later opening marker before the closing one starts the placeholder there.
            const size_t last = text.substr(0, close).rfind(form.open);
            open = last;
            const size_t begin = open + form.open.size();
            QString name = QString::fromUtf8(text.substr(begin, close - begin));
            if (form.escaped)
                name = UnescapeXml(name);
            found.push_back({name, close});
            from = close + form.close.size();
        }
    }
    return found;
}

// The text elements of one paragraph with their text joined; paragraphs nested in it (text
// boxes) are paragraphs of their own.
struct ParagraphText {
    std::vector<pugi::xml_node> elements; // those with text
    std::vector<size_t> starts;           // where each begins in text
    std::string text;
};

ParagraphText paragraphText(const DocxPart& part, const pugi::xml_node& paragraph) {
    ParagraphText p;
    WalkTree(paragraph, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element || part.IsWordElement(n, "p"))
            return false;
        if (!part.IsWordElement(n, "t"))
            return true;
        const std::string_view t = ElementText(n);
        if (!t.empty()) {
            p.elements.push_back(n);
            p.starts.push_back(p.text.size());
            p.text += t;
        }
        return false;
    });
    return p;
}

pugi::xml_node nearestRow(const DocxPart& part, pugi::xml_node n) {
    for (n = n.parent(); n; n = n.parent()) {
        if (n.type() == pugi::node_element && part.IsWordElement(n, "tr"))
            return n;
    }
    return pugi::xml_node();
}

// The paragraphs whose nearest row is row (a nested table's rows keep theirs).
std::vector<pugi::xml_node> paragraphsOf(const DocxPart& part, const pugi::xml_node& row) {
    std::vector<pugi::xml_node> list;
    WalkTree(row, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element)
            return false;
        if (part.IsWordElement(n, "p") && nearestRow(part, n) == row)
            list.push_back(n);
        return true;
    });
    return list;
}

// Renames the placeholders of table in a copy of its row for line number `line`: the line mark
// and number go just before each closing marker, so that either form stays that form.
void renameForLine(const DocxPart& part, const pugi::xml_node& row, const DetailShape& shape, int table,
                   int line) {
    const std::string suffix = kLineMarkU8 + std::to_string(line);
    for (const pugi::xml_node& paragraph : paragraphsOf(part, row)) {
        ParagraphText p = paragraphText(part, paragraph);
        std::vector<size_t> at;
        for (const Found& f : placeholdersIn(p.text)) {
            if (DetailPlaceholderTable(shape, f.name) == table)
                at.push_back(f.closer);
        }
        // From the right, so that the positions before stay where they are.
        std::sort(at.rbegin(), at.rend());
        for (const size_t pos : at) {
            const size_t k =
                size_t(std::upper_bound(p.starts.begin(), p.starts.end(), pos) - p.starts.begin() - 1);
            std::string text = ElementText(p.elements[k]);
            text.insert(pos - p.starts[k], suffix);
            SetElementText(p.elements[k], text);
        }
    }
}

// The part with its detail rows repeated; empty when it has none.
QByteArray repeatInPart(const std::string& entry, const QByteArray& bytes, const DetailShape& shape) {
    DocxPart part(entry, bytes);
    if (!part.root())
        return QByteArray();
    part.MergePlaceholderRuns();
    // The tables each row refers to, from the paragraphs whose nearest row it is.
    std::vector<pugi::xml_node> rows;
    std::vector<std::set<int>> tables;
    for (const pugi::xml_node& paragraph : part.Paragraphs()) {
        const pugi::xml_node row = nearestRow(part, paragraph);
        if (!row)
            continue;
        const ParagraphText p = paragraphText(part, paragraph);
        for (const Found& f : placeholdersIn(p.text)) {
            const int t = DetailPlaceholderTable(shape, f.name);
            if (t < 0)
                continue;
            const auto it = std::find(rows.begin(), rows.end(), row);
            if (it == rows.end()) {
                rows.push_back(row);
                tables.push_back({t});
            } else {
                tables[size_t(it - rows.begin())].insert(t);
            }
        }
    }
    // A row of two tables cannot be repeated for both: it stays as written. A detail row inside
    // another is copied with it.
    std::vector<std::pair<pugi::xml_node, int>> repeated;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (tables[i].size() == 1)
            repeated.emplace_back(rows[i], *tables[i].begin());
    }
    std::erase_if(repeated, [&](const std::pair<pugi::xml_node, int>& r) {
        for (pugi::xml_node up = nearestRow(part, r.first); up; up = nearestRow(part, up)) {
            for (const auto& other : repeated) {
                if (other.first == up)
                    return true;
            }
        }
        return false;
    });
    if (repeated.empty())
        return QByteArray();
    qint64 added = 0;
    for (const auto& [row, table] : repeated) {
        const int lines = shape.tables[size_t(table)].lines;
        added += NodeCount(row) * lines;
        if (added > kMaxAddedNodes)
            throw DocumentError(QStringLiteral(u"明细行太多，文档超出大小限制"));
        pugi::xml_node parent = row.parent();
        for (int line = 1; line <= lines; ++line) {
            pugi::xml_node copy = parent.insert_copy_before(row, row);
            if (!copy)
                throw DocumentError(QStringLiteral(u"明细行复制失败"));
            DropWordUniqueIds(copy);
            renameForLine(part, copy, shape, table, line);
        }
        parent.remove_child(row);
    }
    return part.Serialize();
}

} // namespace

std::map<std::string, QByteArray> RepeatDocxDetailRows(const OoxmlPackage& package,
                                                       const DetailShape& shape) {
    std::map<std::string, QByteArray> changed;
    if (shape.empty())
        return changed;
    for (const OoxmlPackage::Entry& entry : package.entries()) {
        if (entry.name != "word/document.xml" && !IsHeaderOrFooterPart(entry.name))
            continue;
        QByteArray bytes = repeatInPart(entry.name, entry.data, shape);
        if (!bytes.isEmpty())
            changed.emplace(entry.name, std::move(bytes));
    }
    return changed;
}

} // namespace tess::produce
