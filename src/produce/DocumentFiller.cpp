/*
 * Fills docx and xlsx base documents with a record's pairs and detail lines, keeping per path what
 * each step produced: read packages, placeholder scans, packages expanded for a shape of lines and
 * sections, and compiled templates. FillDocx and FillXlsx plan the lines (expansionFor, then
 * AppendLinePairs). They then write through a compiled template when compiling is on and a target
 * is given, otherwise through the processor. Prepare and FillCompiled split the same work: Prepare
 * compiles once, and FillCompiled writes each record, taking the lines' values from lineSourcesFor
 * instead of making their pairs. The Fill methods return an error text, empty on success, while
 * Template, QualifiedNames and HasSections throw DocumentError.
 */
#include "produce/DocumentFiller.h"

#include "common/Namespaces.h"
#include "common/OutOfMemory.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/CompiledTemplate.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <list>
#include <tuple>

namespace tess::produce {

DocumentFiller::DocumentFiller() = default;
DocumentFiller::~DocumentFiller() = default;

// A cached entry holds only while the file's modification time and size are unchanged. A new
// reading gives a new package pointer, so the scans, expansions and compiled slots keyed by the
// old pointer no longer match.
std::shared_ptr<const OoxmlPackage> DocumentFiller::Template(const QString& path) {
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const auto it = m_templates.find(path);
    if (it != m_templates.end() && it->second.modified == modified && it->second.size == info.size()) {
        // A cached failure is thrown again with its stored message, without reading the file.
        if (!it->second.package)
            throw DocumentError(it->second.error);
        return it->second.package;
    }
    // A refused template is remembered too: a run over many records reads it once.
    try {
        auto package = OoxmlPackage::Load(path);
        m_templates[path] = Cached{package, QString(), modified, info.size()};
        return package;
    } catch (const DocumentError& e) {
        m_templates[path] = Cached{nullptr, e.message(), modified, info.size()};
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory is not remembered: the entry is dropped so the next call reads the
        // file again, and the failure leaves as a DocumentError.
        m_templates.erase(path);
        throw DocumentError(OutOfMemoryText());
    }
}

// One slot holds one compiled template. It is reused while the package pointer, type, search texts
// in order and kinds are the same. Values are not part of the key, so every record with these
// searches shares it. A null result from Compile is kept too, so a template that cannot be
// compiled is not tried again for the same searches. Compile runs before the slot is replaced, so
// when it throws the slot keeps its old contents.
std::shared_ptr<const CompiledTemplate>
DocumentFiller::compiledIn(CompiledCache& slot, const std::shared_ptr<const OoxmlPackage>& package,
                           DocumentType type, const ReplacementList& pairs, const PlaceholderKinds& kinds) {
    const auto sameSearches = [&](const std::vector<QString>& searches) {
        if (searches.size() != pairs.size())
            return false;
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (searches[i] != pairs[i].first)
                return false;
        }
        return true;
    };
    if (slot.package == package && slot.type == type && sameSearches(slot.searches) && slot.kinds == kinds)
        return slot.compiled;
    CompiledCache entry;
    entry.package = package;
    entry.type = type;
    entry.kinds = kinds;
    entry.compiled = CompiledTemplate::Compile(package, type, pairs, kinds);
    for (const auto& pair : pairs)
        entry.searches.push_back(pair.first);
    slot = std::move(entry);
    return slot.compiled;
}

// The slot of an expansion first checks a key that needs no line pairs: lineKeyed, the expanded
// package, the type, the field searches in order, their kinds and each used table's column kinds.
// On a miss all pairs are made and compiledIn checks its own key, and the line key is recorded
// after it. Without an expansion the path's own slot in m_compiled is used. A DocumentError from
// expanding propagates.
std::shared_ptr<const CompiledTemplate>
DocumentFiller::Compiled(const QString& path, const std::shared_ptr<const OoxmlPackage>& package,
                         DocumentType type, const ReplacementList& pairs, const PlaceholderKinds& kinds,
                         const DetailFills& details) {
    {
        DetailFills used;
        if (Expansion* e = expansionFor(path, package, type, pairs, details, used)) {
            // The lines' search texts and kinds follow from the shape and the columns' kinds: a
            // record with the same fields is served without making its lines' pairs.
            std::vector<std::vector<PlaceholderKind>> columnKinds;
            for (const DetailFill& d : used)
                columnKinds.push_back(d.kinds);
            CompiledCache& slot = e->compiled;
            const auto sameFields = [&] {
                if (slot.fieldSearches.size() != pairs.size())
                    return false;
                for (size_t i = 0; i < pairs.size(); ++i) {
                    if (slot.fieldSearches[i] != pairs[i].first)
                        return false;
                }
                return true;
            };
            if (slot.lineKeyed && slot.package == e->expanded && slot.type == type &&
                slot.columnKinds == columnKinds && sameFields() && slot.fieldKinds == kinds)
                return slot.compiled;
            ReplacementList all = pairs;
            PlaceholderKinds allKinds = kinds;
            AppendLinePairs(used, all, allKinds, e->forms);
            // compiledIn replaces the whole slot, so the line key can only be written after it
            // returns.
            auto compiled = compiledIn(slot, e->expanded, type, all, allKinds);
            slot.lineKeyed = true;
            slot.fieldSearches.clear();
            for (const auto& pair : pairs)
                slot.fieldSearches.push_back(pair.first);
            slot.fieldKinds = kinds;
            slot.columnKinds = std::move(columnKinds);
            return compiled;
        }
    }
    return compiledIn(m_compiled[path], package, type, pairs, kinds);
}

std::shared_ptr<const CompiledTemplate> DocumentFiller::Prepare(const QString& path, DocumentType type,
                                                                const ReplacementList& pairs,
                                                                const PlaceholderKinds& kinds,
                                                                const DetailFills& details) {
    // Null instead of an exception whenever compiling is off, the path is no file, or reading,
    // expanding or compiling fails. Null also comes from Compile when the template cannot be
    // compiled.
    if (!m_compiling || !QFileInfo(path).isFile())
        return nullptr;
    try {
        const auto package = Template(path);
        return Compiled(path, package, type, pairs, kinds, details);
    } catch (const DocumentError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {
const std::string kDocumentPart = "word/document.xml";
const std::string kWorkbookPart = "xl/workbook.xml";
} // namespace

QStringList DocumentFiller::QualifiedNames(const QString& path) {
    return qualifiedNames(path, Template(path));
}

bool DocumentFiller::HasSections(const QString& path) {
    return scanned(path, Template(path)).sections;
}

QStringList DocumentFiller::qualifiedNames(const QString& path,
                                           const std::shared_ptr<const OoxmlPackage>& package) {
    return scanned(path, package).names;
}

// Scans are cached per path while the package pointer is the same. A package with
// word/document.xml is scanned as a Word document even if it also holds a workbook. A package the
// processor cannot open, or one holding neither part, yields no names, and that result is cached
// too.
const DocumentFiller::Names& DocumentFiller::scanned(const QString& path,
                                                     const std::shared_ptr<const OoxmlPackage>& package) {
    const auto it = m_names.find(path);
    if (it != m_names.end() && it->second.package == package)
        return it->second;
    QStringList all;
    if (package->find(kDocumentPart)) {
        TDocXProcessor processor;
        if (processor.OpenDocX(package, path))
            all = processor.PlaceholderNames();
    } else if (package->find(kWorkbookPart)) {
        TXLSXProcessor processor;
        if (processor.OpenXLSX(package, path))
            all = processor.PlaceholderNames();
    }
    QStringList names;
    QStringList openers;
    bool sections = false;
    // Section markers only set sections and, unless closing, go to openers. Other names are kept
    // only when they hold "." or ":", as detail placeholders and forms do.
    for (const QString& name : all) {
        const std::optional<SectionMarker> marker = SectionMarkerOf(name);
        if (marker) {
            sections = true;
            if (marker->kind != SectionMarker::Kind::Close)
                openers.append(name);
        } else if (name.contains(QLatin1Char('.')) || name.contains(QLatin1Char(':'))) {
            names.append(name);
        }
    }
    Names& entry = m_names[path];
    entry = Names{package, names, openers, sections};
    return entry;
}

// Without an expansion, plan.expansion is null and plan.pairs and plan.kinds stay empty, and
// callers fill with their own pairs. With one, the fields' pairs come first, then the lines'.
DocumentFiller::DetailPlan DocumentFiller::planDetails(const QString& path,
                                                       const std::shared_ptr<const OoxmlPackage>& package,
                                                       DocumentType type, const ReplacementList& pairs,
                                                       const PlaceholderKinds& kinds,
                                                       const DetailFills& details) {
    DetailPlan plan;
    DetailFills used;
    plan.expansion = expansionFor(path, package, type, pairs, details, used);
    if (!plan.expansion)
        return plan;
    plan.pairs = pairs;
    plan.kinds = kinds;
    AppendLinePairs(used, plan.pairs, plan.kinds, plan.expansion->forms);
    return plan;
}

// Finds or makes the package expanded for this record's sections and lines, or returns null when
// neither can change the template. It throws DocumentError when expanding failed, for this record
// or an earlier one with the same key. Entries live in a most-recent-first list of at most
// kMaxExpansions. A std::list keeps an element's address across splice and push_front, so the
// returned pointer holds until the entry is dropped from the back.
DocumentFiller::Expansion* DocumentFiller::expansionFor(const QString& path,
                                                        const std::shared_ptr<const OoxmlPackage>& package,
                                                        DocumentType type, const ReplacementList& pairs,
                                                        const DetailFills& details, DetailFills& used) {
    const Names& scan = scanned(path, package);
    const QStringList& names = scan.names;
    // Without sections, only lines can change the template.
    if ((names.isEmpty() || details.empty()) && !scan.sections)
        return nullptr;
    const SectionShape sections = SectionShapeOf(scan.openers, pairs, details);
    // A placeholder named like a column stays a field's when a field has that name.
    QSet<QString> fields;
    // A name counts as a field's when some pair's search text is exactly its placeholder.
    for (const QString& name : names) {
        const QString placeholder = MakePlaceholder(name);
        for (const auto& pair : pairs) {
            if (pair.first == placeholder) {
                fields.insert(name);
                break;
            }
        }
    }
    // Only the tables the template refers to shape it: the lines of others change nothing.
    const DetailShape all = ShapeOf(details, fields);
    // A repeated section uses its table's lines too.
    const auto repeatedInSection = [&](const QString& table) {
        return std::any_of(sections.outcomes.begin(), sections.outcomes.end(),
                           [&](const SectionShape::Outcome& o) { return o.table == table; });
    };
    used.clear();
    // used keeps the order of details and holds each table at most once.
    for (size_t t = 0; t < details.size(); ++t) {
        bool uses = repeatedInSection(details[t].table);
        for (const QString& name : names)
            uses = uses || DetailPlaceholderTable(all, name) == int(t);
        if (uses)
            used.push_back(details[t]);
    }
    if (used.empty() && !scan.sections)
        return nullptr;
    const DetailShape shape = ShapeOf(used, fields);

    // The key includes the source package pointer, so a template read again misses.
    auto it = std::find_if(m_expansions.begin(), m_expansions.end(), [&](const Expansion& e) {
        return e.path == path && e.source == package && e.type == type && e.shape == shape &&
               e.sections == sections;
    });
    if (it != m_expansions.end()) {
        // A hit moves to the front, so the entry dropped at the back is the one used least
        // recently.
        m_expansions.splice(m_expansions.begin(), m_expansions, it);
    } else {
        Expansion e;
        e.path = path;
        e.source = package;
        e.type = type;
        e.shape = shape;
        e.sections = sections;
        e.forms = LineFormsIn(names, shape);
        try {
            // Sections first: the rows of a section that goes are not repeated, and the detail
            // placeholders of a repeated section are already renamed for their lines.
            std::shared_ptr<const OoxmlPackage> source = package;
            // Only Word documents have their sections resolved into a new package here; a
            // workbook's sections are expanded together with its rows below. When nothing changed,
            // expanded is the source itself, possibly the template as read.
            if (scan.sections && type == kDocTypeDocx) {
                const std::map<std::string, QByteArray> resolved =
                    ExpandDocxSections(*package, sections, shape);
                if (!resolved.empty())
                    source = OoxmlPackage::FromBytes(package->WriteToBytes(resolved));
            }
            std::map<std::string, QByteArray> changed;
            if (type == kDocTypeXlsx && scan.sections)
                changed = ExpandXlsxSections(*source, sections, shape); // its rows repeated with them
            else if (!shape.empty())
                changed = type == kDocTypeDocx ? RepeatDocxDetailRows(*source, shape)
                                               : RepeatXlsxDetailRows(*source, shape);
            e.expanded = changed.empty() ? source : OoxmlPackage::FromBytes(source->WriteToBytes(changed));
        } catch (const DocumentError& error) {
            // expanded stays null, which makes the check below throw the stored message.
            e.error = error.message(); // remembered: the next record with these lines fails alike
        }
        m_expansions.push_front(std::move(e));
        if (m_expansions.size() > kMaxExpansions)
            m_expansions.pop_back();
    }
    Expansion& e = m_expansions.front();
    if (!e.expanded)
        throw DocumentError(e.error);
    return &e;
}

// Template also turns running out of memory into DocumentError, so that case gives false too.
bool DocumentFiller::Opens(const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;
    try {
        Template(path);
        return true;
    } catch (const DocumentError&) {
        return false;
    }
}

namespace {

using PackagePtr = std::shared_ptr<const OoxmlPackage>;

// Writes the output of a compiled template; empty on success, else the error text.
QString writeCompiled(const CompiledTemplate& compiled, const QString& TgtFile, const ReplacementList& pairs,
                      const QString& saveFailed) {
    // A DocumentError from filling or from writing the file comes back prefixed with saveFailed.
    try {
        WriteOutputFile(TgtFile, compiled.Fill(pairs));
    } catch (const DocumentError& e) {
        return saveFailed + e.message();
    }
    return QString();
}

// The steps every fill shares: the template must be there and readable, and whatever stops the
// fill comes back as its text. fill gets the template read and returns the error text or empty.
template <typename FillPackage>
QString fillFromTemplate(DocumentFiller& filler, const QString& ModFile, const QString& openFailed,
                         FillPackage fill) {
    // A read failure is prefixed with openFailed. A DocumentError thrown by fill comes back
    // unprefixed, and running out of memory comes back as its text.
    if (!QFileInfo(ModFile).isFile())
        return QStringLiteral(u"底版文件不存在: ") + ModFile;
    try {
        PackagePtr package;
        try {
            package = filler.Template(ModFile);
        } catch (const DocumentError& e) {
            return openFailed + e.message();
        }
        return fill(std::move(package));
    } catch (const DocumentError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return OutOfMemoryText();
    }
}
} // namespace

namespace {

// Where the value of each line search of a compiled template comes from, for one shape of
// lines: a column of one of the lines (fixed: what an empty value is filled as), or a text
// that depends on the line alone (its number). Learnt by making the lines' pairs once for
// lines whose values are their own positions, and once for empty ones.
struct LineSource {
    // -1 marks a search whose value is the same for every record of this shape, such as a line
    // number.
    int table = -1; // -1: fixed is the value
    // line counts from 0; column is the index among the table's columns.
    qsizetype line = 0, column = 0;
    // For a column source, what an empty or missing value is filled as.
    QString fixed;
    // A column in another form ("[<货物.金额:大写>]"): the column and the form its value is
    // written in (LineFormValue).
    QString formColumn, format;
};
struct LineSources {
    // The compiled template's Id; fields is how many field searches come before the line searches.
    quint64 compiled = 0;
    size_t fields = 0;
    // Per table, the name, columns and line count that sameShape compares.
    std::vector<std::tuple<QString, QStringList, qsizetype>> shape; // table, columns, lines
    std::vector<LineSource> sources;
};

// Values are not compared: every record whose tables have the same names, columns and line counts,
// in the same order, shares the sources.
bool sameShape(const LineSources& s, const DetailFills& details) {
    if (s.shape.size() != details.size())
        return false;
    for (size_t t = 0; t < details.size(); ++t) {
        const auto& [table, columns, lines] = s.shape[t];
        if (lines != details[t].lines.size() || table != details[t].table || columns != details[t].columns)
            return false;
    }
    return true;
}

// Kept per thread for the few compiled templates and shapes met last; null when the lines do
// not make the search texts compiled for.
const LineSources* lineSourcesFor(const CompiledTemplate& compiled, size_t fields,
                                  const DetailFills& details) {
    // Each thread keeps its own list, most recent first, at most kMaxKept entries.
    thread_local std::list<LineSources> kept;
    constexpr size_t kMaxKept = 8;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->compiled == compiled.Id() && it->fields == fields && sameShape(*it, details)) {
            kept.splice(kept.begin(), kept, it);
            return &kept.front();
        }
    }
    LineSources made;
    made.compiled = compiled.Id();
    made.fields = fields;
    // AppendLinePairs runs on two copies of details. positions replaces each value by a marker
    // naming its table, line and column, and empty clears every value. A search whose value in the
    // first run is a marker comes from that cell. One whose value is the same in both runs is
    // fixed. Anything else means these lines do not produce the searches compiled for.
    DetailFills positions = details, empty = details;
    QHash<QString, std::tuple<int, qsizetype, qsizetype>> positionOf;
    for (size_t t = 0; t < details.size(); ++t) {
        made.shape.emplace_back(details[t].table, details[t].columns, details[t].lines.size());
        for (qsizetype n = 0; n < details[t].lines.size(); ++n) {
            QStringList& line = positions[t].lines[n];
            line.clear();
            for (qsizetype c = 0; c < details[t].columns.size(); ++c) {
                line.append(QStringLiteral("\uE001%1.%2.%3").arg(t).arg(n).arg(c));
                positionOf.insert(line.last(), {int(t), n, c});
            }
            empty[t].lines[n] = QStringList(details[t].columns.size(), QString());
        }
    }
    // The searches of forms on detail columns give their table, line, column and form.
    const DetailShape shape = ShapeOf(details, {});
    const std::vector<QString>& searches = compiled.Searches();
    std::vector<LineForm> forms;
    QHash<QString, LineSource> formSources;
    // Searches after the fields that are forms on detail columns are recognised here, so their
    // values are written from the record with LineFormValue rather than learnt from the two runs.
    for (size_t i = fields; i < searches.size(); ++i) {
        // Two characters are dropped from each end, the opening and closing markers, leaving the
        // name with its line mark and number.
        const QString name = searches[i].mid(2, searches[i].size() - 4);
        const qsizetype mark = name.lastIndexOf(QChar(0xE000));
        bool ok = false;
        const qsizetype line = mark > 0 ? name.mid(mark + 1).toLongLong(&ok) : 0;
        QString column, format;
        const int t = ok ? DetailPlaceholderTable(shape, name.left(mark), &column, &format) : -1;
        if (t < 0 || format.isEmpty() || searches[i] != LineSearchText(name.left(mark), int(line)))
            continue;
        // Each form is collected once, in order, and passed to AppendLinePairs so both runs also
        // make the forms' pairs.
        LineForm form{name.left(mark), details[size_t(t)].table, column, format};
        if (std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(form);
        // A line outside the shape gets no form source and falls to the lookup below.
        if (line >= 1 && line <= details[size_t(t)].lines.size())
            formSources.insert(searches[i], LineSource{t, line - 1, 0, QStringLiteral(" "), column, format});
    }
    ReplacementList byPosition, byEmpty;
    PlaceholderKinds kinds;
    AppendLinePairs(positions, byPosition, kinds, forms);
    AppendLinePairs(empty, byEmpty, kinds, forms);
    if (byPosition.size() != byEmpty.size())
        return nullptr;
    // pairOf finds a search's pair in the first run by its text; the second run must hold the same
    // search at the same index.
    QHash<QString, size_t> pairOf;
    for (size_t k = 0; k < byPosition.size(); ++k)
        pairOf.insert(byPosition[k].first, k);
    for (size_t i = fields; i < searches.size(); ++i) {
        if (const auto form = formSources.constFind(searches[i]); form != formSources.cend()) {
            made.sources.push_back(*form);
            continue;
        }
        const auto at = pairOf.constFind(searches[i]);
        if (at == pairOf.cend() || byEmpty[*at].first != searches[i])
            return nullptr;
        LineSource from;
        from.fixed = byEmpty[*at].second;
        // A line number search holds "1" in both runs, so it becomes fixed "1"; a column search
        // holds a marker, so its fixed value is the empty run's " ".
        if (const auto p = positionOf.constFind(byPosition[*at].second); p != positionOf.cend())
            std::tie(from.table, from.line, from.column) = *p;
        else if (byPosition[*at].second != from.fixed)
            return nullptr; // neither a line's value nor the same for every value
        made.sources.push_back(std::move(from));
    }
    kept.push_front(std::move(made));
    if (kept.size() > kMaxKept)
        kept.pop_back();
    return &kept.front();
}

} // namespace

// With no details, or with pairs already holding every search compiled for, the pairs are filled
// as given. Otherwise pairs must be exactly the first searches compiled for, the fields, and the
// lines' values come from lineSourcesFor. Any mismatch returns "填充内容与底版不符" after saveFailed.
QString DocumentFiller::FillCompiled(const CompiledTemplate& compiled, DocumentType type,
                                     const QString& TgtFile, const ReplacementList& pairs,
                                     const DetailFills& details) {
    const QString saveFailed =
        SaveFailedText(type == kDocTypeDocx ? PackageFormat::Docx : PackageFormat::Xlsx);
    try {
        if (details.empty() || compiled.SameSearches(pairs))
            return writeCompiled(compiled, TgtFile, pairs, saveFailed);
        // Compiled with the lines of the tables its rows repeat: the fields' pairs come first,
        // then those lines' pairs in the order compiled for.
        const std::vector<QString>& searches = compiled.Searches();
        if (searches.size() < pairs.size())
            return saveFailed + QStringLiteral(u"填充内容与底版不符");
        std::vector<QString> values;
        values.reserve(searches.size());
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].first != searches[i])
                return saveFailed + QStringLiteral(u"填充内容与底版不符");
            values.push_back(pairs[i].second);
        }
        const LineSources* sources = lineSourcesFor(compiled, pairs.size(), details);
        if (!sources)
            return saveFailed + QStringLiteral(u"填充内容与底版不符");
        for (const LineSource& from : sources->sources) {
            if (from.table < 0) {
                values.push_back(from.fixed);
                continue;
            }
            if (!from.format.isEmpty()) {
                const QString value =
                    LineFormValue(details[size_t(from.table)], from.line, from.formColumn, from.format);
                values.push_back(value.isEmpty() ? from.fixed : value);
                continue;
            }
            // sameShape matched the line counts, so from.line is within the table's lines.
            const QStringList& line = details[size_t(from.table)].lines.at(from.line);
            const QString& value = from.column < line.size() ? line.at(from.column) : from.fixed;
            values.push_back(value.isEmpty() ? from.fixed : value);
        }
        // Errors from filling or writing come back prefixed with saveFailed.
        try {
            WriteOutputFile(TgtFile, compiled.FillInOrder(values));
        } catch (const DocumentError& e) {
            return saveFailed + e.message();
        }
        return QString();
    } catch (const std::bad_alloc&) {
        return OutOfMemoryText();
    }
}

// A fill goes through the compiled template when there is one, else through the processor;
// with lines, both take the template with its rows repeated for them.
QString DocumentFiller::FillDocx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                                 const PlaceholderKinds& kinds, const DetailFills& details) {
    // With an expansion, the expanded package and its own slot go straight to compiledIn, since
    // planDetails already found the expansion. Without one, Compiled uses the path's slot. A null
    // compiled template falls through to the processor with the same pairs and kinds.
    const QString openFailed = OpenFailedText(PackageFormat::Docx);
    return fillFromTemplate(*this, ModFile, openFailed, [&](PackagePtr package) -> QString {
        DetailPlan plan = planDetails(ModFile, package, kDocTypeDocx, pairs, kinds, details);
        const ReplacementList& filled = plan.expansion ? plan.pairs : pairs;
        const PlaceholderKinds& filledKinds = plan.expansion ? plan.kinds : kinds;
        if (plan.expansion)
            package = plan.expansion->expanded;
        // An empty target would save over the template: that stays with the processor's rules.
        if (m_compiling && !TgtFile.isEmpty()) {
            const auto compiled = plan.expansion ? compiledIn(plan.expansion->compiled, package, kDocTypeDocx,
                                                              filled, filledKinds)
                                                 : Compiled(ModFile, package, kDocTypeDocx, pairs, kinds);
            if (compiled)
                return writeCompiled(*compiled, TgtFile, filled, SaveFailedText(PackageFormat::Docx));
        }
        TDocXProcessor processor;
        // The processor's failure to open is reported as a missing document part.
        if (!processor.OpenDocX(std::move(package), ModFile))
            return openFailed + QStringLiteral(u"缺少 word/document.xml");
        processor.ReplaceAll(filled, filledKinds);
        if (!processor.SaveDocX(TgtFile, true))
            return SaveFailedText(PackageFormat::Docx) + TgtFile;
        return QString();
    });
}

QString DocumentFiller::FillXlsx(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                                 const PlaceholderKinds& kinds, const DetailFills& details) {
    const QString openFailed = OpenFailedText(PackageFormat::Xlsx);
    return fillFromTemplate(*this, ModFile, openFailed, [&](PackagePtr package) -> QString {
        // A package without the workbook part is refused before any planning.
        if (!package->find(kWorkbookPart))
            return openFailed + QStringLiteral(u"缺少 xl/workbook.xml");
        DetailPlan plan = planDetails(ModFile, package, kDocTypeXlsx, pairs, kinds, details);
        const ReplacementList& filled = plan.expansion ? plan.pairs : pairs;
        const PlaceholderKinds& filledKinds = plan.expansion ? plan.kinds : kinds;
        if (plan.expansion)
            package = plan.expansion->expanded;
        if (m_compiling && !TgtFile.isEmpty()) {
            const auto compiled = plan.expansion ? compiledIn(plan.expansion->compiled, package, kDocTypeXlsx,
                                                              filled, filledKinds)
                                                 : Compiled(ModFile, package, kDocTypeXlsx, pairs, kinds);
            if (compiled)
                return writeCompiled(*compiled, TgtFile, filled, SaveFailedText(PackageFormat::Xlsx));
        }
        TXLSXProcessor processor;
        processor.OpenXLSX(std::move(package), ModFile);
        processor.ReplaceAll(filled, filledKinds);
        if (!processor.SaveXLSX(TgtFile, true))
            return SaveFailedText(PackageFormat::Xlsx) + TgtFile;
        return QString();
    });
}

// Dispatches by extension, compared without case. Any other name is read and dispatched by its
// parts, with the Word document part taking precedence. FillDocx or FillXlsx then reads the
// template again, normally from Template's cache.
QString DocumentFiller::Fill(const QString& ModFile, const QString& TgtFile, const ReplacementList& pairs,
                             const PlaceholderKinds& kinds, const DetailFills& details) {
    const QString lower = ModFile.toLower();
    if (lower.endsWith(QStringLiteral(".docx")))
        return FillDocx(ModFile, TgtFile, pairs, kinds, details);
    if (lower.endsWith(QStringLiteral(".xlsx")))
        return FillXlsx(ModFile, TgtFile, pairs, kinds, details);
    if (!QFileInfo(ModFile).isFile())
        return QStringLiteral(u"底版文件不存在: ") + ModFile;
    try {
        const auto package = Template(ModFile);
        if (package->find(kDocumentPart))
            return FillDocx(ModFile, TgtFile, pairs, kinds, details);
        if (package->find(kWorkbookPart))
            return FillXlsx(ModFile, TgtFile, pairs, kinds, details);
        return QStringLiteral(u"无法打开文件: 缺少 word/document.xml 或 xl/workbook.xml");
    } catch (const DocumentError& e) {
        return QStringLiteral(u"无法打开文件: ") + e.message();
    }
}

} // namespace tess::produce
