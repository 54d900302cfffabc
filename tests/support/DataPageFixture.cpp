/*
 * Implements DataPageStore. The constructor makes fresh directories and, for a SQLite store,
 * copies the shipped database into them; with a server, nothing is copied. It then fills a
 * Session, makes it current and opens a TDM on it, while the destructor puts back the session that
 * was current before. The helpers write categories, fields and records straight into the tables
 * with SQL and read single values back.
 */
#include "support/DataPageFixture.h"

#include "common/Namespaces.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tess::all;

DataPageStore::DataPageStore(const std::optional<ServerAddress>& server) {
    FreshConfigHome(); // remembered choices start empty for every store
    dir = FreshTestDir(QStringLiteral("db")) + u'/';
    QDir().mkpath(dir + QStringLiteral("ModelFiles"));
    // A server store keeps its data on the server, so only the file store needs the shipped
    // database.
    if (!server) {
        EXPECT_TRUE(QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), dir + QStringLiteral("ZYDB.db")));
    }
    session.DBPath = dir;
    session.TempPath = FreshTestDir(QStringLiteral("tmp")) + u'/';
    session.MoneyUnit = QStringLiteral(u"元");
    session.RootPath = FreshTestDir(QStringLiteral("home")) + u'/';
    // Saved so the destructor can put it back; session is a member, so the current pointer is
    // valid only while this object lives.
    m_previous = Session::current();
    Session::setCurrent(&session);
    dm = server ? std::make_unique<TDM>(*server, dir) : std::make_unique<TDM>(dir);
}

DataPageStore::~DataPageStore() {
    // Puts back the session saved in the constructor.
    Session::setCurrent(m_previous);
}

void DataPageStore::addCategory(const QString& code, const QString& name, const QString& parent, int level) {
    dm->db().exec(
        QStringLiteral(
            "Insert into TContractClass (TypeCode,TypeName,ParTypeCode,ClassLeveal) values (?,?,?,?)"),
        {code, name, parent, level});
}

void DataPageStore::addField(const QString& category, const FieldSpec& spec) {
    // The next position is one past the category's highest; coalesce makes it 1 for a category
    // with no fields.
    const QString next = dm->db().scalar(
        QStringLiteral("Select coalesce(max(SortIdx),0)+1 from TDataPara where MainTypeCode=?"), {category});
    // NoNull and InsertToYM are fixed at 0 and DefaultValue, FieldDesp and Unit at empty text; the
    // rest come from spec.
    dm->db().exec(
        QStringLiteral(
            "Insert into TDataPara (MainTypeCode,SortIdx,PropertyName,PropertyType,FormatStr,NoNull,"
            "DefaultValue,DefaultSelect,HisSelect,CalcStr,FieldDesp,IsSortField,InsertToYM,"
            "DataFieldA,Unit,ColWidth) values (?,?,?,?,?,0,'',?,?,?,'',?,0,?,'',?)"),
        {category, next.toInt(), spec.name, spec.type, spec.format, spec.defaultSelect, spec.hisSelect,
         spec.calc, spec.isSort, spec.column, spec.colWidth});
}

qint64 DataPageStore::addRecord(const QString& category, const QList<QPair<QString, QString>>& values,
                                int lockStu) {
    // Column names are spliced into the SQL and values bound. For example, values {{"Data1","x"}}
    // gives "Insert into TContractMain (MainTypeCode,LockStu,Data1) values (?,?,?)" with category,
    // lockStu and "x" bound.
    QString columns = QStringLiteral("MainTypeCode,LockStu");
    QString marks = QStringLiteral("?,?");
    QVariantList params{category, lockStu};
    for (const auto& v : values) {
        columns += u',' + v.first;
        marks += QStringLiteral(",?");
        params.append(v.second);
    }
    dm->db().exec(QStringLiteral("Insert into TContractMain (") + columns + QStringLiteral(") values (") +
                      marks + u')',
                  params);
    return dm->db().lastInsertId();
}

// The column name goes into the SQL as given; the value comes back as text.
QString DataPageStore::column(qint64 id, const QString& column) {
    return dm->db().scalar(
        QStringLiteral("Select ") + column + QStringLiteral(" from TContractMain where ID=?"), {id});
}

int DataPageStore::lockStu(qint64 id) {
    return dm->db().scalar(QStringLiteral("Select LockStu from TContractMain where ID=?"), {id}).toInt();
}

int DataPageStore::recordCount(const QString& category) {
    return dm->db()
        .scalar(QStringLiteral("Select count(*) from TContractMain where MainTypeCode=?"), {category})
        .toInt();
}
