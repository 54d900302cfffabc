#pragma once

#include "common/Namespaces.h"
#include "produce/DetailFill.h"
#include "produce/Placeholders.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tess::ooxml {
class OoxmlPackage;
} // namespace tess::ooxml

namespace tess::produce {

// Optional and repeated sections of a base document. "[<#名>]" … "[</名>]" encloses a section:
// when 名 is a field, the section stays when the field's value is not empty (after trimming) and
// not "0", "否" or "false", and goes otherwise, markers and content; "[<^名>]" is the inverse and
// "[<#名=值>]" stays when the value equals 值 (both trimmed). When 名 is a detail table, the
// section is repeated once per line and its detail placeholders renamed for their line
// (LinePlaceholder), as repeated rows are. Sections nest; markers must pair within one part.

struct SectionMarker {
    enum class Kind { Open, Inverse, Close };
    Kind kind = Kind::Open;
    QString name;  // the field or detail table
    QString value; // what "[<#名=值>]" compares with
    bool compares = false;
    QString placeholderName; // as it stands between "[<" and ">]": "#担保人", "/担保人"
    QString text() const { return MakePlaceholder(placeholderName); }
};

// The marker a placeholder name stands for ("#担保人", "^担保人", "#性别=男", "/担保人").
std::optional<SectionMarker> SectionMarkerOf(const QString& placeholderName);

// The marker that closes an opening one ("[</担保人>]"), or opens a closing one ("[<#担保人>]").
QString CounterpartText(const SectionMarker& marker);

// Where a part's markers pair wrongly: the text the user reads, or empty when they pair. place
// says which part ("正文", "页眉", "页脚", "工作表“清单”").
QString SectionPairingError(const std::vector<SectionMarker>& markers, const QString& place);

// What a record makes of a template's sections: per opening marker, how many copies of its
// content stay (0: the section goes; 1: it stays; for a detail table, one per line).
struct SectionShape {
    struct Outcome {
        QString opener; // the opening marker's placeholder name
        int copies = 0;
        QString table; // the detail table repeated, else empty
        bool operator==(const Outcome&) const = default;
    };
    std::vector<Outcome> outcomes;
    bool operator==(const SectionShape&) const = default;
    bool empty() const { return outcomes.empty(); }
    const Outcome* find(const QString& opener) const;
};

// The outcome of a record (pairs: its field pairs; details: its detail lines) for the opening
// markers of a template (their placeholder names). A name that is a field is a condition on its
// value; else a detail table's is repeated; else the section goes.
SectionShape SectionShapeOf(const QStringList& openers, const ReplacementList& pairs,
                            const DetailFills& details);

// Whether a field's value keeps a "[<#名>]" section.
bool SectionValueHolds(const QString& value);

// The parts of a Word package with its sections resolved for shape (renaming detail
// placeholders of repeated sections by details). Returns the changed parts by entry name.
// Throws DocumentError when markers do not pair (the message names the marker and the part).
std::map<std::string, QByteArray> ExpandDocxSections(const OoxmlPackage& package, const SectionShape& shape,
                                                     const DetailShape& details);

// The parts of a workbook with its sections resolved for shape and its detail rows repeated for
// details (as RepeatXlsxDetailRows). Markers stand in rows of their own, which go; the rows of a
// section repeated over a detail table are copied together once per line, and such a section
// holds no other when it encloses several rows. Throws DocumentError when markers do not pair.
std::map<std::string, QByteArray> ExpandXlsxSections(const OoxmlPackage& package, const SectionShape& shape,
                                                     const DetailShape& details);

} // namespace tess::produce
