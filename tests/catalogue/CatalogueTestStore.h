#pragma once

#include "common/Namespaces.h"
#include "storage/TDM.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QString>
#include <memory>

using namespace tess::all;

// A copy of the shipped database directory (database and empty documents) in a fresh directory.
struct CatalogueTestStore {
    QString dir;
    std::unique_ptr<TDM> dm;

    CatalogueTestStore() {
        dir = FreshTestDir(QStringLiteral("store")) + QStringLiteral("/");
        for (const char* name : {"ZYDB.db", "Empty.docx", "Empty.xlsx"})
            QFile::copy(ShippedDbDir() + QString::fromLatin1(name), dir + QString::fromLatin1(name));
        dm = std::make_unique<TDM>(dir);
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
