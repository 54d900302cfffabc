/*
 * Answers the record editor's questions about a field's formula text: whether it is a key link,
 * which code a long-text link names, and how a multi-select field is set up. The multi-select
 * functions make a round trip. MultiSelectOf reads the choices and the two marks from the
 * formula's brace groups. MultiSelectText writes ticks as marked choices. MultiSelectTicked reads
 * them back by scanning a stored value for marks.
 */
#include "records/FormulaTags.h"

#include "common/Namespaces.h"
#include "records/FormulaText.h"

namespace tess::records {

bool IsKeyLinkFormula(const QString& calcStr) {
    return calcStr.trimmed().startsWith(QStringLiteral("[KEYLINK]"));
}

QString LongTxtLinkCode(const QString& calcStr) {
    const QString f = calcStr.trimmed();
    const QString tag = QStringLiteral("[LONGTXTLINK]{");
    if (!f.startsWith(tag) || !f.endsWith(u'}'))
        return QString();
    // The text between the opening tag and the closing brace: "[LONGTXTLINK]{AB}" has 17
    // characters, the tag 14, so mid(14, 2) gives "AB"; "[LONGTXTLINK]{}" gives an empty code.
    return f.mid(tag.size(), f.size() - tag.size() - 1);
}

std::optional<MultiSelectSetting> MultiSelectOf(const QString& calcStr) {
    const QString tag = QStringLiteral("[MULTISELECT]");
    const QString f = calcStr.trimmed();
    if (!f.startsWith(tag))
        return std::nullopt;
    const QStringList groups = BraceGroups(f.mid(tag.size()));
    MultiSelectSetting setting;
    if (!groups.isEmpty()) {
        // Empty and repeated choices are dropped, and the first occurrence keeps its place in the
        // order.
        for (const QString& choice : groups[0].split(u';')) {
            const QString c = choice.trimmed();
            if (!c.isEmpty() && !setting.choices.contains(c))
                setting.choices << c;
        }
    }
    // A formula whose first group holds only separators or spaces is not treated as a
    // multi-select.
    if (setting.choices.isEmpty())
        return std::nullopt;
    setting.offMark = QStringLiteral(u"□");
    setting.onMark = QStringLiteral(u"■");
    if (groups.size() >= 2) {
        const QStringList marks = groups[1].split(u';');
        // With fewer than two marks the defaults stay; any mark after the second is ignored.
        if (marks.size() >= 2) {
            const QString off = marks[0].trimmed();
            const QString on = marks[1].trimmed();
            // Marks that are empty or alike could not be read back.
            if (!off.isEmpty() && !on.isEmpty() && off != on && !off.contains(on) && !on.contains(off)) {
                setting.offMark = off;
                setting.onMark = on;
            }
        }
    }
    return setting;
}

QString MultiSelectText(const MultiSelectSetting& setting, const QList<bool>& ticked) {
    QStringList parts;
    for (qsizetype i = 0; i < setting.choices.size(); ++i)
        parts << (ticked.value(i) ? setting.onMark : setting.offMark) + setting.choices[i];
    return parts.join(u' ');
}

QList<bool> MultiSelectTicked(const MultiSelectSetting& setting, const QString& value) {
    QList<bool> ticked(setting.choices.size(), false);
    // The value cut before every mark: each piece is a mark and the choice behind it.
    QStringList onChoices;
    bool anyMark = false;
    qsizetype i = 0;
    bool pieceOn = false;
    qsizetype pieceStart = -1;
    auto endPiece = [&](qsizetype end) {
        // Text before the first mark is never kept, because pieceStart is still -1; trimming drops
        // the space that joins the pieces.
        if (pieceStart >= 0 && pieceOn)
            onChoices << value.mid(pieceStart, end - pieceStart).trimmed();
    };
    while (i < value.size()) {
        // The ticked mark is tried first, and a match skips past the whole mark so its characters
        // are not read again.
        const bool on = QStringView(value).mid(i).startsWith(setting.onMark);
        const bool off = !on && QStringView(value).mid(i).startsWith(setting.offMark);
        if (on || off) {
            endPiece(i);
            anyMark = true;
            pieceOn = on;
            i += on ? setting.onMark.size() : setting.offMark.size();
            pieceStart = i;
            continue;
        }
        ++i;
    }
    endPiece(value.size());
    // A value with no mark at all is read as a ";" list: "转账;支票" ticks those two choices.
    if (!anyMark) {
        for (const QString& part : value.split(u';'))
            onChoices << part.trimmed();
    }
    // Pieces are matched to choices by exact text; a piece that names no choice is ignored, and
    // order does not matter.
    for (qsizetype c = 0; c < setting.choices.size(); ++c)
        ticked[c] = onChoices.contains(setting.choices[c]);
    return ticked;
}

} // namespace tess::records
