#pragma once

#include "catalogue/CategoryRow.h"
#include "common/Namespaces.h"

#include <QList>
#include <QString>
#include <optional>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue {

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
    // under the parent, and above every retired code, so a deleted category's code never comes
    // back. nullopt when that would need the number 10000.
    std::optional<QString> GetMaxNum(const QString& parCode);

    // Adds a category under parCode ("" for a top-level one); the name is cut to 30 characters.
    AddResult AddCategory(const QString& parCode, const QString& name);
    // Gives a category a new name (cut to 30 characters); returns the stored name.
    QString Rename(const QString& typeCode, const QString& name);
    // What deleting a category takes with it besides its field definitions.
    struct Contents {
        int records = 0;
        int documents = 0;
    };
    Contents CountContents(const QString& typeCode);

    // Removes the category with everything kept under its code: its field definitions, records
    // and base documents in one transaction, then the base-document files, the pictures no
    // other record shows, the record list's column widths and the remembered choices of the
    // category. The code is retired before anything is deleted. Throws (DbError, AppError) when
    // nothing was deleted; returns the files that could not be removed after the rows went.
    QStringList Delete(const QString& typeCode);

private:
    QString dbPath() const;
    void retireCode(const QString& typeCode);
    // Picture names held by the category's picture fields.
    QStringList pictureNames(const QString& typeCode);
    // The pictures among names that no record of any category shows any more.
    QStringList unusedPictures(const QStringList& names);

    TDM& m_dm;
};

} // namespace tess::catalogue
