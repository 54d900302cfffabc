/*
 * Gives each catalogue test its own store: a fresh directory holding copies of the shipped empty
 * DOCX and XLSX documents, a store of the chosen engine opened there, and shortcuts that read one
 * value or one column by SQL. It can also insert category rows directly, without going through the
 * code under test.
 */
#pragma once

#include "common/Namespaces.h"
#include "storage/TDM.h"
#include "support/EngineFixture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QString>
#include <memory>

using namespace tess::all;

// The program's store on that engine with the files of the shipped database directory (the empty
// documents) beside it in a fresh directory.
struct CatalogueTestStore {
    QString dir;
    std::unique_ptr<TDM> dm;

    explicit CatalogueTestStore(StoreKind kind = StoreKind::SQLite) {
        // The trailing slash lets callers append names straight onto dir, as in dir +
        // "ModelFiles".
        dir = FreshTestDir(QStringLiteral("store")) + QStringLiteral("/");
        for (const char* name : {"Empty.docx", "Empty.xlsx"})
            QFile::copy(ShippedDbDir() + QString::fromLatin1(name), dir + QString::fromLatin1(name));
        // The empty documents are copied before the store is created, and SQLite is used unless a
        // test passes another kind.
        dm = FreshStoreIn(kind, dir);
    }

    QString scalar(const QString& sql, const QVariantList& params = {}) {
        return dm->GetDataBySQL(sql, params);
    }
    QStringList column(const QString& sql, const QVariantList& params = {}) {
        QStringList items;
        dm->GetDataBySQLToItemsFD(sql, items, params);
        return items;
    }
    void addCategory(const QString& code, const QString& name, const QString& parent, int level) {
        dm->db().exec(
            QStringLiteral(
                "Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) values (?,?,?,?)"),
            {code, name, parent, level});
    }
};
