#pragma once

#include "common/Namespaces.h"
#include "storage/Database.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

using namespace tess::all;

// Overwrites the header of a table's root page in a closed database file, as a failing disk
// would: the schema still reads, every read of that table fails as malformed.
inline void DamageTableRootPage(const QString& dbFile, const QString& table) {
    qint64 root = 0;
    qint64 pageSize = 0;
    {
        Database db(dbFile);
        root = db.scalar(QStringLiteral("Select rootpage from sqlite_master where type='table' and name=?"),
                         {table})
                   .toLongLong();
        pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    }
    ASSERT_GT(root, 1);
    ASSERT_GT(pageSize, 0);
    QFile file(dbFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek((root - 1) * pageSize));
    ASSERT_EQ(file.write(QByteArray(16, '\xff')), 16);
}
