#pragma once

#include <QString>

// Questions the record editor asks about a field's formula (CalcStr) before it offers an editor.

// A computed field: its formula names one of the calculated tags, so its value is never typed.
bool IsComputedFormula(const QString& calcStr);
// A field whose value is picked from a record of a linked category.
bool IsKeyLinkFormula(const QString& calcStr);
// The dictionary node code of a "[LONGTXTLINK]{code}" formula; empty for any other formula.
QString LongTxtLinkCode(const QString& calcStr);
