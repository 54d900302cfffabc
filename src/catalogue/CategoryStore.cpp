#include "catalogue/CategoryStore.h"

#include "catalogue/CategoryCodes.h"
#include "common/DataFiles.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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

std::optional<QString> CategoryStore::GetMaxNum(const QString& parCode) {
    // A deleted category leaves its records, base documents and column widths behind under its
    // code (and its children's). A new code goes above every code still carried under the
    // parent, so none of that ever shows up under a new category.
    const qsizetype length = parCode.size();
    const QString sql =
        QStringLiteral("Select Max(substr(Code,1,%1)) from ("
                       "Select TypeCode Code from TContractClass "
                       "union all Select MainTypeCode from TContractMain "
                       "union all Select MainTypeCode from TDataPara "
                       "union all Select MainTypeCode from TDataModel) "
                       "where substr(Code,1,%2)=? and substr(Code,%3,4) GLOB '[0-9][0-9][0-9][0-9]'")
            .arg(length + kCategoryGroupLength)
            .arg(length)
            .arg(length + 1);
    QString max = m_dm.GetDataBySQL(sql, {parCode});

    const QString suffix = QString::fromUtf16(DataFiles::kColumnWidthSuffix);
    const QDir dir = QFileInfo(m_dm.dbFile()).absoluteDir();
    for (const QString& name : dir.entryList({u'*' + suffix}, QDir::Files)) {
        const QString code = name.chopped(suffix.size());
        if (code.size() < length + kCategoryGroupLength || !code.startsWith(parCode))
            continue;
        const QString sibling = code.left(length + kCategoryGroupLength);
        const QStringView group = QStringView(sibling).mid(length);
        if (std::all_of(group.begin(), group.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }) &&
            sibling > max)
            max = sibling;
    }
    return NextCategoryCode(parCode, max);
}

CategoryStore::AddResult CategoryStore::AddCategory(const QString& parCode, const QString& name) {
    AddResult result;
    if (name.isEmpty())
        return result;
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
    const QString stored = CutCategoryName(name);
    m_dm.db().exec(QStringLiteral("Update TContractClass Set TypeName=? Where TypeCode=?"),
                   {stored, typeCode});
    return stored;
}

void CategoryStore::Delete(const QString& typeCode) {
    Transaction tx(m_dm.db());
    m_dm.db().exec(QStringLiteral("Delete from TContractClass Where TypeCode=?"), {typeCode});
    m_dm.db().exec(QStringLiteral("Delete from TDataPara where MainTypeCode=?"), {typeCode});
    tx.commit();
}
