#pragma once

#include "common/Namespaces.h"
#include "storage/DetailTables.h"
#include "storage/RowTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tess::catalogue {

// Text of a field-structure file: a byte-order mark decides the encoding; without one the bytes
// are UTF-8 when they are valid UTF-8, otherwise GBK (what such exports on Chinese Windows use).
QString DecodeStructureFile(const QByteArray& bytes);

// One field per line, twelve tab-separated columns: name, type, format, unit, default value,
// choices, history flag, formula, required flag, sort, (unused), description; a thirteenth column
// holds the value check (CheckKind), which files of older versions lack. Missing columns are
// empty; integers that do not read as numbers count as 0; a type outside 0..4 becomes text, a
// check this program does not know none. A blank line gives a field with an empty name; a
// final line break ends the last line. Detail-table lines (see ParseDetailStructure) are no fields.
QList<FieldDefinition> ParseFieldStructure(const QString& text);

// The detail tables a structure file names after its fields: a line "#明细表<TAB>name" opens a
// table, each following line "#明细列<TAB>name<TAB>type<TAB>format<TAB>formula" (type 0 text,
// 1 number, 2 date; another becomes text) adds a column to it. Files of older versions have no
// such lines and give no tables.
QList<DetailTable> ParseDetailStructure(const QString& text);

// The text of a structure file of these fields, in the layout ParseFieldStructure reads, one
// line per field ending in CR LF. Tabs and line breaks inside a value become spaces, so that
// every field stays one line.
// The detail tables follow the fields, in the lines ParseDetailStructure reads.
QString FieldStructureText(const QList<FieldDefinition>& fields, const QList<DetailTable>& tables = {});
// The bytes written to a structure file: UTF-8 with a byte-order mark.
QByteArray EncodeStructureFile(const QString& text);

} // namespace tess::catalogue
