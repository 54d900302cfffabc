#pragma once

#include "common/Namespaces.h"
#include "storage/DetailTables.h"
#include "storage/RowTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::produce {

// Checks base documents against the fields and detail tables of their category before anything
// is produced: placeholders that name no field or detail column (a typo leaves the placeholder in
// every contract), placeholders in places the filling never reaches (footnotes, comments, charts,
// drawings, document properties), detail placeholders standing where their row cannot be repeated
// once per line, and fields and detail columns that no base document uses. Nothing here changes
// a file.

// A placeholder whose name is no field of the category and no column of one of its detail tables.
struct UnknownPlaceholder {
    QString name;
    QString suggestion; // the closest field or "表.列" name, empty when none is close
    QString table;      // the detail table the name starts with ("货物" of "货物.品明"), else empty
    // A field's name with a form the program cannot write ("金额:##x"): that form, else empty.
    QString format;
};

// A detail placeholder ("[<货物.品名>]") that stands where its row cannot be repeated per line.
struct MisplacedDetailPlaceholder {
    enum class Problem {
        OutsideRow, // a Word document's text outside any table row (body, header or footer)
        MixedRow,   // a row (a Word table row, a worksheet row) holding placeholders of two tables
    };
    Problem problem = Problem::OutsideRow;
    QString location; // OutsideRow: "正文", "页眉", "页脚"; MixedRow: "正文表格的一行", "工作表“清单”第 3 行"
    QStringList names;  // the detail placeholders concerned, in order (OutsideRow: one)
    QStringList tables; // MixedRow: the tables sharing the row, in order
};

// A placeholder in a part of the package that filling leaves alone.
struct UnreachablePlaceholder {
    QString name;
    QString location; // where it stands, for the user ("脚注", "批注", "图表" …)
};

// A problem with the section markers ("[<#担保人>]" … "[</担保人>]") of a base document.
struct SectionProblem {
    enum class Kind {
        Unpaired,    // markers that do not pair or cross: the document is refused when filled
        UnknownName, // a marker names neither a field nor a detail table: its section always goes
        NeverEmpty,  // a hint: the condition is on a field that always has a value
    };
    Kind kind = Kind::Unpaired;
    QString marker;     // the marker as written, "[<#担保人>]"
    QString location;   // "正文", "页眉", "页脚", "工作表“清单”"
    QString text;       // Unpaired: what filling says
    QString suggestion; // UnknownName: the closest field or table name, empty when none is close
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
    QList<MisplacedDetailPlaceholder> misplaced;
    QList<SectionProblem> sections; // in document order, hints among them
    bool clean() const;
};

// The outcome for the base documents of a category.
struct CategoryCheck {
    QList<DocumentCheck> documents;
    QStringList unusedFields;  // fields that no readable base document fills, in field order
    QStringList unusedColumns; // "表.列" of detail columns no readable base document fills, in order
    // Fields named like a detail column ("货物.品名"): such a placeholder fills the field.
    QStringList clashingFields;
    // Every base document readable and free of unknown, unreachable and misplaced placeholders
    // (unused fields and columns and clashing names are worth a look but harm no contract).
    bool clean() const;
};

// The field name closest to name by edit distance, when it is close enough to be a likely
// typo (at most a third of the longer name, and at least one character, differs); else empty.
QString ClosestFieldName(const QString& name, const QStringList& fieldNames);

// The fields that always have a value: required ones and those with a default value.
QStringList NeverEmptyFields(const QList<FieldDefinition>& fields);

// Checks one base-document file of the given type against the category's fields and detail
// tables. A missing or damaged file gives readable == false with the reason in error; nothing is
// thrown. neverEmpty (NeverEmptyFields) lets the check point out sections that always stay.
DocumentCheck CheckBaseDocumentFile(const QString& path, DocumentType docType, const QStringList& fieldNames,
                                    const QList<DetailTable>& tables = {},
                                    const QStringList& neverEmpty = {});

// Checks each base document (its file is DataFiles::ModelFile of dbPath) and lists the fields
// and detail columns none of them uses.
CategoryCheck CheckBaseDocuments(const QList<BaseDocument>& documents, const QString& dbPath,
                                 const QStringList& fieldNames, const QList<DetailTable>& tables = {},
                                 const QStringList& neverEmpty = {});

// The same for a category as stored: its fields, detail tables and base documents (ordered by
// title) read through the data module, files from ModelFiles/ of dbPath. Throws DbError.
CategoryCheck CheckCategory(TDM& dm, const QString& dbPath, const QString& typeCode);

// The outcome as text for the user: one block per base document, then the clashing names and
// the unused fields and columns.
QString DocumentCheckText(const DocumentCheck& check);
QString CategoryCheckText(const CategoryCheck& check);
// One line of a misplaced detail placeholder, without indentation; the production window and
// the check say it in the same words.
QString MisplacedDetailText(const MisplacedDetailPlaceholder& misplaced);
// One line of a section problem, without indentation.
QString SectionProblemText(const SectionProblem& problem);

} // namespace tess::produce
