/*
 * Keeps base-document rows of TDataModel and the files named after their IDs. Rows are read
 * through ReadBaseDocuments and ReadBaseDocument and written through the TDM's database. File
 * paths come from DataFiles with the type's extension, and CopyFileTo moves file contents. The
 * file methods name files by ID, so a new document has a file name only after Save has filled in
 * its ID.
 */
#include "catalogue/BaseDocumentStore.h"

#include "catalogue/FileCopy.h"
#include "common/Namespaces.h"
#include "storage/StoredRows.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFile>

namespace tess::catalogue {

QList<BaseDocument> BaseDocumentStore::Load(const QString& typeCode, bool orderById) {
    return ReadBaseDocuments(m_dm, typeCode,
                             orderById ? BaseDocumentOrder::ById : BaseDocumentOrder::ByTitle);
}

std::optional<BaseDocument> BaseDocumentStore::LoadOne(qint64 id) {
    return ReadBaseDocument(m_dm, id);
}

bool BaseDocumentStore::IsValidDocTitle(const QString& title) {
    static const QString forbidden = QStringLiteral("/\\:*?<>|\"");
    for (QChar c : title)
        if (forbidden.contains(c))
            return false;
    return true;
}

BaseDocumentStore::SaveStatus BaseDocumentStore::Save(BaseDocument& doc) {
    // The character check runs before the emptiness check: a title of spaces passes the first and
    // then fails as EmptyTitle.
    if (!IsValidDocTitle(doc.DocTitle))
        return SaveStatus::BadTitle;
    if (doc.DocTitle.trimmed().isEmpty())
        return SaveStatus::EmptyTitle;
    if (doc.PrintCopys < 1)
        doc.PrintCopys = 1;
    // An update needs an existing row with this ID. An ID of 0 or -1, or one whose row was
    // removed, goes to the insert and gets a fresh ID.
    const bool exists =
        doc.ID > 0 &&
        !m_dm.GetDataBySQL(QStringLiteral("Select ID from TDataModel where ID=?"), {doc.ID}).isEmpty();
    // These values are in the same order as both column lists below; the update appends the ID for
    // its where clause.
    const QVariantList values{doc.DocType, doc.MainTypeCode, doc.DocTitle, doc.DefaultSelect, doc.PrintCopys};
    if (exists) {
        QVariantList params = values;
        params.append(doc.ID);
        m_dm.db().exec(
            QStringLiteral("Update TDataModel Set DocType=?, MainTypeCode=?, DocTitle=?, DefaultSelect=?, "
                           "PrintCopys=? where ID=?"),
            params);
    } else {
        m_dm.db().exec(
            QStringLiteral("Insert into TDataModel (DocType, MainTypeCode, DocTitle, DefaultSelect, "
                           "PrintCopys) values (?,?,?,?,?)"),
            values);
        // The new row's ID goes back through doc, so the caller can name the document's file.
        doc.ID = m_dm.db().lastInsertId();
    }
    return SaveStatus::Saved;
}

void BaseDocumentStore::Remove(qint64 id) {
    m_dm.db().exec(QStringLiteral("Delete from TDataModel where ID=?"), {id});
}

BaseDocumentStore::MoveStatus BaseDocumentStore::MoveTo(qint64 id, const QString& typeCode) {
    // The query joins two counts into one text. "1,0" means the code names exactly one category
    // and is no row's parent; "1,2" (the category has children) or "0,0" (unknown code) is
    // refused.
    const bool leaf =
        m_dm.GetDataBySQL(
            QStringLiteral("Select (Select count(*) from TContractClass where TypeCode=?) || ',' || "
                           "(Select count(*) from TContractClass where ParTypeCode=?)"),
            {typeCode, typeCode}) == QLatin1String("1,0");
    if (!leaf)
        return MoveStatus::NotALeaf;
    m_dm.db().exec(QStringLiteral("Update TDataModel Set MainTypeCode=? where ID=?"), {typeCode, id});
    return MoveStatus::Moved;
}

QString BaseDocumentStore::FilePath(qint64 id, DocumentType docType) const {
    return DataFiles::ModelFile(m_dbPath, id, DocTypeExtension(docType));
}

QString BaseDocumentStore::EmptyDocumentPath(DocumentType docType) const {
    return DataFiles::EmptyDocument(m_dbPath, DocTypeExtension(docType));
}

QString BaseDocumentStore::EnsureFile(qint64 id, DocumentType docType) {
    const QString path = FilePath(id, docType);
    if (!QFile::exists(path)) {
        // The directory may not exist yet when the first document is opened; without it the copy
        // has nowhere to go.
        QDir().mkpath(ModelDir());
        CopyFileTo(EmptyDocumentPath(docType), path);
    }
    return path;
}

bool BaseDocumentStore::ImportFile(qint64 id, DocumentType docType, const QString& sourcePath,
                                   QString* errorText) {
    // EnsureFile is called so the directory and file exist; the copy then overwrites the empty
    // document.
    const QString path = EnsureFile(id, docType);
    return CopyFileTo(sourcePath, path, errorText);
}

bool BaseDocumentStore::SameKind(DocumentType docType, const QString& sourceFileName) {
    // The suffix test ignores case, so an upper-case extension still matches its type.
    return sourceFileName.endsWith(u'.' + DocTypeExtension(docType), Qt::CaseInsensitive);
}

BaseDocumentStore::FillStatus BaseDocumentStore::FillFrom(qint64 id, DocumentType docType,
                                                          const QString& sourceFileName, QString* errorText) {
    if (!SameKind(docType, sourceFileName))
        return FillStatus::OtherKind;
    QDir().mkpath(ModelDir());
    // sourceFileName is a bare name resolved inside ModelDir(), not a full path.
    return CopyFileTo(ModelDir() + sourceFileName, FilePath(id, docType), errorText) ? FillStatus::Filled
                                                                                     : FillStatus::CopyFailed;
}

} // namespace tess::catalogue
