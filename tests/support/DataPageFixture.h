#pragma once

#include "common/Namespaces.h"
#include "common/Session.h"
#include "storage/TDM.h"
#include "support/TestText.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>
#include <ostream>

using namespace tess::all;

// A copy of the shipped database in a fresh directory and a session pointing at it; with a server
// store given, that store, its files in the fresh directory.
struct DataPageStore {
    explicit DataPageStore(const std::optional<ServerAddress>& server = std::nullopt);
    ~DataPageStore();

    QString dir; // database directory, ends in "/"
    Session session;
    std::unique_ptr<TDM> dm;

    void addCategory(const QString& code, const QString& name, const QString& parent = QString(),
                     int level = 0);
    struct FieldSpec {
        QString name;
        int type = 0;
        QString column; // Data… / Memo…
        QString format;
        int isSort = 0;
        QString calc;
        int colWidth = 0;
        int hisSelect = 0;
        QString defaultSelect;
    };
    void addField(const QString& category, const FieldSpec& spec);
    qint64 addRecord(const QString& category, const QList<QPair<QString, QString>>& values, int lockStu = 0);
    QString column(qint64 id, const QString& column);
    int lockStu(qint64 id);
    int recordCount(const QString& category);

private:
    Session* m_previous = nullptr;
};
