#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace tess::common {

// Process-wide session values: paths, the parameter row as loaded at start-up, and the few
// flags windows share. Owned by the program entry (or a test); everything else reaches it
// through Session::current() or gets the values it needs as parameters.
struct Session {
    QString AppPath;   // the shipped files (DB/, the manual), ends in "/"
    QString RootPath;  // home directory, ends in "/"
    QString TempPath;  // temporary directory, ends in "/"
    QString DBPath;    // database directory, ends in "/"
    QString ClientVer; // program version shown by the about window

    QString LogPass;    // stored login password form; empty when none
    QString UnLockPass; // loaded, no behaviour depends on it
    QString MoneyUnit;  // unit word of capital money amounts
    QString SoftName;   // display name, window caption
    QString CurVer;     // TPara.ClientVer, loaded only
    QDate LastBkDate;   // date of the last backup
    QString HomePage;   // address opened by "官方网站"; empty when none is set

    QStringList FieldList;  // column bookkeeping of the record list
    QStringList FindFields; // column bookkeeping of the record-link selection

    bool JGChangeStu = false; // the category tree was changed on the template page

    // The session of this process; nullptr until the program entry (or a test) installs one.
    static Session* current();
    static void setCurrent(Session* session);
};

// Program version, also the value of Session::ClientVer.
inline constexpr char16_t kClientVersion[] = u"05.02.0005";

} // namespace tess::common
