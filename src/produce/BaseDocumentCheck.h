#pragma once

#include "storage/RowTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDM;

// Checks base documents against the fields of their category before anything is produced:
// placeholders that name no field (a typo leaves the placeholder in every contract), placeholders
// in places the filling never reaches (footnotes, comments, charts, drawings, document
// properties), and fields that no base document uses. Nothing here changes a file.

// A placeholder whose name is no field of the category.
struct UnknownPlaceholder {
    QString name;
    QString suggestion; // the closest field name, empty when none is close
};

// A placeholder in a part of the package that filling leaves alone.
struct UnreachablePlaceholder {
    QString name;
    QString location; // where it stands, for the user ("脚注", "批注", "图表" …)
};

// The outcome for one base document.
struct DocumentCheck {
    qint64 id = 0;
    QString title;
    DocumentType docType = kDocTypeDocx;
    bool readable = true; // false: the file is missing or cannot be read (error says why)
    QString error;
    QStringList names; // the placeholders filling replaces, in order of first occurrence
    QList<UnknownPlaceholder> unknown;
    QList<UnreachablePlaceholder> unreachable;
    bool clean() const { return readable && unknown.isEmpty() && unreachable.isEmpty(); }
};

// The outcome for the base documents of a category.
struct CategoryCheck {
    QList<DocumentCheck> documents;
    QStringList unusedFields; // fields that no readable base document fills, in field order
    // Every base document readable and free of unknown and unreachable placeholders (unused
    // fields are worth a look but harm no contract).
    bool clean() const;
};

// The field name closest to name by edit distance, when it is close enough to be a likely
// typo (at most a third of the longer name, and at least one character, differs); else empty.
QString ClosestFieldName(const QString& name, const QStringList& fieldNames);

// Checks one base-document file of the given type. A missing or damaged file gives
// readable == false with the reason in error; nothing is thrown.
DocumentCheck CheckBaseDocumentFile(const QString& path, DocumentType docType, const QStringList& fieldNames);

// Checks each base document (its file is DataFiles::ModelFile of dbPath) and lists the fields
// none of them uses.
CategoryCheck CheckBaseDocuments(const QList<BaseDocument>& documents, const QString& dbPath,
                                 const QStringList& fieldNames);

// The same for a category as stored: its fields and base documents (ordered by title) read
// through the data module, files from ModelFiles/ of dbPath. Throws DbError.
CategoryCheck CheckCategory(TDM& dm, const QString& dbPath, const QString& typeCode);

// The outcome as text for the user: one block per base document, then the unused fields.
QString DocumentCheckText(const DocumentCheck& check);
QString CategoryCheckText(const CategoryCheck& check);
