#pragma once

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tess::convert {

// Checks of registry numbers and contact details a text field may carry. Pure functions: the
// record editor, the import and the audit before a production run all ask these.

// The checks (RegistryCheck, RegistryCheckOf) are the coded column TDataPara.CheckKind.

// "不校验", "身份证号", "统一社会信用代码", … in enum order (the field editor's choices).
const QStringList& RegistryCheckNames();
QString RegistryCheckName(RegistryCheck check);

// The value as it is checked and stored: full-width letters, digits and signs made half-width,
// spaces removed; for the numbers and codes also hyphens and dashes, with letters in upper case;
// an organization code is written "XXXXXXXX-X", a mobile number loses a leading +86 or 0086.
// An empty text stays empty; kCheckNone returns the text unchanged.
QString NormalizeRegistryValue(RegistryCheck check, const QString& value);

// The empty text when the value passes its check (or is empty, or the check is none), else the
// reason in Chinese naming the rule, e.g. "统一社会信用代码校验位不符". The value is normalised first.
QString CheckRegistryValue(RegistryCheck check, const QString& value);

// Check character of the first 17 characters of a unified social credit code (GB 32100: weights
// 3^i mod 31 over the code's 31 characters); a null QChar when one of them is not in the alphabet
// or there are fewer than 17.
QChar CreditCodeCheckChar(QStringView first17);
// Check character ("0"–"9" or "X") of the first 8 characters of an organization code (GB 11714:
// weights 3 7 9 10 5 8 4 2 modulo 11); a null QChar when one is not a digit or capital letter.
QChar OrgCodeCheckChar(QStringView first8);
// The digits pass the Luhn check (the last digit checks the others); false for any non-digit.
bool LuhnValid(QStringView digits);

} // namespace tess::convert
