#pragma once

#include "catalogue/CategoryRow.h"

#include <QList>
#include <QString>
#include <optional>

class TDM;

// Reads and writes the category tree table. Database errors (DbError) pass to the caller.
class CategoryStore {
public:
    explicit CategoryStore(TDM& dm) : m_dm(dm) {}

    enum class AddStatus { Added, EmptyName, TooDeep, ParentFull };
    struct AddResult {
        AddStatus status = AddStatus::EmptyName;
        CategoryRow row; // the stored row when added
    };

    // All categories in code order. tableName is "TContractClass" or the dictionary table
    // "TLongTxtModN", whose title and level columns are read as TypeName and ClassLeveal.
    QList<CategoryRow> ReadAll(const QString& tableName = QStringLiteral("TContractClass"));

    // Next free child code under parCode ("" for the top level): above every code that a
    // category, record, field, base document or column-width file of the data directory carries
    // under the parent, so a deleted category's leftovers never reappear. nullopt when that
    // would need the number 10000.
    std::optional<QString> GetMaxNum(const QString& parCode);

    // Adds a category under parCode ("" for a top-level one); the name is cut to 30 characters.
    AddResult AddCategory(const QString& parCode, const QString& name);
    // Gives a category a new name (cut to 30 characters); returns the stored name.
    QString Rename(const QString& typeCode, const QString& name);
    // Removes the category and its field definitions in one transaction; its base documents
    // and records stay.
    void Delete(const QString& typeCode);

private:
    TDM& m_dm;
};
