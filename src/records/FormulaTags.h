#pragma once

#include "common/Namespaces.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tess::records {

// Questions the record editor asks about a field's formula (CalcStr) before it offers an editor.

// A computed field: its formula names one of the calculated tags, so its value is never typed.
bool IsComputedFormula(const QString& calcStr);
// A field whose value is picked from a record of a linked category.
bool IsKeyLinkFormula(const QString& calcStr);
// The dictionary node code of a "[LONGTXTLINK]{code}" formula; empty for any other formula.
QString LongTxtLinkCode(const QString& calcStr);

// A field ticked from a list of choices: "[MULTISELECT]{choice;choice;…}{unticked;ticked}".
// The value names every choice in order, each behind the mark of its state, separated by a
// space: "□现金 ■转账 □支票".
struct MultiSelectSetting {
    QStringList choices;
    QString offMark; // before a choice not ticked (the first mark)
    QString onMark;  // before a ticked choice (the second mark)
};
// The choices and marks of a multi-select formula (□ and ■ when the marks are missing or
// cannot be told apart); nullopt for any other formula and for one without choices.
std::optional<MultiSelectSetting> MultiSelectOf(const QString& calcStr);
// The value for these ticks (one per choice; a missing one is not ticked).
QString MultiSelectText(const MultiSelectSetting& setting, const QList<bool>& ticked);
// Which choices a value ticks: the choices that stand behind the ticked mark. A value without
// any mark (typed or imported as "a;b") ticks the choices it lists between ";".
QList<bool> MultiSelectTicked(const MultiSelectSetting& setting, const QString& value);

} // namespace tess::records
