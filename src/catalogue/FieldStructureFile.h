#pragma once

#include "storage/RowTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Text of a field-structure file: a byte-order mark decides the encoding; without one the bytes
// are UTF-8 when they are valid UTF-8, otherwise GBK (what such exports on Chinese Windows use).
QString DecodeStructureFile(const QByteArray& bytes);

// One field per line, twelve tab-separated columns: name, type, format, unit, default value,
// choices, history flag, formula, required flag, sort, (unused), description; a thirteenth column
// holds the value check (CheckKind), which files of older versions lack. Missing columns are
// empty; integers that do not read as numbers count as 0; a type outside 0..4 becomes text, a
// check this program does not know none. A blank line gives a field with an empty name; a
// final line break ends the last line.
QList<FieldDefinition> ParseFieldStructure(const QString& text);

// The text of a structure file of these fields, in the layout ParseFieldStructure reads, one
// line per field ending in CR LF. Tabs and line breaks inside a value become spaces, so that
// every field stays one line.
QString FieldStructureText(const QList<FieldDefinition>& fields);
// The bytes written to a structure file: UTF-8 with a byte-order mark.
QByteArray EncodeStructureFile(const QString& text);
