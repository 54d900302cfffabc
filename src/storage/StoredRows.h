#pragma once

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QList>
#include <QString>
#include <optional>

namespace tess::storage {

class TDM;

// The one reader of each shared row: every subsystem that needs field definitions or base
// documents reads them here, so that all see the same columns, order and value rules.
// Database errors (DbError) pass to the caller.

// Fields of a category in display order (position, then ID for equal positions).
QList<FieldDefinition> ReadFields(TDM& dm, const QString& typeCode);
std::optional<FieldDefinition> ReadField(TDM& dm, qint64 id);

enum class BaseDocumentOrder { ByTitle, ById };
// Base documents of a category by title (then ID), or by ID as the picker lists them. A copies
// count below 1, empty or not a number reads as 1, as a run prints it and a save stores it.
QList<BaseDocument> ReadBaseDocuments(TDM& dm, const QString& typeCode,
                                      BaseDocumentOrder order = BaseDocumentOrder::ByTitle);
std::optional<BaseDocument> ReadBaseDocument(TDM& dm, qint64 id);

} // namespace tess::storage
