#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "produce/DetailFill.h"
#include "produce/OoxmlText.h"
#include "produce/Sections.h"
#include "produce/XlsxWorkbook.h"

#include <QSet>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace tess::produce {

// Detail rows of workbooks: a worksheet row holding detail placeholders of one table (or a block
// of rows a section encloses) is repeated once per line, and everything that refers to rows
// moves with them: cell references in formulas of every sheet, defined names, merged ranges,
// conditional formats, validations, hyperlinks, filters, tables and drawings. A reference to the
// template row from outside it grows to cover every copy (=SUM(F5:F5) becomes =SUM(F5:F7)); a
// formula inside the row or block refers to its own copy (=D5*E5 becomes =D6*E6 in the second
// copy).

using namespace xlsx;

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
const char* const kRefError = "#REF!";

// ---- References in formulas ----

struct RefPart {
    int col = 0, row = 0; // 1-based; 0 when the part has none
    bool absCol = false, absRow = false;
    bool hasCol() const { return col > 0; }
    bool hasRow() const { return row > 0; }
};

// A reference as a formula writes it: a cell, or a range of cells, rows or columns.
struct Ref {
    std::optional<std::string> sheet; // the sheet it names, unquoted
    RefPart a, b;
    bool range = false;
};

// The new text of a reference (after its sheet), or nullopt to keep it as written.
using RefEdit = std::function<std::optional<std::string>(const Ref&)>;

bool isAlpha(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isNameChar(unsigned char c) {
    return isAlpha(c) || isDigit(c) || c == '_' || c == '.' || c == '\\' || c == '$' || c == '?' || c >= 0x80;
}

std::string columnName(int col) {
    std::string s;
    for (; col > 0; col = (col - 1) / 26)
        s.insert(s.begin(), char('A' + (col - 1) % 26));
    return s;
}

// One part of a reference at s[i]: "$A$1", "A1", "A", "$5"; the index after it, or npos.
size_t parsePart(std::string_view s, size_t i, RefPart& p) {
    p = RefPart();
    size_t j = i;
    bool dollar = false;
    if (j < s.size() && s[j] == '$') {
        dollar = true;
        ++j;
    }
    int col = 0, letters = 0;
    while (j < s.size() && isAlpha(s[j]) && letters < 4) {
        col = col * 26 + (std::toupper(static_cast<unsigned char>(s[j])) - 'A' + 1);
        ++letters;
        ++j;
    }
    if (letters > 3 || col > kMaxCols)
        return std::string_view::npos;
    if (letters > 0) {
        p.col = col;
        p.absCol = dollar;
        dollar = false;
        if (j < s.size() && s[j] == '$') {
            dollar = true;
            ++j;
        }
    }
    long row = 0;
    int digits = 0;
    while (j < s.size() && isDigit(s[j]) && digits < 8) {
        row = row * 10 + (s[j] - '0');
        ++digits;
        ++j;
    }
    if (digits > 0) {
        if (row < 1 || row > kMaxRows)
            return std::string_view::npos;
        p.row = int(row);
        p.absRow = dollar;
    } else if (dollar || letters == 0) {
        return std::string_view::npos;
    }
    return j;
}

// Whether a reference may end before s[i]: a name, a call or a table's column would go on.
bool endsThere(std::string_view s, size_t i) {
    return i >= s.size() || !(isNameChar(s[i]) || s[i] == '(' || s[i] == '[' || s[i] == '!');
}

// A reference at s[i]; the index after it, or npos.
size_t parseRef(std::string_view s, size_t i, Ref& ref) {
    const size_t e1 = parsePart(s, i, ref.a);
    if (e1 == std::string_view::npos)
        return e1;
    if (e1 < s.size() && s[e1] == ':') {
        const size_t e2 = parsePart(s, e1 + 1, ref.b);
        const bool same = ref.b.hasCol() == ref.a.hasCol() && ref.b.hasRow() == ref.a.hasRow();
        if (e2 != std::string_view::npos && same && endsThere(s, e2)) {
            ref.range = true;
            return e2;
        }
    }
    if (!ref.a.hasCol() || !ref.a.hasRow() || !endsThere(s, e1))
        return std::string_view::npos;
    return e1;
}

std::string partText(const RefPart& p) {
    std::string s;
    if (p.hasCol())
        s += (p.absCol ? "$" : "") + columnName(p.col);
    if (p.hasRow())
        s += (p.absRow ? "$" : "") + std::to_string(p.row);
    return s;
}

std::string refText(const Ref& ref) {
    return ref.range ? partText(ref.a) + ":" + partText(ref.b) : partText(ref.a);
}

// The formula with every reference passed through edit. String literals, array constants,
// error values, function names and structured references are left as written; references into
// another workbook ("[1]Sheet!A1") too.
std::string rewriteFormula(std::string_view s, const RefEdit& edit) {
    std::string out;
    out.reserve(s.size() + 8);
    size_t i = 0;
    bool external = false;
    // A reference at s[at] (after its sheet, if any): written edited, or as it stands.
    const auto reference = [&](size_t at, const std::optional<std::string>& sheet) -> size_t {
        Ref ref;
        ref.sheet = sheet;
        const size_t end = parseRef(s, at, ref);
        if (end == std::string_view::npos)
            return at;
        std::optional<std::string> text;
        if (!external)
            text = edit(ref);
        out += text ? *text : std::string(s.substr(at, end - at));
        return end;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            size_t j = i + 1;
            while (j < s.size()) {
                if (s[j] == '"' && (j + 1 >= s.size() || s[j + 1] != '"'))
                    break;
                j += s[j] == '"' ? 2 : 1;
            }
            j = std::min(j + 1, s.size());
            out.append(s.substr(i, j - i));
            i = j;
            external = false;
            continue;
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            int depth = 0;
            size_t j = i;
            bool quoted = false;
            for (; j < s.size(); ++j) {
                if (s[j] == '"')
                    quoted = !quoted;
                if (quoted)
                    continue;
                if (s[j] == c)
                    ++depth;
                else if (s[j] == close && --depth == 0)
                    break;
            }
            j = std::min(j + 1, s.size());
            out.append(s.substr(i, j - i));
            i = j;
            // "[1]Sheet1!A1": a reference into another workbook follows.
            external = c == '[' && i < s.size() && (isNameChar(s[i]) || s[i] == '\'');
            continue;
        }
        if (c == '#') {
            size_t j = i + 1;
            while (j < s.size() && (isAlpha(s[j]) || s[j] == '/' || s[j] == '0' || s[j] == '_'))
                ++j;
            if (j < s.size() && (s[j] == '!' || s[j] == '?'))
                ++j;
            out.append(s.substr(i, j - i));
            i = j;
            external = false;
            continue;
        }
        if (c == '\'') {
            std::string name;
            size_t j = i + 1;
            while (j < s.size()) {
                if (s[j] == '\'') {
                    if (j + 1 < s.size() && s[j + 1] == '\'') {
                        name += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                name += s[j++];
            }
            j = std::min(j + 1, s.size());
            out.append(s.substr(i, j - i));
            i = j;
            if (i < s.size() && s[i] == '!') {
                out += '!';
                const size_t end = reference(i + 1, name);
                i = end;
            }
            external = false;
            continue;
        }
        if (isNameChar(static_cast<unsigned char>(c))) {
            size_t e = i;
            while (e < s.size() && isNameChar(static_cast<unsigned char>(s[e])))
                ++e;
            if (e < s.size() && s[e] == '!') {
                out.append(s.substr(i, e - i + 1));
                i = reference(e + 1, std::string(s.substr(i, e - i)));
            } else if (e < s.size() && s[e] == '(') {
                out.append(s.substr(i, e - i));
                i = e;
            } else {
                const size_t end = reference(i, std::nullopt);
                if (end == i) {
                    out.append(s.substr(i, e - i));
                    i = e;
                } else {
                    i = end;
                }
            }
            external = false;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// ---- Rows of a sheet as they move ----

struct Repeat {
    int row = 0;   // 1-based, in the template
    int lines = 0; // copies
    int table = 0; // index in the shape
    // The table has no line: the row stays, hidden and with its detail cells emptied, so that
    // totals over it read 0 rather than a broken reference.
    bool empty = false;
    int span = 1; // rows of the block repeated together: row .. row + span - 1
    // A row that goes (a section that goes, a marker) but that a formula names alone: it stays
    // hidden with every cell emptied, so that the formula reads nothing rather than a broken
    // reference or the row that moved into its place.
    bool clear = false;
    bool holds(int r) const { return r >= row && r < row + span; }
};

// The repeated rows of one sheet, by row.
struct RowMap {
    std::vector<Repeat> repeats;

    // The repeat row belongs to, alone or in a block.
    const Repeat* at(int row) const {
        auto it = std::upper_bound(repeats.begin(), repeats.end(), row,
                                   [](int v, const Repeat& r) { return v < r.row; });
        if (it == repeats.begin())
            return nullptr;
        --it;
        return it->holds(row) ? &*it : nullptr;
    }
    Repeat* at(int row) { return const_cast<Repeat*>(std::as_const(*this).at(row)); }
    // Where row now starts, in the first copy of its block (for a row without copies: where the
    // row after it now is).
    long first(int row) const {
        long delta = 0;
        for (const Repeat& r : repeats) {
            if (r.row >= row || r.holds(row))
                break;
            delta += long(r.span) * (r.lines - 1);
        }
        return row + delta;
    }
    // Where row stands in copy `copy` (from 1) of its block.
    long copyOf(int row, int copy) const {
        const Repeat* r = at(row);
        return first(row) + (r ? long(r->span) * (copy - 1) : 0);
    }
    // Where row stands in the last copy of its block (first - 1 for a row without copies).
    long last(int row) const {
        const Repeat* r = at(row);
        return first(row) + (r ? long(r->span) * (r->lines - 1) : 0);
    }
};

// Where a formula stands: in copy `copy` (from 1) of a repeated row or block of table `table`, or
// outside.
struct Place {
    int table = -1;
    int copy = 0;
};

// A row reference from place: a relative reference from inside a copy to a repeated row of its
// own table (or a row of its own block) is that row in the same copy.
std::optional<long> ownCopy(const RowMap& rows, int row, bool absolute, const Place& place) {
    const Repeat* r = rows.at(row);
    if (!r || absolute || place.copy <= 0 || r->table != place.table || place.copy > r->lines)
        return std::nullopt;
    return rows.copyOf(row, place.copy);
}

// A reference to rows of the sheet mapped by rows, as it reads once they moved; "#REF!" when
// every row it named is gone; nullopt when it stays as written.
std::optional<std::string> moveRef(Ref ref, const RowMap& rows, const Place& place) {
    if (!ref.a.hasRow())
        return std::nullopt; // whole columns
    if (!ref.range) {
        long row = 0;
        if (const auto own = ownCopy(rows, ref.a.row, ref.a.absRow, place)) {
            row = *own;
        } else {
            row = rows.first(ref.a.row);
        }
        if (row == ref.a.row)
            return std::nullopt;
        if (row > kMaxRows)
            return std::string(kRefError);
        ref.a.row = int(row);
        return refText(ref);
    }
    if (ref.a.row > ref.b.row)
        std::swap(ref.a.row, ref.b.row);
    const auto ownA = ownCopy(rows, ref.a.row, ref.a.absRow, place);
    const auto ownB = ownCopy(rows, ref.b.row, ref.b.absRow, place);
    const long start = ownA ? *ownA : rows.first(ref.a.row);
    const long end = ownB ? *ownB : rows.last(ref.b.row);
    if (start > end || end > kMaxRows)
        return std::string(kRefError);
    if (start == ref.a.row && end == ref.b.row)
        return std::nullopt;
    ref.a.row = int(start);
    ref.b.row = int(end);
    return refText(ref);
}

// The sheets of the workbook whose rows move, by name as formulas compare them (any case).
struct Moves {
    std::map<QString, const RowMap*> byName;
    const RowMap* named(const std::string& sheet) const {
        const auto it = byName.find(QString::fromStdString(sheet).toCaseFolded());
        return it == byName.end() ? nullptr : it->second;
    }
};

// A formula of the sheet mapped by own (null: a sheet whose rows stay) after the rows moved.
std::optional<std::string> moveFormula(std::string_view formula, const Moves& moves, const RowMap* own,
                                       const Place& place) {
    bool changed = false;
    std::string out = rewriteFormula(formula, [&](const Ref& ref) -> std::optional<std::string> {
        const RowMap* rows = ref.sheet ? moves.named(*ref.sheet) : own;
        if (!rows)
            return std::nullopt;
        auto text = moveRef(ref, *rows, ref.sheet ? Place() : place);
        changed = changed || text.has_value();
        return text;
    });
    return changed ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

// A list of ranges ("A1:B2 D5"); ranges whose rows are all gone are dropped. With grow, a cell
// of a repeated row becomes the range of its copies (a validation of a line's cell holds for
// every line), and cells of a repeated block become their ranges in each copy.
std::string moveSqref(std::string_view sqref, const RowMap& rows, bool grow) {
    std::string out;
    size_t i = 0;
    while (i < sqref.size()) {
        while (i < sqref.size() && sqref[i] == ' ')
            ++i;
        size_t e = i;
        while (e < sqref.size() && sqref[e] != ' ')
            ++e;
        if (e == i)
            break;
        const std::string_view item = sqref.substr(i, e - i);
        Ref ref;
        std::string moved(item);
        const bool parsed = parseRef(item, 0, ref) == item.size();
        const Repeat* block = parsed && ref.a.hasRow() ? rows.at(ref.a.row) : nullptr;
        if (grow && block && block->span > 1 && block->lines > 0 && (!ref.range || block->holds(ref.b.row))) {
            // Cells of a block of rows are the same cells in each of its copies.
            moved.clear();
            for (int n = 1; n <= block->lines; ++n) {
                Ref copy = ref;
                copy.a.row = int(rows.copyOf(ref.a.row, n));
                if (ref.range)
                    copy.b.row = int(rows.copyOf(ref.b.row, n));
                moved += (n > 1 ? " " : "") + refText(copy);
            }
        } else if (parsed) {
            if (grow && !ref.range && ref.a.hasRow() && rows.at(ref.a.row)) {
                ref.range = true;
                ref.b = ref.a;
            }
            if (auto text = moveRef(ref, rows, Place()))
                moved = *text;
        }
        if (moved != kRefError) {
            if (!out.empty())
                out += ' ';
            out += moved;
        }
        i = e;
    }
    return out;
}

// Relative references moved by rows and columns, as a shared formula reads in each of its cells.
std::string shiftFormula(std::string_view formula, int rows, int cols) {
    return rewriteFormula(formula, [&](const Ref& in) -> std::optional<std::string> {
        Ref ref = in;
        for (RefPart* p : {&ref.a, &ref.b}) {
            if (p == &ref.b && !ref.range)
                break;
            if (p->hasRow() && !p->absRow)
                p->row += rows;
            if (p->hasCol() && !p->absCol)
                p->col += cols;
            if ((p->hasRow() && (p->row < 1 || p->row > kMaxRows)) ||
                (p->hasCol() && (p->col < 1 || p->col > kMaxCols)))
                return std::string(kRefError);
        }
        return refText(ref);
    });
}

// ---- Worksheet XML ----

std::vector<pugi::xml_node> children(const pugi::xml_node& parent, std::string_view local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c) == local)
            out.push_back(c);
    return out;
}

// Column and row of a cell reference ("B12"); false for anything else.
bool cellRef(std::string_view text, int& col, int& row) {
    RefPart p;
    if (parsePart(text, 0, p) != text.size() || !p.hasCol() || !p.hasRow() || p.absCol || p.absRow)
        return false;
    col = p.col;
    row = p.row;
    return true;
}

void setAttribute(pugi::xml_node node, const char* name, const std::string& value) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(value.c_str());
}

void setText(pugi::xml_node node, const std::string& text) {
    SetElementText(node, text);
}

struct SheetPart {
    std::string entry;
    std::string name;    // as the workbook names it
    std::string sheetId; // the workbook's id of it
    pugi::xml_document doc;
    bool fillable = false; // the processor fills it: rows may be repeated
    bool modified = false;
    RowMap rows;
    int lastRow = 0; // the last row as written
};

// Every row and cell gets its reference written out (rows and cells may leave theirs implied).
void numberRowsAndCells(const pugi::xml_node& sheetData) {
    int row = 0;
    for (pugi::xml_node r : children(sheetData, "row")) {
        const int given = r.attribute("r").as_int(0);
        row = given > 0 ? given : row + 1;
        setAttribute(r, "r", std::to_string(row));
        int col = 0;
        for (pugi::xml_node c : children(r, "c")) {
            int cc = 0, cr = 0;
            col = cellRef(c.attribute("r").value(), cc, cr) ? cc : col + 1;
            setAttribute(c, "r", columnName(col) + std::to_string(row));
        }
    }
}

class Repeater {
public:
    Repeater(const OoxmlPackage& package, const DetailShape& shape, const SectionShape* sections = nullptr)
        : m_package(package), m_shape(shape), m_sections(sections) {}
    std::map<std::string, QByteArray> run();

private:
    void resolveSections(SheetPart& sheet, const pugi::xml_node& sheetData);
    bool readWorkbook();
    void loadSharedStrings();
    QString cellText(const pugi::xml_node& c);
    int rowTable(const pugi::xml_node& row);
    QString renamed(const QString& text, int table, int line) const;
    bool renameItem(pugi::xml_node item, int table, int line) const;
    void renameCell(pugi::xml_node c, int table, int line);
    void emptyDetailCell(pugi::xml_node c, int table);
    void unshareFormulas(SheetPart& sheet);
    void repeatRows(SheetPart& sheet);
    void moveSheetElements(SheetPart& sheet);
    void moveFormulasOutsideRows(SheetPart& sheet);
    void moveRelatedParts(SheetPart& sheet);
    void keepNamedRows();
    RowMap* rowsOfSheet(const std::string& name);
    void moveDefinedNames();
    void moveChartSources();
    void dropCachedResults();
    void rebuildCalcChain();
    pugi::xml_document* part(const std::string& entry);
    std::string relatedTarget(const std::string& from, const std::string& id);

    const OoxmlPackage& m_package;
    const DetailShape& m_shape;
    const SectionShape* m_sections; // null: the workbook's markers are left as written
    pugi::xml_document m_workbook;
    bool m_workbookModified = false;
    std::vector<std::unique_ptr<SheetPart>> m_sheets;
    Moves m_moves;
    std::unique_ptr<pugi::xml_document> m_shared;
    std::vector<pugi::xml_node> m_items; // the si of the shared strings, by index
    QStringList m_itemTexts;
    std::map<std::pair<int, int>, int> m_renamedItems;                  // (si, line) -> new si
    std::map<std::string, std::unique_ptr<pugi::xml_document>> m_parts; // other parts changed
    std::map<std::string, std::unique_ptr<pugi::xml_document>> m_rels;
};

pugi::xml_document* Repeater::part(const std::string& entry) {
    if (const auto it = m_parts.find(entry); it != m_parts.end())
        return it->second.get();
    const QByteArray* bytes = m_package.find(entry);
    if (!bytes)
        return nullptr;
    auto doc = std::make_unique<pugi::xml_document>();
    LoadXmlFromBytes(*doc, *bytes, entry.c_str());
    return m_parts.emplace(entry, std::move(doc)).first->second.get();
}

std::string Repeater::relatedTarget(const std::string& from, const std::string& id) {
    const std::string relsName = RelsPathOf(from);
    auto it = m_rels.find(relsName);
    if (it == m_rels.end()) {
        auto doc = std::make_unique<pugi::xml_document>();
        if (const QByteArray* bytes = m_package.find(relsName))
            LoadXmlFromBytes(*doc, *bytes, relsName.c_str());
        it = m_rels.emplace(relsName, std::move(doc)).first;
    }
    for (const pugi::xml_node& r : children(it->second->document_element(), "Relationship")) {
        if (id == r.attribute("Id").value() &&
            std::strcmp(r.attribute("TargetMode").value(), "External") != 0)
            return ResolveTarget(from, r.attribute("Target").value());
    }
    return std::string();
}

// The relationship id an element carries (r:id under any prefix).
std::string relationshipId(const pugi::xml_node& node) {
    for (const pugi::xml_attribute& a : node.attributes()) {
        const std::string_view name = a.name();
        if (name.size() > 3 && name.substr(name.size() - 3) == ":id")
            return a.value();
    }
    return std::string();
}

bool Repeater::readWorkbook() {
    const std::string workbook = "xl/workbook.xml";
    const QByteArray* bytes = m_package.find(workbook);
    if (!bytes)
        return false;
    LoadXmlFromBytes(m_workbook, *bytes, workbook.c_str());
    const pugi::xml_node sheets = ChildNamed(m_workbook.document_element(), "sheets");
    std::set<std::string> seen;
    for (const pugi::xml_node& s : children(sheets, "sheet")) {
        const std::string entry = relatedTarget(workbook, relationshipId(s));
        const QByteArray* sheetBytes = entry.empty() ? nullptr : m_package.find(entry);
        if (!sheetBytes || !seen.insert(entry).second)
            continue;
        auto sheet = std::make_unique<SheetPart>();
        sheet->entry = entry;
        sheet->name = s.attribute("name").value();
        sheet->sheetId = s.attribute("sheetId").value();
        sheet->fillable = sheetNumber(entry) > 0;
        LoadXmlFromBytes(sheet->doc, *sheetBytes, entry.c_str());
        m_sheets.push_back(std::move(sheet));
    }
    // Sheets the workbook does not list are filled all the same, so their rows repeat too.
    for (const OoxmlPackage::Entry& e : m_package.entries()) {
        if (sheetNumber(e.name) == 0 || !seen.insert(e.name).second)
            continue;
        auto sheet = std::make_unique<SheetPart>();
        sheet->entry = e.name;
        sheet->fillable = true;
        LoadXmlFromBytes(sheet->doc, e.data, e.name.c_str());
        m_sheets.push_back(std::move(sheet));
    }
    return true;
}

void Repeater::loadSharedStrings() {
    const QByteArray* bytes = m_package.find(kSharedStringsEntry);
    if (!bytes || bytes->isEmpty())
        return;
    m_shared = std::make_unique<pugi::xml_document>();
    LoadXmlFromBytes(*m_shared, *bytes, kSharedStringsEntry.c_str());
    for (const pugi::xml_node& si : children(m_shared->document_element(), "si")) {
        std::string raw;
        stringItemTexts(si, &raw);
        m_items.push_back(si);
        m_itemTexts.append(QString::fromStdString(raw));
    }
}

// The literal value of a cell that is no shared string, when filling replaces in it: a string
// ("str"), or any other value that does not begin with a digit (as the processor decides).
QString literalText(const pugi::xml_node& c) {
    const pugi::xml_node v = ChildNamed(c, "v");
    const std::string_view text = ElementText(v);
    if (text.empty() ||
        (std::strcmp(c.attribute("t").value(), "str") != 0 && text[0] >= '0' && text[0] <= '9'))
        return QString();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The text a cell shows as written, when it is a string the processor fills.
QString Repeater::cellText(const pugi::xml_node& c) {
    if (ChildNamed(c, "f"))
        return QString();
    const std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") {
        std::string raw;
        stringItemTexts(ChildNamed(c, "is"), &raw);
        return QString::fromStdString(raw);
    }
    const pugi::xml_node v = ChildNamed(c, "v");
    if (type == "s") {
        bool ok = false;
        const int index = QString::fromUtf8(ElementText(v)).trimmed().toInt(&ok);
        return ok && index >= 0 && index < m_itemTexts.size() ? m_itemTexts.at(index) : QString();
    }
    return literalText(c);
}

// The detail names in a text: plain, or shown escaped ("[&lt;货物.品名&gt;]").
QStringList detailNamesIn(const QString& text) {
    QStringList names = PlaceholderNamesIn(text);
    if (text.contains(QLatin1Char('&')))
        names += PlaceholderNamesIn(UnescapeXml(text));
    return names;
}

// The table whose placeholders a row holds; -1 when it holds none, or those of several tables.
int Repeater::rowTable(const pugi::xml_node& row) {
    int table = -1;
    for (const pugi::xml_node& c : children(row, "c")) {
        const QString text = cellText(c);
        if (!text.contains(QStringLiteral("[<")) && !text.contains(QStringLiteral("[&lt;")))
            continue;
        for (const QString& name : detailNamesIn(text)) {
            const int t = DetailPlaceholderTable(m_shape, name);
            if (t < 0)
                continue;
            if (table >= 0 && t != table)
                return -1; // a row of two tables is left alone
            table = t;
        }
    }
    return table;
}

QString Repeater::renamed(const QString& text, int table, int line) const {
    QString out = text;
    for (const QString& name : detailNamesIn(text)) {
        QString column;
        if (DetailPlaceholderTable(m_shape, name, &column) != table)
            continue;
        const QString from = MakePlaceholder(name);
        const QString to = LineSearchText(name, line);
        out.replace(from, to);
        out.replace(EscapeXml(from), EscapeXml(to));
    }
    return out;
}

// Renames in a string item (si, is); the text goes into its first text element, as filling
// writes it.
bool Repeater::renameItem(pugi::xml_node item, int table, int line) const {
    std::string raw;
    const std::vector<pugi::xml_node> texts = stringItemTexts(item, &raw);
    const QString before = QString::fromStdString(raw);
    const QString after = renamed(before, table, line);
    if (texts.empty() || after == before)
        return false;
    const std::string text = after.toStdString();
    setText(texts[0], text);
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.find('\n') != std::string::npos))
        setAttribute(texts[0], "xml:space", "preserve");
    for (size_t i = 1; i < texts.size(); ++i)
        setText(texts[i], "");
    return true;
}

void Repeater::renameCell(pugi::xml_node c, int table, int line) {
    if (ChildNamed(c, "f"))
        return;
    const std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") {
        renameItem(ChildNamed(c, "is"), table, line);
        return;
    }
    pugi::xml_node v = ChildNamed(c, "v");
    if (type != "s") {
        const QString before = literalText(c);
        if (before.isEmpty())
            return;
        const QString after = renamed(before, table, line);
        if (after != before)
            setText(v, after.toStdString());
        return;
    }
    bool ok = false;
    const int index = QString::fromUtf8(ElementText(v)).trimmed().toInt(&ok);
    if (!ok || index < 0 || size_t(index) >= m_items.size())
        return;
    // Each line's cells get a string of their own, appended to the shared strings.
    int made = -1;
    if (const auto it = m_renamedItems.find({index, line}); it != m_renamedItems.end()) {
        made = it->second;
    } else {
        if (renamed(m_itemTexts.at(index), table, line) == m_itemTexts.at(index))
            return;
        pugi::xml_node copy = m_shared->document_element().append_copy(m_items[size_t(index)]);
        renameItem(copy, table, line);
        made = int(m_items.size());
        m_items.push_back(copy);
        std::string raw;
        stringItemTexts(copy, &raw);
        m_itemTexts.append(QString::fromStdString(raw));
        m_renamedItems[{index, line}] = made;
    }
    setText(v, std::to_string(made));
}

// A cell holding detail placeholders of table loses its value (keeping its style); with table
// -1, any cell loses its value and formula.
void Repeater::emptyDetailCell(pugi::xml_node c, int table) {
    if (table >= 0) {
        const QString text = cellText(c);
        if (text.isEmpty() || renamed(text, table, 1) == text)
            return;
    }
    c.remove_attribute("t");
    for (const char* name : {"v", "is", "f"})
        if (pugi::xml_node n = ChildNamed(c, name))
            c.remove_child(n);
}

// Shared formulas of the sheet become formulas of their own cells: rows that move apart
// could no longer share them.
void Repeater::unshareFormulas(SheetPart& sheet) {
    struct Master {
        int col = 0, row = 0;
        std::string text;
    };
    std::map<std::string, Master> masters;
    std::vector<std::pair<pugi::xml_node, std::pair<int, int>>> followers;
    WalkTree(sheet.doc, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element)
            return false;
        if (LocalName(n) != "c")
            return true;
        pugi::xml_node f = ChildNamed(n, "f");
        int col = 0, row = 0;
        if (!f || std::strcmp(f.attribute("t").value(), "shared") != 0 ||
            !cellRef(n.attribute("r").value(), col, row))
            return false;
        const std::string si = f.attribute("si").value();
        bool has = false;
        const char* text = ElementText(f, &has);
        if (has && *text && !masters.count(si))
            masters[si] = Master{col, row, text};
        else
            followers.push_back({f, {col, row}});
        return false;
    });
    for (const auto& [f, at] : followers) {
        const auto it = masters.find(f.attribute("si").value());
        if (it != masters.end())
            setText(f, shiftFormula(it->second.text, at.second - it->second.row, at.first - it->second.col));
    }
    WalkTree(sheet.doc, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element)
            return false;
        if (LocalName(n) != "f")
            return true;
        if (std::strcmp(n.attribute("t").value(), "shared") == 0) {
            pugi::xml_node f = n;
            f.remove_attribute("t");
            f.remove_attribute("si");
            f.remove_attribute("ref");
            sheet.modified = true;
        }
        return false;
    });
}

// A cell's formula (and an array formula's range) as it reads from place after the rows moved.
void moveCellFormula(pugi::xml_node c, const Moves& moves, const RowMap* own, const Place& place,
                     bool& modified) {
    pugi::xml_node f = ChildNamed(c, "f");
    if (!f)
        return;
    bool has = false;
    const char* text = ElementText(f, &has);
    if (has && *text) {
        if (auto moved = moveFormula(text, moves, own, place)) {
            setText(f, *moved);
            modified = true;
        }
    }
    if (pugi::xml_attribute ref = f.attribute("ref"); ref && own) {
        Ref r;
        const std::string_view value = ref.value();
        if (parseRef(value, 0, r) == value.size()) {
            if (auto moved = moveRef(r, *own, place)) {
                ref.set_value(moved->c_str());
                modified = true;
            }
        }
    }
}

void Repeater::repeatRows(SheetPart& sheet) {
    pugi::xml_node sheetData = ChildNamed(sheet.doc.document_element(), "sheetData");
    std::vector<pugi::xml_node> rows = children(sheetData, "row");
    std::vector<int> written; // the rows' numbers as written, before any moves
    for (const pugi::xml_node& row : rows)
        written.push_back(row.attribute("r").as_int());
    std::set<const Repeat*> done;
    for (size_t index = 0; index < rows.size(); ++index) {
        pugi::xml_node row = rows[index];
        const int r = written[index];
        if (const Repeat* rep = sheet.rows.at(r)) {
            if (rep->lines == 0) {
                sheetData.remove_child(row); // a section that goes, or its marker row
                continue;
            }
            if (!done.insert(rep).second)
                continue; // a later row of a block already repeated
            // The rows of the block as written (rows left out of the sheet stay empty in each copy).
            std::vector<pugi::xml_node> block;
            std::vector<int> numbers;
            for (size_t i = 0; i < rows.size(); ++i) {
                if (rep->holds(written[i])) {
                    block.push_back(rows[i]);
                    numbers.push_back(written[i]);
                }
            }
            // Copies from the template as read, then each made its line's.
            std::vector<std::vector<pugi::xml_node>> copies{block};
            pugi::xml_node after = block.back();
            for (int n = 2; n <= rep->lines; ++n) {
                std::vector<pugi::xml_node> copy;
                for (const pugi::xml_node& b : block) {
                    after = sheetData.insert_copy_after(b, after);
                    copy.push_back(after);
                }
                copies.push_back(std::move(copy));
            }
            for (int n = 1; n <= rep->lines; ++n) {
                for (size_t i = 0; i < block.size(); ++i) {
                    pugi::xml_node copy = copies[size_t(n - 1)][i];
                    const long at = sheet.rows.copyOf(numbers[i], n);
                    setAttribute(copy, "r", std::to_string(at));
                    for (pugi::xml_node c : children(copy, "c")) {
                        int col = 0, cr = 0;
                        cellRef(c.attribute("r").value(), col, cr);
                        setAttribute(c, "r", columnName(col) + std::to_string(at));
                        if (rep->empty)
                            emptyDetailCell(c, rep->table);
                        else
                            renameCell(c, rep->table, n);
                        moveCellFormula(c, m_moves, &sheet.rows, Place{rep->table, n}, sheet.modified);
                    }
                    if (rep->empty)
                        setAttribute(copy, "hidden", "1");
                }
            }
            continue;
        }
        const long at = sheet.rows.first(r);
        setAttribute(row, "r", std::to_string(at));
        for (pugi::xml_node c : children(row, "c")) {
            int col = 0, cr = 0;
            cellRef(c.attribute("r").value(), col, cr);
            setAttribute(c, "r", columnName(col) + std::to_string(at));
            moveCellFormula(c, m_moves, &sheet.rows, Place(), sheet.modified);
        }
    }
    sheet.modified = true;
}

// Ranges, formulas and positions outside the cells: in the worksheet itself and, for a sheet
// whose rows stay, only its formulas that name a moved sheet.
void moveElements(pugi::xml_node root, const Moves& moves, const RowMap* own, bool& modified) {
    std::vector<pugi::xml_node> emptied;
    std::vector<pugi::xml_node> merges;
    WalkTree(root, [&](const pugi::xml_node& node) {
        if (node.type() != pugi::node_element)
            return false;
        const std::string_view local = LocalName(node);
        if (local == "sheetData")
            return false;
        pugi::xml_node n = node;
        if (local == "f" || local == "formula" || local == "formula1" || local == "formula2") {
            bool has = false;
            const char* text = ElementText(n, &has);
            if (has && *text) {
                if (auto moved = moveFormula(text, moves, own, Place())) {
                    setText(n, *moved);
                    modified = true;
                }
            }
            return false;
        }
        if (!own)
            return true;
        if (local == "mergeCell") {
            merges.push_back(n);
            return false;
        }
        if (local == "sqref") {
            const std::string before = ElementText(n);
            const std::string after = moveSqref(before, *own, true);
            if (after != before) {
                setText(n, after);
                modified = true;
                if (after.empty())
                    emptied.push_back(n.parent());
            }
            return false;
        }
        for (const char* name : {"sqref", "ref", "activeCell", "topLeftCell"}) {
            pugi::xml_attribute a = n.attribute(name);
            if (!a)
                continue;
            const std::string before = a.value();
            // A comment, the active cell and the view's corner stay single cells.
            const bool grow =
                std::strcmp(name, "sqref") == 0 || (std::strcmp(name, "ref") == 0 && local != "comment");
            const std::string after = moveSqref(before, *own, grow);
            if (after == before)
                continue;
            modified = true;
            if (after.empty())
                emptied.push_back(n);
            else
                a.set_value(after.c_str());
        }
        if (local == "brk" && LocalName(n.parent()) == "rowBreaks") {
            const int id = n.attribute("id").as_int(0);
            if (id > 0 && own->last(id) != id) {
                setAttribute(n, "id", std::to_string(std::max(0L, own->last(id))));
                modified = true;
            }
        }
        return true;
    });
    // A merged range inside a repeated row or block is merged again in every copy.
    for (pugi::xml_node m : merges) {
        Ref ref;
        const std::string value = m.attribute("ref").value();
        if (parseRef(value, 0, ref) != value.size() || !ref.range || !ref.a.hasRow())
            continue;
        const Repeat* r = own->at(ref.a.row);
        const bool inside = r && r->holds(ref.b.row);
        if (inside && r->lines == 0) {
            emptied.push_back(m); // its row is gone
            modified = true;
            continue;
        }
        if (inside) {
            for (int n = r->lines; n >= 2; --n) {
                Ref copy = ref;
                copy.a.row = int(own->copyOf(ref.a.row, n));
                copy.b.row = int(own->copyOf(ref.b.row, n));
                setAttribute(m.parent().insert_copy_after(m, m), "ref", refText(copy));
            }
            Ref first = ref;
            first.a.row = int(own->first(ref.a.row));
            first.b.row = int(own->first(ref.b.row));
            setAttribute(m, "ref", refText(first));
            modified = true;
            continue;
        }
        if (auto moved = moveRef(ref, *own, Place())) {
            modified = true;
            if (*moved == kRefError)
                emptied.push_back(m);
            else
                setAttribute(m, "ref", *moved);
        }
    }
    for (pugi::xml_node e : emptied)
        e.parent().remove_child(e);
    if (own) {
        for (const char* list : {"mergeCells", "dataValidations", "hyperlinks"}) {
            pugi::xml_node l = ChildNamed(root, list);
            if (!l)
                continue;
            const size_t count = std::count_if(
                l.begin(), l.end(), [](const pugi::xml_node& c) { return c.type() == pugi::node_element; });
            if (count == 0)
                root.remove_child(l);
            else if (pugi::xml_attribute a = l.attribute("count"))
                a.set_value(count);
        }
    }
}

void Repeater::moveSheetElements(SheetPart& sheet) {
    moveElements(sheet.doc.document_element(), m_moves, sheet.rows.repeats.empty() ? nullptr : &sheet.rows,
                 sheet.modified);
}

void Repeater::moveFormulasOutsideRows(SheetPart& sheet) {
    WalkTree(sheet.doc, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element)
            return false;
        if (LocalName(n) != "c")
            return true;
        moveCellFormula(n, m_moves, nullptr, Place(), sheet.modified);
        return false;
    });
}

// Drawings anchored below move down; tables and comments of the sheet follow their rows.
void Repeater::moveRelatedParts(SheetPart& sheet) {
    const pugi::xml_node root = sheet.doc.document_element();
    const RowMap& rows = sheet.rows;
    for (const pugi::xml_node& d : children(root, "drawing")) {
        const std::string name = relatedTarget(sheet.entry, relationshipId(d));
        pugi::xml_document* drawing = name.empty() ? nullptr : part(name);
        if (!drawing)
            continue;
        for (pugi::xml_node anchor : drawing->document_element().children()) {
            if (anchor.type() != pugi::node_element)
                continue;
            pugi::xml_node from = ChildNamed(ChildNamed(anchor, "from"), "row");
            pugi::xml_node to = ChildNamed(ChildNamed(anchor, "to"), "row");
            const int a = std::atoi(ElementText(from)) + 1;
            const int b = to ? std::atoi(ElementText(to)) + 1 : a;
            if (!from || a < 1 || b < a)
                continue;
            // A drawing inside one repeated row or block stays with the first line; one over
            // several rows spans what they became.
            const long newA = rows.first(a);
            const long newB =
                a == b || !rows.at(b) || rows.at(a) == rows.at(b) ? rows.first(b) : rows.last(b);
            setText(from, std::to_string(newA - 1));
            if (to)
                setText(to, std::to_string(std::max(newA, newB) - 1));
        }
    }
    for (const pugi::xml_node& parts : children(root, "tableParts")) {
        for (const pugi::xml_node& t : children(parts, "tablePart")) {
            const std::string name = relatedTarget(sheet.entry, relationshipId(t));
            if (pugi::xml_document* table = name.empty() ? nullptr : part(name)) {
                bool changed = false;
                moveElements(*table, m_moves, &rows, changed);
            }
        }
    }
    const std::string relsName = RelsPathOf(sheet.entry);
    if (const QByteArray* bytes = m_package.find(relsName)) {
        pugi::xml_document rels;
        LoadXmlFromBytes(rels, *bytes, relsName.c_str());
        for (const pugi::xml_node& r : children(rels.document_element(), "Relationship")) {
            const std::string_view type = r.attribute("Type").value();
            if (type.size() < 9 || type.substr(type.size() - 9) != "/comments")
                continue;
            const std::string name = ResolveTarget(sheet.entry, r.attribute("Target").value());
            if (pugi::xml_document* comments = name.empty() ? nullptr : part(name)) {
                bool changed = false;
                moveElements(*comments, m_moves, &rows, changed);
            }
        }
    }
}

// Every cell formula of a sheet as it reads in its own cell (a shared formula spelled out for
// each cell that shares it), with the cell's row.
void forEachCellFormula(const pugi::xml_document& doc,
                        const std::function<void(int row, std::string_view)>& fn) {
    struct Master {
        int col = 0, row = 0;
        std::string text;
    };
    std::map<std::string, Master> masters;
    struct Cell {
        pugi::xml_node f;
        int col = 0, row = 0;
    };
    std::vector<Cell> cells;
    WalkTree(doc, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element)
            return false;
        if (LocalName(n) != "c")
            return true;
        const pugi::xml_node f = ChildNamed(n, "f");
        int col = 0, row = 0;
        if (!f || !cellRef(n.attribute("r").value(), col, row))
            return false;
        bool has = false;
        const char* text = ElementText(f, &has);
        if (std::strcmp(f.attribute("t").value(), "shared") == 0 && has && *text &&
            !masters.count(f.attribute("si").value()))
            masters[f.attribute("si").value()] = Master{col, row, text};
        cells.push_back({f, col, row});
        return false;
    });
    for (const Cell& c : cells) {
        bool has = false;
        const char* text = ElementText(c.f, &has);
        if (has && *text) {
            fn(c.row, text);
        } else if (std::strcmp(c.f.attribute("t").value(), "shared") == 0) {
            const auto it = masters.find(c.f.attribute("si").value());
            if (it != masters.end())
                fn(c.row, shiftFormula(it->second.text, c.row - it->second.row, c.col - it->second.col));
        }
    }
}

RowMap* Repeater::rowsOfSheet(const std::string& name) {
    const QString folded = QString::fromStdString(name).toCaseFolded();
    for (auto& sheet : m_sheets) {
        if (!sheet->name.empty() && !sheet->rows.repeats.empty() &&
            QString::fromStdString(sheet->name).toCaseFolded() == folded)
            return &sheet->rows;
    }
    return nullptr;
}

// Rows that go (of a section that goes, or a marker) but that a formula names alone, every row of
// one of its references going, stay hidden with their cells emptied: the formula then reads
// nothing, where it would read "#REF!" or the row that moved into the place. Formulas in rows
// that go go with them.
void Repeater::keepNamedRows() {
    const auto keepIfGone = [](RowMap& rows, int a, int b) {
        std::vector<Repeat*> gone;
        for (int r = a; r <= b;) {
            Repeat* rep = rows.at(r);
            if (!rep || rep->lines != 0)
                return;
            gone.push_back(rep);
            r = rep->row + rep->span;
        }
        for (Repeat* rep : gone)
            *rep = Repeat{rep->row, 1, -1, true, rep->span, true};
    };
    const auto visit = [&](std::string_view formula, RowMap* own) {
        rewriteFormula(formula, [&](const Ref& ref) -> std::optional<std::string> {
            RowMap* rows = ref.sheet ? rowsOfSheet(*ref.sheet) : own;
            if (rows && ref.a.hasRow()) {
                const int b = ref.range ? ref.b.row : ref.a.row;
                keepIfGone(*rows, std::min(ref.a.row, b), std::max(ref.a.row, b));
            }
            return std::nullopt;
        });
    };
    for (auto& sheet : m_sheets) {
        RowMap* own = sheet->rows.repeats.empty() ? nullptr : &sheet->rows;
        forEachCellFormula(sheet->doc, [&](int row, std::string_view formula) {
            const Repeat* at = own ? own->at(row) : nullptr;
            if (!at || at->lines > 0)
                visit(formula, own);
        });
        // Conditional formats and validations.
        WalkTree(sheet->doc, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element || LocalName(n) == "sheetData")
                return false;
            const std::string_view local = LocalName(n);
            if (local == "formula" || local == "formula1" || local == "formula2") {
                visit(ElementText(n), own);
                return false;
            }
            return true;
        });
    }
    const pugi::xml_node names = ChildNamed(m_workbook.document_element(), "definedNames");
    for (const pugi::xml_node& n : children(names, "definedName"))
        visit(ElementText(n), nullptr);
    for (const OoxmlPackage::Entry& e : m_package.entries()) {
        const std::string_view name = e.name;
        if (name.rfind("xl/charts/chart", 0) != 0 || name.size() < 4 ||
            name.substr(name.size() - 4) != ".xml")
            continue;
        pugi::xml_document chart;
        LoadXmlFromBytes(chart, e.data, e.name.c_str());
        WalkTree(chart, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (LocalName(n) == "f") {
                visit(ElementText(n), nullptr);
                return false;
            }
            return true;
        });
    }
}

void Repeater::moveDefinedNames() {
    const pugi::xml_node names = ChildNamed(m_workbook.document_element(), "definedNames");
    for (pugi::xml_node n : children(names, "definedName")) {
        bool has = false;
        const char* text = ElementText(n, &has);
        if (!has || !*text)
            continue;
        if (auto moved = moveFormula(text, m_moves, nullptr, Place())) {
            setText(n, *moved);
            m_workbookModified = true;
        }
    }
}

// Charts read their series from ranges of sheets; they follow the rows too (their cached points
// are read again when the workbook is calculated).
void Repeater::moveChartSources() {
    for (const OoxmlPackage::Entry& e : m_package.entries()) {
        const std::string_view name = e.name;
        if (name.rfind("xl/charts/chart", 0) != 0 || name.size() < 4 ||
            name.substr(name.size() - 4) != ".xml")
            continue;
        pugi::xml_document* chart = part(e.name);
        if (!chart)
            continue;
        bool changed = false;
        moveElements(*chart, m_moves, nullptr, changed);
        if (!changed)
            m_parts.erase(e.name);
    }
}

// Results of formulas would show the template's values: every formula loses its cached result
// and the workbook is calculated when opened.
void Repeater::dropCachedResults() {
    for (auto& sheet : m_sheets) {
        if (dropFormulaResults(sheet->doc))
            sheet->modified = true;
    }
    static const char* const kAfterCalcPr[] = {"oleSize",        "customWorkbookViews", "pivotCaches",
                                               "smartTagPr",     "smartTagTypes",       "webPublishing",
                                               "fileRecoveryPr", "webPublishObjects",   "extLst"};
    pugi::xml_node root = m_workbook.document_element();
    pugi::xml_node calc = ChildNamed(root, "calcPr");
    if (!calc)
        calc = insertInOrder(root, "calcPr", kAfterCalcPr);
    setAttribute(calc, "fullCalcOnLoad", "1");
    m_workbookModified = true;
}

// The calculation chain lists the cells holding formulas; it is written again for where they
// are now.
void Repeater::rebuildCalcChain() {
    std::string entry;
    const std::string workbook = "xl/workbook.xml";
    const std::string relsName = RelsPathOf(workbook);
    if (const QByteArray* bytes = m_package.find(relsName)) {
        pugi::xml_document rels;
        LoadXmlFromBytes(rels, *bytes, relsName.c_str());
        for (const pugi::xml_node& r : children(rels.document_element(), "Relationship")) {
            const std::string_view type = r.attribute("Type").value();
            if (type.size() >= 10 && type.substr(type.size() - 10) == "/calcChain")
                entry = ResolveTarget(workbook, r.attribute("Target").value());
        }
    }
    pugi::xml_document* chain = entry.empty() ? nullptr : part(entry);
    if (!chain || !chain->document_element())
        return;
    pugi::xml_node root = chain->document_element();
    const std::string cName =
        std::string(root.name()).find(':') == std::string::npos
            ? std::string("c")
            : std::string(root.name()).substr(0, std::string(root.name()).find(':') + 1) + "c";
    while (pugi::xml_node c = root.first_child())
        root.remove_child(c);
    for (const auto& sheet : m_sheets) {
        if (sheet->sheetId.empty())
            continue; // not a sheet of the workbook
        WalkTree(sheet->doc, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (LocalName(n) != "c")
                return true;
            if (ChildNamed(n, "f")) {
                pugi::xml_node c = root.append_child(cName.c_str());
                c.append_attribute("r") = n.attribute("r").value();
                c.append_attribute("i") = sheet->sheetId.c_str();
            }
            return false;
        });
    }
}

// Sections of a worksheet: their markers stand in rows of their own, which go; the rows between
// stay, go, or (over a detail table) repeat once per line as a detail row does, several rows
// together as a block.
void Repeater::resolveSections(SheetPart& sheet, const pugi::xml_node& sheetData) {
    struct Found {
        int row = 0;
        SectionMarker marker;
    };
    std::vector<Found> found;
    std::vector<int> rows;
    for (const pugi::xml_node& row : children(sheetData, "row")) {
        const int r = row.attribute("r").as_int();
        rows.push_back(r);
        for (const pugi::xml_node& c : children(row, "c")) {
            const QString text = cellText(c);
            if (!text.contains(QStringLiteral("[<")) && !text.contains(QStringLiteral("[&lt;")))
                continue;
            // Markers shown escaped ("[&lt;#担保人&gt;]") are markers too, as filling finds them.
            const QString plain = text.contains(QLatin1Char('&')) ? UnescapeXml(text) : text;
            for (const QString& name : PlaceholderNamesInOrder(plain))
                if (const std::optional<SectionMarker> m = SectionMarkerOf(name))
                    found.push_back({r, *m});
        }
    }
    if (found.empty())
        return;
    const QString place = QStringLiteral(u"工作表“%1”").arg(QString::fromStdString(sheet.name));
    std::vector<SectionMarker> markers;
    for (const Found& f : found)
        markers.push_back(f.marker);
    const QString error = SectionPairingError(markers, place);
    if (!error.isEmpty())
        throw DocumentError(error);
    struct Section {
        int first = 0, last = 0; // the marker rows
        const Found* open = nullptr;
    };
    std::vector<Section> sections;
    std::vector<const Found*> stack;
    std::set<int> markerRows;
    for (const Found& f : found) {
        markerRows.insert(f.row);
        if (f.marker.kind != SectionMarker::Kind::Close) {
            stack.push_back(&f);
        } else {
            sections.push_back({stack.back()->row, f.row, stack.back()});
            stack.pop_back();
        }
    }
    const auto add = [&](int row, int lines, int table) {
        sheet.rows.repeats.push_back(Repeat{row, lines, table, false});
    };
    const auto tableOf = [&](const QString& name) {
        for (size_t t = 0; t < m_shape.tables.size(); ++t)
            if (m_shape.tables[t].name == name)
                return int(t);
        throw DocumentError(QStringLiteral(u"底版中的区段无法展开"));
    };
    // A section over a detail table enclosing several rows repeats them as one block: every row
    // between its markers, once per line. It holds no other section.
    std::vector<Repeat> blocks;
    for (const Section& s : sections) {
        const SectionShape::Outcome* outcome = m_sections->find(s.open->marker.placeholderName);
        if (!outcome || outcome->copies == 0 || outcome->table.isEmpty())
            continue;
        const int inside = int(std::count_if(rows.begin(), rows.end(), [&](int x) {
            return x > s.first && x < s.last && !markerRows.count(x);
        }));
        if (inside <= 1)
            continue;
        for (const int m : markerRows)
            if (m > s.first && m < s.last)
                throw DocumentError(QStringLiteral(u"%1中按明细表重复的多行区段不能再包含其他区段：%2")
                                        .arg(place, s.open->marker.text()));
        // Inside a section that goes, its rows go with it.
        const bool goes = std::any_of(sections.begin(), sections.end(), [&](const Section& o) {
            const SectionShape::Outcome* out = m_sections->find(o.open->marker.placeholderName);
            return o.first < s.first && o.last > s.last && (!out || out->copies == 0);
        });
        if (!goes)
            blocks.push_back(
                Repeat{s.first + 1, outcome->copies, tableOf(outcome->table), false, s.last - s.first - 1});
    }
    for (const Repeat& b : blocks)
        sheet.rows.repeats.push_back(b);
    for (const int r : rows) {
        if (std::any_of(blocks.begin(), blocks.end(), [&](const Repeat& b) { return b.holds(r); }))
            continue;
        if (markerRows.count(r)) {
            add(r, 0, -1);
            continue;
        }
        // A section that goes takes the row; a section over a table without lines keeps it
        // hidden and emptied of the table's values, as a detail row without lines, so that a
        // total over the rows reads 0; else the innermost repeated section repeats it.
        bool keep = true;
        int lines = 1, table = -1, emptyTable = -1;
        for (const Section& s : sections) {
            if (r <= s.first || r >= s.last)
                continue;
            const SectionShape::Outcome* outcome = m_sections->find(s.open->marker.placeholderName);
            if (outcome && outcome->copies == 0 && !outcome->table.isEmpty()) {
                emptyTable = tableOf(outcome->table);
            } else if (!outcome || outcome->copies == 0) {
                keep = false;
            } else if (!outcome->table.isEmpty()) {
                table = tableOf(outcome->table);
                lines = outcome->copies;
            }
        }
        if (!keep)
            add(r, 0, -1);
        else if (emptyTable >= 0)
            sheet.rows.repeats.push_back(Repeat{r, 1, emptyTable, true});
        else if (table >= 0)
            add(r, lines, table);
    }
    std::sort(sheet.rows.repeats.begin(), sheet.rows.repeats.end(),
              [](const Repeat& a, const Repeat& b) { return a.row < b.row; });
}

std::map<std::string, QByteArray> Repeater::run() {
    if ((m_shape.empty() && !m_sections) || !readWorkbook())
        return {};
    loadSharedStrings();

    // Which rows repeat.
    bool any = false;
    for (auto& sheet : m_sheets) {
        if (!sheet->fillable)
            continue;
        pugi::xml_node sheetData = ChildNamed(sheet->doc.document_element(), "sheetData");
        if (!sheetData)
            continue;
        numberRowsAndCells(sheetData);
        if (m_sections)
            resolveSections(*sheet, sheetData);
        int lastRow = 0;
        for (const pugi::xml_node& row : children(sheetData, "row")) {
            const int r = row.attribute("r").as_int();
            lastRow = std::max(lastRow, r);
            const int table = rowTable(row);
            if (table >= 0 && !sheet->rows.at(r)) {
                const int lines = m_shape.tables[size_t(table)].lines;
                sheet->rows.repeats.push_back(Repeat{r, std::max(lines, 1), table, lines == 0});
            }
            std::sort(sheet->rows.repeats.begin(), sheet->rows.repeats.end(),
                      [](const Repeat& a, const Repeat& b) { return a.row < b.row; });
        }
        sheet->lastRow = lastRow;
        if (sheet->rows.repeats.empty())
            continue;
        if (!sheet->name.empty())
            m_moves.byName[QString::fromStdString(sheet->name).toCaseFolded()] = &sheet->rows;
        any = true;
    }
    if (!any)
        return {};
    keepNamedRows();
    for (auto& sheet : m_sheets) {
        if (!sheet->rows.repeats.empty() && sheet->rows.last(sheet->lastRow) > kMaxRows)
            throw DocumentError(QStringLiteral(u"明细行太多：工作表“%1”将超过 %2 行")
                                    .arg(QString::fromStdString(sheet->name))
                                    .arg(kMaxRows));
    }

    for (auto& sheet : m_sheets) {
        const bool moves = !sheet->rows.repeats.empty();
        if (moves) {
            unshareFormulas(*sheet);
            repeatRows(*sheet);
            moveRelatedParts(*sheet);
        } else {
            // Shared formulas naming a moved sheet cannot stay shared either.
            bool names = false;
            WalkTree(sheet->doc, [&](const pugi::xml_node& n) {
                if (n.type() != pugi::node_element || names)
                    return false;
                if (LocalName(n) != "f")
                    return true;
                if (std::strcmp(n.attribute("t").value(), "shared") == 0 &&
                    moveFormula(ElementText(n), m_moves, nullptr, Place()))
                    names = true;
                return false;
            });
            if (names)
                unshareFormulas(*sheet);
            moveFormulasOutsideRows(*sheet);
        }
        moveSheetElements(*sheet);
    }
    moveDefinedNames();
    moveChartSources();
    dropCachedResults();
    rebuildCalcChain();

    std::map<std::string, QByteArray> out;
    if (m_shared) {
        pugi::xml_node sst = m_shared->document_element();
        if (pugi::xml_attribute a = sst.attribute("uniqueCount"))
            a.set_value(m_items.size());
        if (pugi::xml_attribute a = sst.attribute("count")) {
            size_t count = 0;
            for (const auto& sheet : m_sheets) {
                WalkTree(sheet->doc, [&](const pugi::xml_node& n) {
                    if (n.type() != pugi::node_element)
                        return false;
                    if (LocalName(n) != "c")
                        return true;
                    count += std::strcmp(n.attribute("t").value(), "s") == 0 ? 1 : 0;
                    return false;
                });
            }
            a.set_value(count);
        }
        if (!m_renamedItems.empty())
            out[kSharedStringsEntry] = SaveXmlToBytes(*m_shared);
    }
    for (const auto& sheet : m_sheets) {
        if (sheet->modified)
            out[sheet->entry] = SaveXmlToBytes(sheet->doc);
    }
    if (m_workbookModified)
        out["xl/workbook.xml"] = SaveXmlToBytes(m_workbook);
    for (const auto& [name, doc] : m_parts)
        out[name] = SaveXmlToBytes(*doc);
    return out;
}

} // namespace

std::map<std::string, QByteArray> RepeatXlsxDetailRows(const OoxmlPackage& package,
                                                       const DetailShape& shape) {
    return Repeater(package, shape).run();
}

std::map<std::string, QByteArray> ExpandXlsxSections(const OoxmlPackage& package, const SectionShape& shape,
                                                     const DetailShape& details) {
    return Repeater(package, details, &shape).run();
}

} // namespace tess::produce
