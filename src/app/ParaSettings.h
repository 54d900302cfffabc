#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::app {

// The user-facing parameters of the parameter row that the settings window edits.
struct ParaSetValues {
    QString SoftName;  // TPara.NetName, the display name
    QString MoneyUnit; // TPara.MoneyUnit, the unit word of capital amounts
    QString HomePage;  // TPara.HomePage, the address "官方网站" opens; empty hides the entry
};

// The home-page address of the parameter row; empty when there is none (a store made before the
// column existed has none). Database errors pass to the caller.
QString ReadHomePage(TDM& dm);

// Stores the values in the first parameter row, adding the row to an empty table and the
// HomePage column to a store that predates it, all in one transaction. Texts are stored as
// given. Database errors (DbError) pass to the caller, and then nothing has changed.
void SaveParaSet(TDM& dm, const ParaSetValues& values);

// True for an empty text or an http:// or https:// address with a host: the only addresses
// handed to the desktop, so a setting can never start a local file or program.
bool IsAcceptableHomePage(const QString& address);

} // namespace tess::app
