/*
 * Maintains the category tree table and everything stored under a category code. New codes come
 * from GetMaxNum, which looks at codes in four tables, the retired-codes file and the names of
 * column-width files. Delete retires the code first, then removes the rows in one transaction,
 * then removes files and remembered settings, collecting the files that could not be removed.
 * pictureNames is read before the rows go. unusedPictures runs after the commit, so the deleted
 * records no longer count as users of a picture.
 */
#include "catalogue/CategoryStore.h"

#include "catalogue/CategoryCodes.h"
#include "common/AppError.h"
#include "common/Choices.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "storage/DetailTables.h"
#include "storage/RowTypes.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace tess::catalogue {

QList<CategoryRow> CategoryStore::ReadAll(const QString& tableName) {
    // The table name never comes from the user; only the two tree tables are known.
    const bool dictionary = tableName == QLatin1String("TLongTxtModN");
    const QString sql =
        dictionary ? QStringLiteral(
                         "Select TypeCode, Title, ParTypeCode, nLeveal from TLongTxtModN Order By TypeCode ")
                   : QStringLiteral("Select TypeCode, TypeName, ParTypeCode, ClassLeveal from TContractClass "
                                    "Order By TypeCode ");
    QList<CategoryRow> rows;
    Statement st = m_dm.db().prepare(sql);
    while (st.step())
        rows.append({st.text(0), st.text(1), st.text(2), int(st.integer(3))});
    return rows;
}

QString CategoryStore::dbPath() const {
    // This is the directory that holds filesDir; the data-file paths below are built from it.
    return QFileInfo(m_dm.filesDir()).absolutePath();
}

std::optional<QString> CategoryStore::GetMaxNum(const QString& parCode) {
    // Records, base documents and column widths that an older version left behind under a
    // deleted category's code (and its children's), and the codes retired by deleting, all
    // count: a new code goes above every one of them under the parent.
    const qsizetype length = parCode.size();
    // Cuts every code under parCode to its sibling-level prefix. For parCode "0001" (length 4) the
    // query returns the distinct substr(Code,1,8) of codes whose first four characters are "0001".
    // For the top level ("") every code gives its first group.
    const QString sql = QStringLiteral("Select distinct substr(Code,1,%1) from ("
                                       "Select TypeCode Code from TContractClass "
                                       "union all Select MainTypeCode from TContractMain "
                                       "union all Select MainTypeCode from TDataPara "
                                       "union all Select MainTypeCode from TDataModel) t "
                                       "where substr(Code,1,%2)=?")
                            .arg(length + kCategoryGroupLength)
                            .arg(length);
    QStringList codes;
    m_dm.GetDataBySQLToItemsFD(sql, codes, {parCode});

    // Retired codes and column-width file names are whole codes, possibly of grandchildren; the
    // loop below cuts them to the sibling prefix.
    codes += DataFiles::ReadLines(DataFiles::RetiredCodesFile(dbPath()));
    const QString suffix = QString::fromUtf16(DataFiles::kColumnWidthSuffix);
    for (const QString& name : QDir(dbPath()).entryList({u'*' + suffix}, QDir::Files))
        codes.append(name.chopped(suffix.size()));
    // Only a full group of four digits below the parent counts.
    QString max;
    for (const QString& code : std::as_const(codes)) {
        if (code.size() < length + kCategoryGroupLength || !code.startsWith(parCode))
            continue;
        const QString sibling = code.left(length + kCategoryGroupLength);
        const QStringView group = QStringView(sibling).mid(length);
        // Digit groups have a fixed width, so plain text comparison orders them numerically. From
        // "00010003" and a retired "000100070002", max becomes "00010007" and the next code is
        // "00010008".
        if (std::all_of(group.begin(), group.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) &&
            sibling > max)
            max = sibling;
    }
    return NextCategoryCode(parCode, max);
}

CategoryStore::AddResult CategoryStore::AddCategory(const QString& parCode, const QString& name) {
    AddResult result;
    // An empty name leaves the default status EmptyName and an empty row.
    if (name.isEmpty())
        return result;
    // A parent with four groups would need a fifth group for its child, beyond kMaxCategoryLevels.
    if (!parCode.isEmpty() && CategoryDepth(parCode) >= 4) {
        result.status = AddStatus::TooDeep;
        return result;
    }
    const std::optional<QString> code = GetMaxNum(parCode);
    if (!code) {
        result.status = AddStatus::ParentFull;
        return result;
    }
    result.row = {*code, CutCategoryName(name), parCode, ClassLevealForChild(parCode)};
    m_dm.db().exec(
        QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) "
                       "values (?, ?, ?, ?)"),
        {result.row.TypeCode, result.row.TypeName, result.row.ParTypeCode, result.row.ClassLeveal});
    result.status = AddStatus::Added;
    return result;
}

QString CategoryStore::Rename(const QString& typeCode, const QString& name) {
    // The stored name is returned so the caller shows the name as stored, not as typed.
    const QString stored = CutCategoryName(name);
    m_dm.db().exec(QStringLiteral("Update TContractClass Set TypeName=? Where TypeCode=?"),
                   {stored, typeCode});
    return stored;
}

CategoryStore::Contents CategoryStore::CountContents(const QString& typeCode) {
    Contents c;
    c.records = m_dm.GetDataBySQL(QStringLiteral("Select count(*) from TContractMain where MainTypeCode=?"),
                                  {typeCode})
                    .toInt();
    c.documents =
        m_dm.GetDataBySQL(QStringLiteral("Select count(*) from TDataModel where MainTypeCode=?"), {typeCode})
            .toInt();
    return c;
}

void CategoryStore::retireCode(const QString& typeCode) {
    const QString file = DataFiles::RetiredCodesFile(dbPath());
    QStringList codes = DataFiles::ReadLines(file);
    // A code already listed is not written again. A failed write throws with the system's reason,
    // or the file path when there is none, and Delete stops before removing anything.
    if (codes.contains(typeCode))
        return;
    codes.append(typeCode);
    QString error;
    if (!DataFiles::WriteLines(file, codes, &error))
        throw AppError(error.isEmpty() ? file : error);
}

namespace {
// A stored picture name stays inside the picture directory.
bool isPictureName(const QString& name) {
    // Rejects names that would leave the picture directory once joined to it.
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}
} // namespace

QStringList CategoryStore::pictureNames(const QString& typeCode) {
    QStringList columns;
    m_dm.GetDataBySQLToItemsFD(
        QStringLiteral("Select DataFieldA from TDataPara where MainTypeCode=? and PropertyType=?"), columns,
        {typeCode, int(kTypePicture)});
    QStringList names;
    for (const QString& column : std::as_const(columns)) {
        // Column names cannot be bound as SQL parameters, so only columns that IsValueColumn
        // accepts are put into the SQL text.
        if (!IsValueColumn(column))
            continue;
        Statement st = m_dm.db().prepare(
            QStringLiteral("Select %1 from TContractMain where MainTypeCode=? and %1<>''").arg(column));
        st.bind(1, typeCode);
        while (st.step())
            if (const QString name = st.text(0); isPictureName(name) && !names.contains(name))
                names.append(name);
    }
    return names;
}

QStringList CategoryStore::unusedPictures(const QStringList& names) {
    // With nothing to check, no query runs.
    if (names.isEmpty())
        return {};
    QSet<QString> used;
    Statement fields = m_dm.db().prepare(
        QStringLiteral("Select distinct MainTypeCode, DataFieldA from TDataPara where PropertyType=?"));
    fields.bind(1, int(kTypePicture));
    // The picture columns of every category are read, so a picture that another category's record
    // shows is kept.
    while (fields.step()) {
        const QString column = fields.text(1);
        if (!IsValueColumn(column))
            continue;
        Statement st = m_dm.db().prepare(
            QStringLiteral("Select distinct %1 from TContractMain where MainTypeCode=? and %1<>''")
                .arg(column));
        st.bind(1, fields.text(0));
        while (st.step())
            used.insert(st.text(0));
    }
    QStringList unused;
    for (const QString& name : names)
        if (!used.contains(name))
            unused.append(name);
    return unused;
}

QStringList CategoryStore::Delete(const QString& typeCode) {
    const QString dir = dbPath();
    // The code is retired first: should anything below fail, a retired code of a category that
    // still exists does no harm, while a reused code would.
    retireCode(typeCode);

    Transaction tx(m_dm.db());
    // What the files below belong to is read with the rows that go.
    const QStringList pictures = pictureNames(typeCode);
    QStringList documents;
    m_dm.GetDataBySQLToItemsFD(QStringLiteral("Select ID from TDataModel where MainTypeCode=?"), documents,
                               {typeCode});
    m_dm.db().exec(QStringLiteral("Delete from TContractClass Where TypeCode=?"), {typeCode});
    m_dm.db().exec(QStringLiteral("Delete from TDataPara where MainTypeCode=?"), {typeCode});
    m_dm.db().exec(QStringLiteral("Delete from TContractMain where MainTypeCode=?"), {typeCode});
    m_dm.db().exec(QStringLiteral("Delete from TDataModel where MainTypeCode=?"), {typeCode});
    DetailStore(m_dm.db()).DeleteCategory(typeCode);
    tx.commit();

    // The files go once the rows are gone for good; one that stays is reported, not fatal.
    QStringList files;
    // A document whose type was changed after its file was made may have a file of each kind.
    for (const QString& id : std::as_const(documents))
        for (const QString& extension : {QStringLiteral("docx"), QStringLiteral("xlsx")})
            files.append(DataFiles::ModelFile(dir, id.toLongLong(), extension));
    // This runs after the commit, so the deleted category's own records no longer count as users
    // of a picture.
    for (const QString& name : unusedPictures(pictures))
        files.append(DataFiles::PictureFile(dir, name));
    files.append(DataFiles::ColumnWidthFile(dir, typeCode));
    QStringList kept;
    for (const QString& file : std::as_const(files))
        if (QFileInfo(file).isFile() && !QFile::remove(file))
            kept.append(file);

    // This category's prefix lines start with "<code>:". The file is rewritten only when such a
    // line is present, and a failed write is reported like a kept file.
    QStringList prefixes = DataFiles::ReadPrefixLines(dir);
    const QString start = typeCode + u':';
    if (std::any_of(prefixes.begin(), prefixes.end(),
                    [&](const QString& l) { return l.startsWith(start); })) {
        prefixes.removeIf([&](const QString& l) { return l.startsWith(start); });
        if (!DataFiles::WritePrefixLines(dir, prefixes))
            kept.append(DataFiles::PrefixFile(dir));
    }
    // Clears the column order remembered under this code.
    Choices::ColumnOrder(typeCode).remove();
    return kept;
}

} // namespace tess::catalogue
