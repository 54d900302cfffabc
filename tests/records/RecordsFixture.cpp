/*
 * Builds the records test store and its SQL helpers. The Store constructor writes a region file
 * into a fresh test directory and opens the store for the given engine there. addField and
 * addRecord write definitions and records straight into the tables, and column and recordCount
 * read them back for the tests to check.
 */
#include "RecordsFixture.h"

#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tess::all;

Store::Store(StoreKind kind) {
    dir = FreshTestDir(QStringLiteral("records")) + QStringLiteral("/");
    // The region file mixes LF and CRLF line ends on purpose. The test fails if the file cannot be
    // written.
    EXPECT_TRUE(WriteFileAtomically(
        dir + QStringLiteral("AreaSF.txt"),
        QStringLiteral(u"110000 北京市\n110105 北京市朝阳区\r\n440304 广东省深圳市福田区\n").toUtf8()));
    dm = FreshStoreIn(kind, dir);
}

void Store::addField(const QString& category, const QString& name, int type, const QString& calc,
                     const QString& format, const QString& defaultValue, const QString& column) {
    // SortIdx is the category's current field count plus one: the first field added gets 1 and the
    // fourth gets 4, so fields list in the order they are added.
    const int sort =
        dm->GetDataBySQL(QStringLiteral("Select count(*) from TDataPara where MainTypeCode=?"), {category})
            .toInt() +
        1;
    // A column given by the caller wins. Otherwise type 3 takes the next Memo column and every
    // other type the next Data column.
    const QString col = !column.isEmpty() ? column
                        : type == 3       ? dm->GetFieldNameMemoFD(category, QString())
                                          : dm->GetFieldNameFD(category, QString());
    // NoNull and HisSelect are always 0, DefaultSelect is empty, and FieldDesp is the name plus
    // 说明.
    dm->db().exec(
        QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, FormatStr, "
                       "NoNull, DefaultValue, DefaultSelect, HisSelect, CalcStr, FieldDesp, DataFieldA) "
                       "values (?,?,?,?,?,0,?,'',0,?,?,?)"),
        {category, sort, name, type, format, defaultValue, calc, name + QStringLiteral(u"说明"), col});
}

qint64 Store::addRecord(const QString& category, const QList<QPair<QString, QString>>& values, int lockStu) {
    // MainTypeCode and LockStu always come first, followed by the given pairs in order. Column
    // names go into the statement text, while values are bound, one "?" each.
    QStringList cols{QStringLiteral("MainTypeCode"), QStringLiteral("LockStu")};
    QVariantList params{category, lockStu};
    for (const auto& [c, v] : values) {
        cols << c;
        params << v;
    }
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << QStringLiteral("?");
    dm->db().exec(
        QStringLiteral("Insert into TContractMain (%1) values (%2)").arg(cols.join(u','), marks.join(u',')),
        params);
    // The new record's ID is the last inserted row ID on the store's connection.
    return dm->db().lastInsertId();
}

QString Store::column(qint64 id, const QString& column) {
    // The column name is placed into the query as given. Only the value found for that ID comes
    // back as text.
    return dm->GetDataBySQL(QStringLiteral("Select %1 from TContractMain where ID=?").arg(column), {id});
}

int Store::recordCount() {
    return dm->GetDataBySQL(QStringLiteral("Select count(*) from TContractMain")).toInt();
}

RecordField Field(const QString& name, const QString& value, const QString& calc, const QString& format,
                  const QString& column) {
    // Only these five members are set; all others keep RecordField's defaults.
    RecordField f;
    f.PropertyName = name;
    f.Value = value;
    f.CalcStr = calc;
    f.FormatStr = format;
    f.DataFieldA = column;
    return f;
}
