#pragma once

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QString>

namespace tess::records {

// One field row of a record being edited: the field definition it comes from and the current
// value text. All values are text, as stored. CheckKind is none for fields other than text: a
// check chosen while the field was text does not bite after a change of type.
struct RecordField : FieldDefinition {
    QString TypeName; // FieldTypeName of the type
    QString Value;
};

} // namespace tess::records
