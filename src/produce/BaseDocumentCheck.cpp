/*
 * Checks the base documents of a category before production and reports what filling would miss or
 * get wrong. CheckBaseDocumentFile opens one package, asks the Word or workbook processor for the
 * placeholder names filling replaces, then scans every XML part for placeholder names that filling
 * never reaches. When detail or section placeholders are present, it also checks that each detail
 * placeholder sits in a repeatable row holding only one table's placeholders, and that section
 * markers pair up and name known fields or tables. Finally it lists unknown names with the closest
 * known name. CheckBaseDocuments runs it for each document of a category and adds the fields and
 * columns that clash or go unused, CheckCategory gathers the inputs from the database, and the
 * *Text functions turn the results into lines for the user.
 */
#include "produce/BaseDocumentCheck.h"

#include "common/AppError.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "produce/DetailFill.h"
#include "produce/FormattedPlaceholders.h"
#include "produce/ProductionEngine.h"
#include "produce/Sections.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"
#include "produce/XlsxWorkbook.h"
#include "storage/TDM.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <map>
#include <vector>

namespace tess::produce {

namespace {

// Prefix of read errors, used both when the package fails to load and when a Word package lacks
// its main part.
const QString kReadFailed = QStringLiteral(u"无法读取底版文件: ");

// rfind with position 0 can only match at the start, so this is a prefix test that does not scan
// the rest of the string.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
// The length check comes first because compare with a start past the end would throw
// std::out_of_range.
bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}
bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// The parts whose text filling replaces.
bool isFilledPart(const std::string& name, DocumentType type) {
    // For a workbook these are the shared strings and every entry starting with
    // "xl/worksheets/sheet", such as "xl/worksheets/sheet1.xml" ("xl/worksheets/_rels/..." does
    // not match). For Word they are the body and every entry starting with "word/header" or
    // "word/footer", such as "word/header2.xml".
    if (type == kDocTypeXlsx)
        return name == "xl/sharedStrings.xml" || startsWith(name, "xl/worksheets/sheet");
    return name == "word/document.xml" || startsWith(name, "word/header") || startsWith(name, "word/footer");
}

// Where a placeholder stands, as the user knows the place.
QString locationOf(const std::string& name, DocumentType type) {
    // The first test that matches wins. So "xl/comments1.xml" is reported as comments, and a
    // filled part is only named after all the more specific kinds have been ruled out.
    if (contains(name, "footnotes"))
        return QStringLiteral(u"脚注");
    if (contains(name, "endnotes"))
        return QStringLiteral(u"尾注");
    if (contains(name, "omments")) // comments, threadedComments, commentsExtended
        return QStringLiteral(u"批注");
    if (contains(name, "/charts/"))
        return QStringLiteral(u"图表");
    if (contains(name, "/drawings/") || contains(name, "/diagrams/"))
        return QStringLiteral(u"图形");
    if (startsWith(name, "docProps/"))
        return QStringLiteral(u"文档属性");
    // A name left in a filled part is one that filling skipped there: in a workbook, text inside
    // formulas or sheet headers and footers; in Word, text inside field codes.
    if (isFilledPart(name, type))
        return type == kDocTypeXlsx ? QStringLiteral(u"公式或页眉页脚") : QStringLiteral(u"域代码");
    // Any other part is shown with its entry name, so the user can still find it.
    return QStringLiteral(u"其他部件 ") + QString::fromStdString(name);
}

// Paragraphs, shared string items, cells and inline strings are the units whose text is joined.
// Only the local name is compared, so any prefix matches.
bool isGroup(const pugi::xml_node& n) {
    const std::string_view local = LocalName(n);
    return local == "p" || local == "si" || local == "c" || local == "is";
}

// The placeholder names in the character data of a part. Text is joined within a paragraph,
// shared string or cell, so that a placeholder split over runs is still found; a name that
// would run across two of them is not one.
QStringList namesInPart(const QByteArray& bytes, const std::string& name) {
    // The tree only lives for this call. The result is built from copied text, so no node pointer
    // escapes.
    pugi::xml_document doc;
    LoadXmlFromBytes(doc, bytes, name.c_str());
    QString text;
    pugi::xml_node_struct* group = nullptr;
    WalkTree(doc, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata)
            return true;
        // Climbs to the nearest grouping ancestor. g ends up null when the text has none.
        pugi::xml_node g = n.parent();
        while (g && !isGroup(g))
            g = g.parent();
        // A newline starts each new group and each ungrouped piece of text. For example, runs
        // "[<客" and "户>]" in one w:p join to "[<客户>]", but in two paragraphs they become
        // "[<客\n户>]".
        if (g.internal_object() != group || !g)
            text += QLatin1Char('\n');
        // The raw node pointer identifies the group, so the next piece of text can tell whether it
        // is in the same group. It is null for text outside any group.
        group = g.internal_object();
        text += QString::fromUtf8(n.value());
        // Character data has no children to visit.
        return false;
    });
    QStringList names = PlaceholderNamesIn(text);
    // A name holding the separator was only formed by joining two groups, so filling could never
    // see it as one name.
    names.removeIf([](const QString& n) { return n.contains(QLatin1Char('\n')); });
    return names;
}

// Levenshtein distance kept in one row: row[j] is the distance between the first i characters of a
// and the first j of b. diagonal carries the previous row's value at j-1. For example, "ab"
// against "ac" ends with row = {2, 1, 1}, giving 1. Characters are compared as UTF-16 units.
int editDistance(const QString& a, const QString& b) {
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min(
                {above + 1, row[size_t(j - 1)] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// The detail tables as filling sees them: their names and columns, and the fields that keep a
// "表.列" name for themselves.
DetailShape shapeOf(const QList<DetailTable>& tables, const QStringList& fieldNames) {
    // The field names go into a set for lookups. Each table keeps its columns in their defined
    // order, and the third member of each Table entry is set to 0.
    DetailShape shape;
    shape.fieldNames = QSet<QString>(fieldNames.cbegin(), fieldNames.cend());
    for (const DetailTable& t : tables) {
        QStringList columns;
        for (const DetailColumn& c : t.columns)
            columns << c.name;
        shape.tables.push_back({t.name, columns, 0});
    }
    return shape;
}

// "货物" and "金额" give "货物.金额", the form detail placeholders use.
QString detailName(const QString& table, const QString& column) {
    return table + QLatin1Char('.') + column;
}

// The table a placeholder fills lines of, or empty for a field's or an unknown name.
QString tableOf(const DetailShape& shape, const QString& name) {
    // A negative index from DetailPlaceholderTable means the name belongs to no table, which this
    // returns as an empty string.
    const int t = DetailPlaceholderTable(shape, name);
    return t < 0 ? QString() : shape.tables[size_t(t)].name;
}

// Collects the misplaced detail placeholders of a document, each reported once.
class MisplacedList {
public:
    // Holds a reference to the result list, which must outlive this object.
    explicit MisplacedList(QList<MisplacedDetailPlaceholder>& out) : m_out(out) {}
    void add(MisplacedDetailPlaceholder m) {
        // The key is the location plus the names, and not the tables. The same names found again
        // at the same place, for example in the second copy of a text box, add nothing.
        const QString key = m.location + u'\n' + m.names.join(u'\n');
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_out.append(std::move(m));
    }

private:
    QList<MisplacedDetailPlaceholder>& m_out;
    QSet<QString> m_seen;
};

// The detail placeholders of one row and the tables they belong to, in order.
struct RowPlaceholders {
    QStringList names;
    QStringList tables;
    // Keeps the order in which names and tables were first met, without duplicates.
    void add(const QString& name, const QString& table) {
        if (!names.contains(name))
            names << name;
        if (!tables.contains(table))
            tables << table;
    }
};

void reportMixedRow(const RowPlaceholders& row, const QString& location, MisplacedList& out) {
    // A row with placeholders of a single table can be repeated for that table; only two or more
    // tables make it ambiguous.
    if (row.tables.size() < 2)
        return;
    out.add({MisplacedDetailPlaceholder::Problem::MixedRow, location, row.names, row.tables});
}

// Anything not a header or footer is labelled as the body. In this file it is only called for
// filled parts, so that means word/document.xml.
QString wordPartLabel(const std::string& name) {
    if (startsWith(name, "word/header"))
        return QStringLiteral(u"页眉");
    if (startsWith(name, "word/footer"))
        return QStringLiteral(u"页脚");
    return QStringLiteral(u"正文");
}

pugi::xml_node nearestAncestor(pugi::xml_node n, std::string_view local) {
    // Starts with n itself and returns a null node when no ancestor matches. The element test
    // keeps the document node, whose name is empty, from being compared.
    while (n && !(n.type() == pugi::node_element && LocalName(n) == local))
        n = n.parent();
    return n;
}

// The paragraphs of a Word part with their text joined, as filling joins split runs.
struct WordParagraph {
    // These are raw pointers into the caller's document, so they are valid only while that
    // document lives.
    pugi::xml_node_struct* p = nullptr;
    // Used as the key for grouping placeholders by row.
    pugi::xml_node_struct* row = nullptr; // the innermost table row holding it, or null
    // Texts in different boxes, and the part's own text (null), keep separate section state.
    pugi::xml_node_struct* box = nullptr; // the text box holding it (w:txbxContent), or null
    QString text;
};

// The placeholder names of a text in order, those shown escaped ("[&lt;#担保人&gt;]") too.
QStringList namesInOrder(const QString& text) {
    // Unescaping is only done when the text holds '&', so plain text is passed through unchanged.
    return PlaceholderNamesInOrder(text.contains(QLatin1Char('&')) ? UnescapeXml(text) : text);
}

// The document is the caller's, so the node pointers in the returned paragraphs stay valid after
// this returns.
std::vector<WordParagraph> wordParagraphs(pugi::xml_document& doc, const QByteArray& bytes,
                                          const std::string& partName) {
    LoadXmlFromBytes(doc, bytes, partName.c_str());
    std::vector<WordParagraph> paragraphs;
    WalkTree(doc, [&](const pugi::xml_node& n) {
        // Non-element nodes are character data outside a w:t; nothing below them matters.
        if (n.type() != pugi::node_element)
            return false;
        // Only a w:t directly inside a w:r holds run text. Every other element is descended into.
        if (LocalName(n) != "t" || LocalName(n.parent()) != "r")
            return true;
        const pugi::xml_node p = nearestAncestor(n.parent(), "p");
        // Consecutive text of one paragraph extends its entry. A paragraph resumed after a nested
        // paragraph, such as one inside a text box, gets a new entry.
        if (paragraphs.empty() || paragraphs.back().p != p.internal_object())
            paragraphs.push_back({p.internal_object(), nearestAncestor(p, "tr").internal_object(),
                                  nearestAncestor(p, "txbxContent").internal_object(), QString()});
        paragraphs.back().text += QString::fromUtf8(ElementText(n));
        // The w:t's own children are its text, which was just read.
        return false;
    });
    return paragraphs;
}

// The section markers among the placeholders of a part, in order, per text: the part's own text
// first, then each text box (whose markers pair among themselves, as filling pairs them).
std::vector<std::pair<pugi::xml_node_struct*, std::vector<SectionMarker>>>
markersOf(const std::vector<WordParagraph>& paragraphs) {
    // The entry for the part's own text (null box) is created first, so it is listed first even
    // when it holds no markers.
    std::vector<std::pair<pugi::xml_node_struct*, std::vector<SectionMarker>>> texts{{nullptr, {}}};
    for (const WordParagraph& para : paragraphs) {
        // Boxes are found by a linear search and appended in the order first met. Each copy of a
        // text box is its own node and so its own entry.
        auto text =
            std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.first == para.box; });
        if (text == texts.end())
            text = texts.insert(texts.end(), {para.box, {}});
        for (const QString& name : namesInOrder(para.text)) {
            if (const std::optional<SectionMarker> m = SectionMarkerOf(name))
                text->second.push_back(*m);
        }
    }
    return texts;
}

// A Word part: a detail placeholder must stand in a table row (the row is what is repeated) or in
// a section repeated over its table, and a row holds placeholders of one table only. Only names
// filling replaces (filled) are looked at.
void checkWordRows(const std::vector<WordParagraph>& paragraphs, const std::string& partName,
                   const DetailShape& shape, const QSet<QString>& filled, MisplacedList& out) {
    const QString label = wordPartLabel(partName);
    // The map is ordered by pointer value, so this list keeps the order rows were first met for
    // reporting.
    std::vector<pugi::xml_node_struct*> rowOrder;
    std::map<pugi::xml_node_struct*, RowPlaceholders> rows;
    std::map<pugi::xml_node_struct*, std::vector<SectionMarker>> sectionsOf; // by text box
    for (const WordParagraph& para : paragraphs) {
        // operator[] creates an empty stack the first time a text is met. The stack then carries
        // open sections across that text's paragraphs.
        std::vector<SectionMarker>& open = sectionsOf[para.box]; // the sections the text is in
        for (const QString& name : namesInOrder(para.text)) {
            if (const std::optional<SectionMarker> m = SectionMarkerOf(name)) {
                // Every marker other than a closing one is pushed. A closing marker pops only when
                // it matches the innermost open name; a stray close is ignored here and left to
                // the pairing check.
                if (m->kind != SectionMarker::Kind::Close)
                    open.push_back(*m);
                else if (!open.empty() && open.back().name == m->name)
                    open.pop_back();
                // Markers are not detail placeholders.
                continue;
            }
            // A name filling does not replace, or one that names a field, yields no table and is
            // skipped.
            const QString table = filled.contains(name) ? tableOf(shape, name) : QString();
            if (table.isEmpty())
                continue;
            // A section repeated over the table gives the placeholder its line.
            if (std::any_of(open.begin(), open.end(), [&](const SectionMarker& m) {
                    return m.kind == SectionMarker::Kind::Open && !m.compares && m.name == table;
                }))
                continue;
            // Outside a row and outside such a section the placeholder has no line to fill, so
            // each one is reported under the part's label.
            if (!para.row) {
                out.add({MisplacedDetailPlaceholder::Problem::OutsideRow, label, {name}, {table}});
                continue;
            }
            if (!rows.count(para.row))
                rowOrder.push_back(para.row);
            // operator[] creates the row's entry on first use.
            rows[para.row].add(name, table);
        }
    }
    // Mixed rows are reported once the whole part is read, so every placeholder of a row has been
    // gathered.
    for (pugi::xml_node_struct* row : rowOrder)
        reportMixedRow(rows[row], label + QStringLiteral(u"表格的一行"), out);
}

// The section markers of one part: whether they pair, whether their names are known, and
// whether a condition can ever fail. Each opening marker is looked at once per document.
void checkSections(const std::vector<SectionMarker>& markers, const QString& location,
                   const QStringList& fieldNames, const DetailShape& shape, const QSet<QString>& neverEmpty,
                   QSet<QString>& seen, QList<SectionProblem>& out) {
    // An empty result means the markers pair up.
    const QString pairing = SectionPairingError(markers, location);
    // A text box is written twice (for programs that read drawings and for those that do not):
    // its problem is told once.
    if (!pairing.isEmpty() && std::none_of(out.cbegin(), out.cend(), [&](const SectionProblem& p) {
            return p.kind == SectionProblem::Kind::Unpaired && p.text == pairing;
        }))
        out.append({SectionProblem::Kind::Unpaired, QString(), location, pairing, QString()});
    // Table names are collected here so they can be looked up as section names.
    QStringList tables;
    for (const DetailShape::Table& t : shape.tables)
        tables << t.name;
    for (const SectionMarker& m : markers) {
        // seen lives for one document. A marker already looked at in another part or text is not
        // reported again.
        if (m.kind == SectionMarker::Kind::Close || seen.contains(m.placeholderName))
            continue;
        seen.insert(m.placeholderName);
        const bool field = fieldNames.contains(m.name);
        // A name that is neither a field nor a table gets a suggestion drawn from both lists.
        if (!field && !tables.contains(m.name)) {
            out.append({SectionProblem::Kind::UnknownName, m.text(), location, QString(),
                        ClosestFieldName(m.name, fieldNames + tables)});
        } else if (field && !m.compares && neverEmpty.contains(m.name)) {
            out.append({SectionProblem::Kind::NeverEmpty, m.text(), location, QString(), QString()});
        }
    }
}

// Worksheet entries by the names the workbook gives them ("xl/worksheets/sheet1.xml" -> "清单").
std::map<std::string, QString> sheetNames(const OoxmlPackage& package) {
    // Without the workbook or its relationships the map stays empty, and callers fall back to
    // "sheet" plus the number.
    std::map<std::string, QString> names;
    const QByteArray* workbook = package.find("xl/workbook.xml");
    const QByteArray* rels = package.find("xl/_rels/workbook.xml.rels");
    if (!workbook || !rels)
        return names;
    pugi::xml_document wb, rd;
    LoadXmlFromBytes(wb, *workbook, "xl/workbook.xml");
    LoadXmlFromBytes(rd, *rels, "xl/_rels/workbook.xml.rels");
    std::map<std::string, std::string> targets; // relationship id -> entry name
    WalkTree(rd, [&](const pugi::xml_node& n) {
        if (n.type() == pugi::node_element && LocalName(n) == "Relationship") {
            // Targets are relative to "xl/" unless they start with '/': "worksheets/sheet1.xml"
            // becomes "xl/worksheets/sheet1.xml", and "/xl/worksheets/sheet2.xml" becomes
            // "xl/worksheets/sheet2.xml".
            const std::string target = n.attribute("Target").value();
            targets[n.attribute("Id").value()] =
                startsWith(target, "/") ? target.substr(1) : std::string("xl/") + target;
        }
        return true;
    });
    WalkTree(wb, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_element || LocalName(n) != "sheet")
            return true;
        for (const pugi::xml_attribute& a : n.attributes()) {
            const std::string_view attr = a.name();
            // Any attribute whose name ends in ":id", such as "r:id", is taken whatever its
            // prefix.
            if (attr.size() > 3 && attr.substr(attr.size() - 3) == ":id")
                if (const auto it = targets.find(a.value()); it != targets.end())
                    names[it->second] = QString::fromUtf8(n.attribute("name").value());
        }
        // A sheet element's children need not be visited.
        return false;
    });
    return names;
}

// Joins the text pieces of one string item in order.
QString stringItemText(const pugi::xml_node& item) {
    QString text;
    for (const pugi::xml_node& t : xlsx::stringItemTexts(item, nullptr))
        text += QString::fromUtf8(ElementText(t));
    return text;
}

// A workbook: a worksheet row is what is repeated, so a row holds placeholders of one table
// only. Shared and inline strings are what filling replaces.
// The section markers of each worksheet, in row order, are collected too.
using SheetMarkers = std::vector<std::pair<QString, std::vector<SectionMarker>>>;
void checkWorkbookRows(const OoxmlPackage& package, const DetailShape& shape, const QSet<QString>& filled,
                       MisplacedList& out, SheetMarkers& markers) {
    // Only si elements are added, in document order, so the list's index matches the index a cell
    // of type "s" stores.
    QStringList shared;
    if (const QByteArray* bytes = package.find(xlsx::kSharedStringsEntry)) {
        pugi::xml_document doc;
        LoadXmlFromBytes(doc, *bytes, xlsx::kSharedStringsEntry.c_str());
        for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling())
            if (si.type() == pugi::node_element && LocalName(si) == "si")
                shared << stringItemText(si);
    }
    const std::map<std::string, QString> names = sheetNames(package);
    for (const OoxmlPackage::Entry& entry : package.entries()) {
        // A number of 0 or less means the entry is not a worksheet.
        const int number = xlsx::sheetNumber(entry.name);
        if (number <= 0)
            continue;
        const auto named = names.find(entry.name);
        // A sheet without a workbook name is shown as, for example, "sheet3".
        const QString sheet =
            named != names.end() ? named->second : QStringLiteral("sheet") + QString::number(number);
        pugi::xml_document doc;
        LoadXmlFromBytes(doc, entry.data, entry.name.c_str());
        std::vector<SectionMarker> found;
        int rowNumber = 0;
        WalkTree(doc, [&](const pugi::xml_node& n) {
            if (n.type() != pugi::node_element)
                return false;
            if (LocalName(n) != "row")
                return true;
            // A missing or unreadable r counts on from the previous row: a row after r="5" that
            // has no r becomes 6.
            rowNumber = n.attribute("r").as_int(rowNumber + 1);
            RowPlaceholders row;
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || LocalName(c) != "c")
                    continue;
                const std::string_view type = c.attribute("t").value();
                QString text;
                if (type == "s") {
                    // QList::value gives an empty string for an index out of range, so such a cell
                    // contributes no text.
                    const int index = QString::fromUtf8(ElementText(ChildNamed(c, "v"))).trimmed().toInt();
                    text = shared.value(index);
                } else if (type == "inlineStr") {
                    text = stringItemText(ChildNamed(c, "is"));
                } else if (!ChildNamed(c, "f")) {
                    // Other literal values are filled unless they begin with a digit.
                    const std::string_view v = ElementText(ChildNamed(c, "v"));
                    // A literal value is read as text when the cell is typed "str" or the value
                    // does not begin with a digit. "abc" is read, "12abc" is not.
                    if (!v.empty() && (type == "str" || v[0] < '0' || v[0] > '9'))
                        text = QString::fromUtf8(v.data(), qsizetype(v.size()));
                }
                // The detail placeholders of every cell in the row go into one RowPlaceholders
                // entry, so placeholders of different tables in the same row are caught.
                for (const QString& name : PlaceholderNamesIn(text)) {
                    const QString table = filled.contains(name) ? tableOf(shape, name) : QString();
                    if (!table.isEmpty())
                        row.add(name, table);
                }
                // Markers are read from the same text, unescaped, in cell order, so each sheet's
                // markers come in row order.
                for (const QString& name : namesInOrder(text))
                    if (const std::optional<SectionMarker> m = SectionMarkerOf(name))
                        found.push_back(*m);
            }
            reportMixedRow(row, QStringLiteral(u"工作表“%1”第 %2 行").arg(sheet).arg(rowNumber), out);
            // The row's cells were already handled above.
            return false;
        });
        // Only sheets holding markers are passed on to the section checks.
        if (!found.empty())
            markers.emplace_back(QStringLiteral(u"工作表“%1”").arg(sheet), std::move(found));
    }
}

// The closest known name to an unknown one: a field or "表.列" name as a whole, else, for a
// name of a known table, the closest of that table's columns.
UnknownPlaceholder unknownPlaceholder(const QString& name, const QStringList& fieldNames,
                                      const DetailShape& shape) {
    // The candidates are the fields plus every "table.column" name, including the line number
    // column, that no field of the same name claims.
    UnknownPlaceholder u{name, QString(), QString()};
    QStringList candidates = fieldNames;
    for (const DetailShape::Table& t : shape.tables) {
        // table records which table the name starts with. If more than one table matches, the last
        // one wins.
        if (name.startsWith(t.name + QLatin1Char('.')))
            u.table = t.name;
        for (const QString& c : t.columns + QStringList{LineNumberColumn()})
            if (!shape.fieldNames.contains(detailName(t.name, c)))
                candidates << detailName(t.name, c);
    }
    u.suggestion = ClosestFieldName(name, candidates);
    // When no whole name is close enough, only the part after the table name and its dot is
    // compared with that table's columns, so the allowed distance follows the column's length.
    if (u.suggestion.isEmpty() && !u.table.isEmpty()) {
        for (const DetailShape::Table& t : shape.tables) {
            if (t.name != u.table)
                continue;
            const QString column =
                ClosestFieldName(name.mid(t.name.size() + 1), t.columns + QStringList{LineNumberColumn()});
            // A column claimed by a field of the same name is not suggested, since the field would
            // fill it.
            if (!column.isEmpty() && !shape.fieldNames.contains(detailName(t.name, column)))
                u.suggestion = detailName(t.name, column);
        }
    }
    return u;
}

} // namespace

QString ClosestFieldName(const QString& name, const QStringList& fieldNames) {
    // Spaces are collapsed and case is folded on both sides, so "Due  Date" matches "due date"
    // exactly.
    const QString wanted = name.simplified().toCaseFolded();
    QString best;
    int bestDistance = 0;
    for (const QString& field : fieldNames) {
        const QString candidate = field.simplified().toCaseFolded();
        const int distance = editDistance(wanted, candidate);
        // The allowed distance is a third of the longer name, but at least 1. "Amout" against
        // "Amount" has distance 1 within max(1, 6/3) = 2 and is suggested; "ab" against "xy" has
        // distance 2 over the allowed 1 and is not.
        const int allowed = std::max<int>(1, int(std::max(wanted.size(), candidate.size())) / 3);
        if (distance > allowed)
            continue;
        // On a tie the earlier field is kept. The field is returned in its own spelling, not the
        // folded one.
        if (best.isNull() || distance < bestDistance) {
            best = field;
            bestDistance = distance;
        }
    }
    return best;
}

QStringList NeverEmptyFields(const QList<FieldDefinition>& fields) {
    QStringList names;
    for (const FieldDefinition& f : fields) {
        // A field counts as never empty when it is marked required or has a default that is not
        // blank.
        if (f.NoNull != 0 || !f.DefaultValue.trimmed().isEmpty())
            names << f.PropertyName;
    }
    return names;
}

bool DocumentCheck::clean() const {
    // NeverEmpty problems are hints and are the only section problems that leave a document clean.
    return readable && unknown.isEmpty() && unreachable.isEmpty() && misplaced.isEmpty() &&
           std::all_of(sections.cbegin(), sections.cend(),
                       [](const SectionProblem& p) { return p.kind == SectionProblem::Kind::NeverEmpty; });
}

DocumentCheck CheckBaseDocumentFile(const QString& path, DocumentType docType, const QStringList& fieldNames,
                                    const QList<DetailTable>& tables, const QStringList& neverEmpty) {
    DocumentCheck check;
    check.docType = docType;
    const DetailShape shape = shapeOf(tables, fieldNames);
    // A missing file is reported before any parsing is attempted.
    if (!QFileInfo(path).isFile()) {
        check.readable = false;
        check.error = QStringLiteral(u"底版文件不存在: ") + path;
        return check;
    }
    try {
        const std::shared_ptr<const OoxmlPackage> package = LoadPackageFile(path, kReadFailed);
        if (docType == kDocTypeXlsx) {
            TXLSXProcessor processor;
            processor.OpenXLSX(package, path);
            check.names = processor.PlaceholderNames();
        } else {
            TDocXProcessor processor;
            // A package without its Word body is reported as not being a Word document.
            if (!processor.OpenDocX(package, path)) {
                check.readable = false;
                check.error = kReadFailed + QStringLiteral(u"不是 Word 文档（缺少 word/document.xml）");
                return check;
            }
            check.names = processor.PlaceholderNames();
        }
        // The names filling will replace, as the processor found them.
        const QSet<QString> filled(check.names.cbegin(), check.names.cend());
        QSet<QString> reported;
        for (const OoxmlPackage::Entry& entry : package->entries()) {
            // Every XML part is scanned except the content types list.
            if (!endsWith(entry.name, ".xml") || entry.name == "[Content_Types].xml")
                continue;
            // A filled part may still hold text filling skips (field codes, formulas); any
            // other part is never filled, even where the same name is filled elsewhere.
            const bool filledPart = isFilledPart(entry.name, docType);
            const QString location = locationOf(entry.name, docType);
            for (const QString& name : namesInPart(entry.data, entry.name)) {
                // In a filled part, a name filling takes is fine. Each other name is reported once
                // per location: two headers share one label, so they report a shared name once,
                // while footnotes and endnotes report it once each.
                if ((filledPart && filled.contains(name)) || reported.contains(location + u'\n' + name))
                    continue;
                reported.insert(location + u'\n' + name);
                check.unreachable.append({name, location});
            }
        }
        // The row checks are only needed when some filled name is a detail placeholder, and the
        // section checks only when some filled name is a marker.
        const bool details = std::any_of(check.names.cbegin(), check.names.cend(),
                                         [&](const QString& n) { return !tableOf(shape, n).isEmpty(); });
        const bool sections = std::any_of(check.names.cbegin(), check.names.cend(),
                                          [](const QString& n) { return SectionMarkerOf(n).has_value(); });
        const QSet<QString> always(neverEmpty.cbegin(), neverEmpty.cend());
        QSet<QString> seen;
        MisplacedList misplaced(check.misplaced);
        if (docType == kDocTypeXlsx) {
            if (details || sections) {
                SheetMarkers markers;
                checkWorkbookRows(*package, shape, filled, misplaced, markers);
                for (const auto& [sheet, found] : markers)
                    checkSections(found, sheet, fieldNames, shape, always, seen, check.sections);
            }
        } else if (details || sections) {
            // Body first, then headers and footers, as the parts are filled.
            for (const OoxmlPackage::Entry& entry : package->entries()) {
                if (!isFilledPart(entry.name, docType) || !endsWith(entry.name, ".xml"))
                    continue;
                pugi::xml_document doc;
                // The document outlives the paragraphs' node pointers, which are used only in this
                // iteration.
                const std::vector<WordParagraph> paragraphs = wordParagraphs(doc, entry.data, entry.name);
                if (details)
                    checkWordRows(paragraphs, entry.name, shape, filled, misplaced);
                if (sections) {
                    // Text boxes are labelled with the part plus "文本框", so their problems are told
                    // apart from the part's own text.
                    for (const auto& [box, markers] : markersOf(paragraphs))
                        checkSections(markers,
                                      wordPartLabel(entry.name) +
                                          (box ? QStringLiteral(u"文本框") : QString()),
                                      fieldNames, shape, always, seen, check.sections);
                }
            }
        }
    } catch (const std::exception& e) {
        // Any failure while reading or checking marks the document unreadable. Names gathered
        // before the failure stay in check.
        check.readable = false;
        check.error = ErrorText(e);
        return check;
    }

    const QSet<QString> fields(fieldNames.cbegin(), fieldNames.cend());
    QSet<QString> noted;
    // Names already known as fields, detail placeholders, formatted field names or markers, and
    // names already noted, are skipped.
    auto noteUnknown = [&](const QString& name) {
        // Section markers are checked as sections.
        if (fields.contains(name) || noted.contains(name) || !tableOf(shape, name).isEmpty() ||
            !FormattedFieldName(name, fieldNames).isEmpty() || SectionMarkerOf(name))
            return;
        noted.insert(name);
        QString format;
        // A name whose only fault is its format is reported with that format and no suggestion.
        if (HasUnknownPlaceholderFormat(name, fieldNames, &format) ||
            HasUnknownLineFormat(shape, name, &format)) {
            UnknownPlaceholder u{name, QString(), QString()};
            u.format = format;
            check.unknown.append(u);
            return;
        }
        check.unknown.append(unknownPlaceholder(name, fieldNames, shape));
    };
    // Both the names filling takes and the names it never reaches are checked. noted keeps a name
    // found in both from being listed twice.
    for (const QString& name : check.names)
        noteUnknown(name);
    for (const UnreachablePlaceholder& u : check.unreachable)
        noteUnknown(u.name);
    return check;
}

CategoryCheck CheckBaseDocuments(const QList<BaseDocument>& documents, const QString& dbPath,
                                 const QStringList& fieldNames, const QList<DetailTable>& tables,
                                 const QStringList& neverEmpty) {
    CategoryCheck result;
    const DetailShape shape = shapeOf(tables, fieldNames);
    QSet<QString> used;
    // Set when at least one document was read, so the unused lists are not built from empty input
    // that would make every name look unused.
    bool anyReadable = false;
    for (const BaseDocument& doc : documents) {
        DocumentCheck check =
            CheckBaseDocumentFile(DataFiles::ModelFile(dbPath, doc.ID, DocTypeExtension(doc.DocType)),
                                  doc.DocType, fieldNames, tables, neverEmpty);
        check.id = doc.ID;
        check.title = doc.DocTitle;
        anyReadable = anyReadable || check.readable;
        for (const QString& name : check.names) {
            used.insert(name);
            // A section marker counts as a use of the field or table it names.
            if (const std::optional<SectionMarker> m = SectionMarkerOf(name))
                used.insert(m->name); // a condition on a field uses it
            const QString formatted = FormattedFieldName(name, fieldNames);
            if (!formatted.isEmpty())
                used.insert(formatted);
            QString column, format;
            const int table = DetailPlaceholderTable(shape, name, &column, &format);
            // A detail placeholder with a format does not carry the plain "table.column" name, so
            // the column is added to used here.
            if (table >= 0 && !format.isEmpty())
                used.insert(detailName(shape.tables[size_t(table)].name, column)); // "[<货物.金额:大写>]"
        }
        result.documents.append(std::move(check));
    }
    // A field named like a detail column (or a table's line number) takes its placeholder; the
    // column is then never filled, whatever the documents hold.
    const QSet<QString> fields(fieldNames.cbegin(), fieldNames.cend());
    for (const DetailTable& t : tables) {
        // The line number column is checked for clashes, but it is never listed as unused because
        // the loop below looks only at defined columns.
        QStringList columns{LineNumberColumn()};
        for (const DetailColumn& c : t.columns)
            columns << c.name;
        for (const QString& column : columns)
            if (fields.contains(detailName(t.name, column)))
                result.clashingFields.append(detailName(t.name, column));
        if (!anyReadable)
            continue;
        for (const DetailColumn& c : t.columns) {
            const QString name = detailName(t.name, c.name);
            // A column claimed by a same-named field is listed as unused even when documents name
            // it, since the field fills that placeholder instead.
            if (!used.contains(name) || fields.contains(name))
                result.unusedColumns.append(name);
        }
    }
    if (anyReadable) {
        for (const QString& field : fieldNames)
            if (!used.contains(field))
                result.unusedFields.append(field);
    }
    return result;
}

bool CategoryCheck::clean() const {
    // Only the documents decide: clashing fields and unused fields or columns do not make a
    // category unclean.
    return std::all_of(documents.cbegin(), documents.cend(),
                       [](const DocumentCheck& d) { return d.clean(); });
}

CategoryCheck CheckCategory(TDM& dm, const QString& dbPath, const QString& typeCode) {
    // Fields and base documents come from the production engine, and detail tables come from the
    // detail store of the same database.
    ProductionEngine engine(dm, dbPath);
    QStringList names;
    const QList<FieldDefinition> fields = engine.Fields(typeCode);
    for (const FieldDefinition& f : fields)
        names << f.PropertyName;
    return CheckBaseDocuments(engine.BaseDocuments(typeCode), dbPath, names,
                              DetailStore(dm.db()).Tables(typeCode), NeverEmptyFields(fields));
}

QString DocumentCheckText(const DocumentCheck& check) {
    QStringList lines;
    lines << QStringLiteral(u"底版【%1】（%2）：").arg(check.title, DocTypeLabel(check.docType));
    // An unreadable document shows only its error.
    if (!check.readable) {
        lines << QStringLiteral(u"  ") + check.error;
        return lines.join(QLatin1Char('\n'));
    }
    for (const UnknownPlaceholder& u : check.unknown) {
        // A format problem gets its own line listing the accepted formats instead of a suggestion.
        if (!u.format.isEmpty()) {
            lines << QStringLiteral(u"  无法识别的格式：[<%1>]（可用如 #,##0.00、yyyy年M月d日 的格式，或 "
                                    u"大写、英文、中文日期、中文数字）")
                         .arg(u.name);
            continue;
        }
        QString line =
            (u.table.isEmpty() ? QStringLiteral(u"  没有对应字段的占位符：")
                               : QStringLiteral(u"  明细表“%1”中没有对应列的占位符：").arg(u.table)) +
            QStringLiteral("[<%1>]").arg(u.name);
        if (!u.suggestion.isEmpty())
            line += QStringLiteral(u"，是否应为 [<%1>]？").arg(u.suggestion);
        lines << line;
    }
    for (const UnreachablePlaceholder& u : check.unreachable)
        lines << QStringLiteral(u"  位于%1中、生成时不会被填写的占位符：[<%2>]").arg(u.location, u.name);
    for (const MisplacedDetailPlaceholder& m : check.misplaced)
        lines << QStringLiteral("  ") + MisplacedDetailText(m);
    for (const SectionProblem& p : check.sections)
        lines << QStringLiteral("  ") + SectionProblemText(p);
    // The closing line appears only when nothing blocks production. Never-empty hints may still be
    // listed above it. A document without any placeholder says so instead.
    if (check.clean())
        lines << (check.names.isEmpty() ? QStringLiteral(u"  底版中没有占位符。")
                                        : QStringLiteral(u"  未发现问题。"));
    return lines.join(QLatin1Char('\n'));
}

QString CategoryCheckText(const CategoryCheck& check) {
    QStringList blocks;
    for (const DocumentCheck& d : check.documents)
        blocks << DocumentCheckText(d);
    // A category without documents still gets a line, so the text is never empty.
    if (check.documents.isEmpty())
        blocks << QStringLiteral(u"本类别没有底版。");
    if (!check.clashingFields.isEmpty())
        blocks << QStringLiteral(u"与明细列同名的字段（占位符按字段填写，不按明细行填写）：") +
                      check.clashingFields.join(QStringLiteral(u"、"));
    if (!check.unusedFields.isEmpty())
        blocks << QStringLiteral(u"没有任何底版使用的字段：") +
                      check.unusedFields.join(QStringLiteral(u"、"));
    if (!check.unusedColumns.isEmpty())
        blocks << QStringLiteral(u"没有任何底版使用的明细列：") +
                      check.unusedColumns.join(QStringLiteral(u"、"));
    // Blocks are separated by a blank line.
    return blocks.join(QStringLiteral("\n\n"));
}

QString MisplacedDetailText(const MisplacedDetailPlaceholder& m) {
    QStringList names;
    for (const QString& n : m.names)
        names << MakePlaceholder(n);
    // Any problem other than OutsideRow is a mixed row.
    if (m.problem == MisplacedDetailPlaceholder::Problem::OutsideRow)
        return QStringLiteral(u"不在表格行中、生成时不会按明细行填写的明细占位符（%1）：%2")
            .arg(m.location, names.join(QStringLiteral(u"、")));
    return QStringLiteral(u"%1中有多个明细表（%2）的占位符，该行不能按明细行重复：%3")
        .arg(m.location, m.tables.join(QStringLiteral(u"、")), names.join(QStringLiteral(u"、")));
}

QString SectionProblemText(const SectionProblem& p) {
    switch (p.kind) {
    case SectionProblem::Kind::Unpaired:
        // The pairing message is already complete text.
        return p.text;
    case SectionProblem::Kind::UnknownName: {
        // Two characters are dropped at each end of the marker (the "[<" and ">]" around the name)
        // and it is parsed again to show only its name. If it does not parse, the whole marker is
        // shown.
        const std::optional<SectionMarker> m = SectionMarkerOf(p.marker.mid(2, p.marker.size() - 4));
        QString line = QStringLiteral(u"区段标记 %1 中的“%2”既不是字段也不是明细表，该区段总会被删去（%3）")
                           .arg(p.marker, m ? m->name : p.marker, p.location);
        if (!p.suggestion.isEmpty())
            line += QStringLiteral(u"，是否应为“%1”？").arg(p.suggestion);
        return line;
    }
    case SectionProblem::Kind::NeverEmpty: {
        const std::optional<SectionMarker> m = SectionMarkerOf(p.marker.mid(2, p.marker.size() - 4));
        // An inverse section on a never-empty field is always removed; any other such section is
        // always kept.
        const bool inverse = m && m->kind == SectionMarker::Kind::Inverse;
        return QStringLiteral(u"提示：字段“%1”必填或有默认值，区段 %2 总会%3（%4）")
            .arg(m ? m->name : p.marker, p.marker,
                 inverse ? QStringLiteral(u"被删去") : QStringLiteral(u"保留"), p.location);
    }
    }
    // Reached only when kind holds a value outside the enumerators.
    return QString();
}

} // namespace tess::produce
