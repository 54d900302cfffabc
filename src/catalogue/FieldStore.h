#pragma once

#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QList>
#include <QString>
#include <optional>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue {

// Reads and writes the field definitions of categories and keeps their positions contiguous
// and their value columns distinct. Database errors (DbError) pass to the caller.
class FieldStore {
public:
    explicit FieldStore(TDM& dm) : m_dm(dm) {}

    enum class SaveStatus { Saved, EmptyName, NameExists, NoColumn, ValueTooLong };
    // Longest value a short (Data) column takes, in UTF-16 units: what a workbook cell holds,
    // since a short field may be written into one.
    static constexpr qsizetype kMaxShortValueLength = 32767;
    // The first record whose value stops a long-text field from becoming a short one.
    struct TooLongValue {
        qint64 recordId = 0;
        qsizetype length = 0;
    };
    enum class BatchStatus { Written, NoColumn };
    struct BatchResult {
        BatchStatus status = BatchStatus::Written;
        int added = 0;
    };

    // Fields of a category in display order.
    QList<FieldDefinition> Load(const QString& typeCode);
    std::optional<FieldDefinition> LoadOne(qint64 id);
    // Highest position used in the category; 0 when it has no fields.
    int MaxSortIdx(const QString& typeCode);
    // Another field (id other than selId) of the category has exactly this name.
    bool CheckFieldNameExists(const QString& typeCode, const QString& name, qint64 selId);

    // First free value column of the category for a field of this type, skipping the names
    // handed out already (one per line); empty when the range is used up.
    QString AllocateColumn(const QString& typeCode, int propertyType, const QString& handedOut = QString());

    // Stores a new field (ID below 1 or no longer present) or updates an existing one. Gives the
    // field a value column when it has none or when its type moved between long text and the
    // others; fills in ID and DataFieldA. When a stored field changes column, its values move to
    // the new column in the same transaction (ValueTooLong, with the first record that does not
    // fit in tooLong, when a long text is longer than a short column takes). Any other column
    // handed out anew is emptied in the category's records, so values of a deleted field never
    // show under the new one. Nothing is written unless the result is Saved.
    SaveStatus Save(FieldDefinition& field, TooLongValue* tooLong = nullptr);

    // Removes the field and moves every later field of its category up by one.
    void Delete(qint64 id);
    // Swaps the field with its neighbour above / below; false when it has none.
    bool MoveUp(qint64 id);
    bool MoveDown(qint64 id);

    // Copies the fields of sourceCode whose names the target lacks to the end of targetCode
    // (InsertToYM is not carried). All or nothing: when a copied field finds no free value
    // column, nothing is written.
    BatchResult CopyModFrom(const QString& sourceCode, const QString& targetCode);
    // Appends fields read from a structure file, without checking names; all or nothing as above.
    // Both empty the columns they hand out, as Save does.
    BatchResult AppendFields(const QString& targetCode, QList<FieldDefinition> fields);

private:
    void insertRow(const FieldDefinition& field);
    // Empties a value column in every record of the category.
    void clearColumn(const QString& typeCode, const QString& column);
    // Moves the values of one column into another in every record of the category.
    void moveColumn(const QString& typeCode, const QString& from, const QString& to);
    // The first record of the category whose value in column is too long for a short column.
    std::optional<TooLongValue> firstTooLong(const QString& typeCode, const QString& column);

    TDM& m_dm;
};

} // namespace tess::catalogue
