/*
 * Parses section marker names, checks that the markers of one part nest properly, and works out
 * for one record how many copies of each section's content stay. SectionMarkerOf turns a
 * placeholder name such as "#性别=男" into a kind, a name and an optional compared value.
 * SectionPairingError walks a part's markers in order, keeping a stack of the sections still open.
 * SectionShapeOf matches each opener against the record's field pairs and detail tables, giving
 * one Outcome per distinct opener; SectionShape::find later looks an outcome up by its opener.
 */
#include "produce/Sections.h"
#include "common/Namespaces.h"

#include <algorithm>
#include <utility>

namespace tess::produce {

std::optional<SectionMarker> SectionMarkerOf(const QString& placeholderName) {
    // A name needs a sign and at least one more character, so "#" alone is no marker.
    if (placeholderName.size() < 2)
        return std::nullopt;
    SectionMarker m;
    const QChar first = placeholderName.at(0);
    if (first == QLatin1Char('#'))
        m.kind = SectionMarker::Kind::Open;
    else if (first == QLatin1Char('^'))
        m.kind = SectionMarker::Kind::Inverse;
    else if (first == QLatin1Char('/'))
        m.kind = SectionMarker::Kind::Close;
    else
        return std::nullopt;
    QString rest = placeholderName.mid(1);
    // Only opening markers split, at the first '=': "#性别=男" gives name "性别" and value "男"; for "^"
    // and "/" an '=' stays part of the name.
    if (m.kind == SectionMarker::Kind::Open) {
        const qsizetype eq = rest.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            m.compares = true;
            m.value = rest.mid(eq + 1).trimmed();
            rest = rest.left(eq);
        }
    }
    m.name = rest.trimmed();
    // A sign followed only by spaces, such as "# ", is no marker.
    if (m.name.isEmpty())
        return std::nullopt;
    m.placeholderName = placeholderName;
    return m;
}

QString CounterpartText(const SectionMarker& marker) {
    // Open and Inverse both close with "/name", so a "^" section is closed like a "#" one.
    if (marker.kind == SectionMarker::Kind::Close)
        return MakePlaceholder(QLatin1Char('#') + marker.name);
    return MakePlaceholder(QLatin1Char('/') + marker.name);
}

QString SectionPairingError(const std::vector<SectionMarker>& markers, const QString& place) {
    const QString where = place.isEmpty() ? QString() : QStringLiteral(u"（%1）").arg(place);
    // The open and inverse markers not yet closed, innermost last; a close must match the top one.
    std::vector<const SectionMarker*> open;
    for (const SectionMarker& m : markers) {
        if (m.kind != SectionMarker::Kind::Close) {
            open.push_back(&m);
            continue;
        }
        if (!open.empty() && open.back()->name == m.name) {
            open.pop_back();
            continue;
        }
        // The closed name is open further down the stack, so it crosses the innermost section: for
        // "#A #B /A" the message names /A between #B and /B; when no open marker has that name,
        // the close has no partner.
        for (const SectionMarker* o : open) {
            if (o->name == m.name)
                return QStringLiteral(u"底版中的区段标记交叉：%1 在 %2 与 %3 之间%4")
                    .arg(m.text(), open.back()->text(), CounterpartText(*open.back()), where);
        }
        return QStringLiteral(u"底版中的区段标记不成对：%1 没有对应的 %2%3")
            .arg(m.text(), CounterpartText(m), where);
    }
    // Markers still open at the end: only the innermost one is reported.
    if (!open.empty())
        return QStringLiteral(u"底版中的区段标记不成对：%1 没有对应的 %2%3")
            .arg(open.back()->text(), CounterpartText(*open.back()), where);
    return QString();
}

const SectionShape::Outcome* SectionShape::find(const QString& opener) const {
    for (const Outcome& o : outcomes) {
        if (o.opener == opener)
            return &o;
    }
    return nullptr;
}

bool SectionValueHolds(const QString& value) {
    const QString v = value.trimmed();
    return !v.isEmpty() && v != QStringLiteral("0") && v != QStringLiteral(u"否") &&
           v.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
}

SectionShape SectionShapeOf(const QStringList& openers, const ReplacementList& pairs,
                            const DetailFills& details) {
    SectionShape shape;
    for (const QString& opener : openers) {
        const std::optional<SectionMarker> m = SectionMarkerOf(opener);
        // Closing markers are skipped, and an opener that appears again keeps its first outcome,
        // so each opener yields exactly one.
        if (!m || m->kind == SectionMarker::Kind::Close || shape.find(opener))
            continue;
        SectionShape::Outcome outcome{opener, 0, QString()};
        const QString search = MakePlaceholder(m->name);
        const auto field =
            std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == search; });
        const auto table = std::find_if(details.begin(), details.end(),
                                        [&](const DetailFill& d) { return d.table == m->name; });
        // The field is looked up first, so a name that is both a field and a detail table is a
        // condition on the field's value.
        if (field != pairs.end() || table == details.end()) {
            // A field, or a name that is neither (its value is empty).
            const QString value = field != pairs.end() ? field->second : QString();
            // For example, "#性别=男" holds for the value " 男 ", and "^" turns holds into its
            // opposite.
            bool holds = m->compares ? value.trimmed() == m->value : SectionValueHolds(value);
            if (m->kind == SectionMarker::Kind::Inverse)
                holds = !holds;
            outcome.copies = holds ? 1 : 0;
        } else if (m->kind == SectionMarker::Kind::Inverse || m->compares) {
            // On a detail table: "^" stays when it has no line, "=" compares with the count.
            const int lines = int(table->lines.size());
            const bool holds = m->compares ? QString::number(lines) == m->value : lines == 0;
            outcome.copies = holds ? 1 : 0;
        } else {
            // A plain "#" over a table repeats its content once per line: 3 lines give 3 copies,
            // and 0 lines remove the section.
            outcome.copies = int(table->lines.size());
            outcome.table = table->table;
        }
        shape.outcomes.push_back(std::move(outcome));
    }
    return shape;
}

} // namespace tess::produce
