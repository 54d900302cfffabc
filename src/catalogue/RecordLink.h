#pragma once

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue {

// A record link: a field takes its values from a record of another category (base data). The
// setting is kept as the field's formula text:
//   "[KEYLINK]{" code ":" key field "}{" (local "=" linked ";")* "}"
// The text is cut at ":", "}", "=" and ";", so names holding one of these cannot be stored.

struct LinkPair {
    QString local;  // field of the category that owns the link
    QString linked; // field of the linked category
    bool operator==(const LinkPair&) const = default;
};

struct LinkSetting {
    QString OutLinkTypeCode;
    QString KeyField;
    QList<LinkPair> pairs;
    bool operator==(const LinkSetting&) const = default;
};

inline constexpr char16_t kKeyLinkTag[] = u"[KEYLINK]";

// The parts of a setting; nullopt when the text does not begin with "[KEYLINK]". A pair entry
// without "=" has an empty linked name; text after the last ";" is ignored.
std::optional<LinkSetting> ParseLinkSetting(const QString& text);
// The setting text of the parts.
QString BuildLinkSetting(const LinkSetting& setting);
// False for a name that a setting would cut apart when read back.
bool IsLinkableName(const QString& name);

// The "local=value" lines a chosen record hands over: for each column (header = linked field
// name) the first pair naming that field; columns named by no pair give nothing.
QStringList LinkedValues(const QList<LinkPair>& pairs, const QStringList& headers, const QStringList& values);

// Records of a linked category offered by the record picker.
struct LinkedRecords {
    QList<FieldDefinition> fields; // the category's fields in display order
    QList<qint64> ids;             // newest first
    QList<QStringList> rows;       // one value per field
};

// At most this many records are offered, newest first.
inline constexpr int kLinkedRecordLimit = 500;

// Reads the newest records of typeCode. When the trimmed search text is not empty only records
// whose column contains it are read: column empty ("全部") searches every Data column (long text
// is not searched), otherwise the given field column. The text matches literally ("%" and "_"
// included). Database errors (DbError) pass to the caller.
LinkedRecords QueryLinkedRecords(TDM& dm, const QString& typeCode, const QString& column, const QString& text,
                                 int limit = kLinkedRecordLimit);

} // namespace tess::catalogue
