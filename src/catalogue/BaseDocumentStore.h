#pragma once

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "storage/RowTypes.h"

#include <QList>
#include <QString>
#include <optional>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::catalogue {

// Reads and writes the base documents of categories and keeps their files in ModelFiles/ of the
// database directory. Database errors (DbError) pass to the caller.
class BaseDocumentStore {
public:
    // dbPath is the database directory, ending in "/".
    BaseDocumentStore(TDM& dm, QString dbPath) : m_dm(dm), m_dbPath(std::move(dbPath)) {}

    enum class SaveStatus { Saved, BadTitle, EmptyTitle };

    // Base documents of a category ordered by title (orderById: by ID, as the picker lists them).
    QList<BaseDocument> Load(const QString& typeCode, bool orderById = false);
    std::optional<BaseDocument> LoadOne(qint64 id);

    // A title is used as the base of output file names: no / \ : * ? < > | or ".
    static bool IsValidDocTitle(const QString& title);
    // Checks the title, raises the copies to at least 1 and stores the document (appending it
    // when its ID names no row); fills in the ID.
    SaveStatus Save(BaseDocument& doc);
    // Removes the row; the file stays in ModelFiles/.
    void Remove(qint64 id);
    enum class MoveStatus { Moved, NotALeaf };
    // Gives the document to another category; its ID and file stay. Only a category without
    // children (one that exists) carries base documents: anything else is refused.
    MoveStatus MoveTo(qint64 id, const QString& typeCode);

    QString ModelDir() const { return DataFiles::ModelDir(m_dbPath); }
    QString FilePath(qint64 id, DocumentType docType) const;
    QString EmptyDocumentPath(DocumentType docType) const;

    // Creates the document's file from the empty document of its type when it does not exist;
    // returns the file's path. A failing copy is not reported: the caller opens what is there.
    QString EnsureFile(qint64 id, DocumentType docType);
    // Puts the bytes of a chosen file into the document's file.
    bool ImportFile(qint64 id, DocumentType docType, const QString& sourcePath, QString* errorText = nullptr);
    enum class FillStatus { Filled, OtherKind, CopyFailed };
    // Whether a document of this type may be filled from the file "<ID>.<ext>": only a
    // document of the same kind can, a workbook never goes into a Word document or back.
    static bool SameKind(DocumentType docType, const QString& sourceFileName);
    // Copies another base document's file ("<ID>.<ext>" in ModelFiles/) onto this one's file;
    // errorText gets the system's reason when the copy fails.
    FillStatus FillFrom(qint64 id, DocumentType docType, const QString& sourceFileName,
                        QString* errorText = nullptr);

private:
    TDM& m_dm;
    QString m_dbPath;
};

} // namespace tess::catalogue
