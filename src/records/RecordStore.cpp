/*
 * Writes a RecordForm into TContractMain, either updating the stored record or inserting a new
 * one, together with its detail lines, all inside one WriteScope. The outcome comes back as a
 * SaveResult; database and other exceptions are turned into a Failed result. RecordsByColumnValue
 * groups a category's records by the stored value of one column.
 */
#include "records/RecordStore.h"

#include "common/Namespaces.h"
#include "records/BillNumbers.h"
#include "records/RecordForm.h"
#include "storage/Database.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"

#include <QSet>
#include <exception>
#include <optional>

namespace tess::records {

namespace {

// One all-or-nothing write: its own transaction, or a savepoint when the caller (the import)
// already holds one, so that a failed record never leaves half its values behind.
class WriteScope {
public:
    // Whether to use a savepoint is decided once, from whether a transaction is already open when
    // the scope starts.
    explicit WriteScope(Database& db) : m_db(db), m_nested(db.inTransaction()) {
        if (m_nested)
            m_db.execScript(QStringLiteral("SAVEPOINT record_save"));
        else
            m_tx.emplace(db);
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    ~WriteScope() {
        // Only a nested scope that was not committed rolls back to its savepoint here. Errors are
        // swallowed because a destructor must not throw during unwinding.
        if (m_nested && !m_done) {
            try {
                m_db.execScript(QStringLiteral("ROLLBACK TO record_save; RELEASE record_save"));
            } catch (const DbError&) {
                // The outer transaction is rolled back by its owner.
            }
        }
    }
    void commit() {
        if (m_nested)
            m_db.execScript(QStringLiteral("RELEASE record_save"));
        else
            m_tx->commit();
        m_done = true;
    }

private:
    Database& m_db;
    bool m_nested;
    bool m_done = false;
    std::optional<Transaction> m_tx;
};

SaveResult failure(const QString& reason) {
    return {SaveStatus::Failed, StorageErrorText(reason) + QStringLiteral("\r")};
}

const QString kLockedMessage = QStringLiteral(u"该记录已审核锁定，不能修改！");

} // namespace

SaveResult SaveData(TDM& dm, RecordForm& form) {
    // The in-memory lock is checked first; a copy of a locked record may still be saved as a new
    // one.
    if (form.isLocked() && !form.IsCopyNew)
        return {SaveStatus::Locked, kLockedMessage};

    QStringList columns;
    QList<int> sourceRows;
    QSet<QString> seen;
    for (int r = 0; r < form.rows.size(); ++r) {
        const QString column = form.rows[r].DataFieldA;
        if (column.isEmpty())
            continue;
        // A single invalid column name fails the whole save before anything is written.
        if (!IsValueColumnName(column))
            return failure(
                QStringLiteral(u"指标“%1”的存储字段无效：%2").arg(form.rows[r].PropertyName, column));
        // Columns are compared case-insensitively; when two fields share a column, the first field
        // in display order supplies its value.
        if (seen.contains(column.toLower()))
            continue;
        seen.insert(column.toLower());
        columns << column;
        sourceRows << r;
    }

    Database& db = dm.db();
    try {
        WriteScope scope(db);
        bool exists = false;
        // The stored lock is read again inside the scope, because the record may have been locked
        // after the form was read. Returning here leaves the scope uncommitted.
        if (form.SelID >= 1 && !form.IsCopyNew) {
            Statement look =
                db.prepare(QStringLiteral("Select LockStu from TContractMain where MainTypeCode=? and ID=?"));
            look.bind(1, form.SelTypeCode);
            look.bind(2, form.SelID);
            if (look.step()) {
                exists = true;
                if (look.integer(0) == 1)
                    return {SaveStatus::Locked, kLockedMessage};
            }
        }

        QString sql;
        // exists stays false for a new record, for a copy, and for an id not found in this
        // category; each of these is inserted and gets a new id.
        if (exists) {
            QStringList sets;
            for (const QString& c : columns)
                sets << c + QStringLiteral("=:") + c;
            sql = QStringLiteral("Update TContractMain Set ") + sets.join(u',') +
                  QStringLiteral(" where ID=:RecordID and MainTypeCode=:TypeCode");
        } else {
            QStringList params;
            for (const QString& c : columns)
                params << u':' + c;
            sql = QStringLiteral("Insert into TContractMain (MainTypeCode") +
                  (columns.isEmpty() ? QString() : u',' + columns.join(u',')) +
                  QStringLiteral(") Values(:TypeCode") +
                  (params.isEmpty() ? QString() : u',' + params.join(u',')) + u')';
        }
        // An update with no columns would have an empty Set list, so it is skipped. An insert with
        // no columns still stores MainTypeCode alone.
        if (!(exists && columns.isEmpty())) {
            Statement st = db.prepare(sql);
            st.bind(QStringLiteral(":TypeCode"), form.SelTypeCode);
            if (exists)
                st.bind(QStringLiteral(":RecordID"), form.SelID);
            for (int i = 0; i < columns.size(); ++i)
                st.bind(u':' + columns[i], form.rows[sourceRows[i]].Value);
            st.exec();
        }
        const qint64 newId = exists ? form.SelID : db.lastInsertId();
        // The lines go with the record: a new (or copied) record gets all of them under its new
        // id; an existing one only when they were changed.
        if (!exists || form.detailsChanged) {
            DetailStore detailStore(db);
            for (const DetailTable& table : form.detailTables)
                detailStore.WriteLines(newId, table, form.details.value(table.id));
        }
        // The form takes the new id and clears its flags only after the commit, so a failed save
        // leaves it unchanged and it can be saved again.
        scope.commit();
        form.SelID = newId;
        form.IsCopyNew = false;
        form.detailsChanged = false;
        return {SaveStatus::Saved, QString()};
    } catch (const DbError& e) {
        return failure(e.message());
    } catch (const std::exception& e) {
        return failure(ErrorText(e));
    }
}

QHash<QString, QList<KeyedRecord>> RecordsByColumnValue(TDM& dm, const QString& typeCode,
                                                        const QString& column) {
    // Only a value column's name is ever written into the statement.
    if (!IsValueColumnName(column))
        throw DbError(QStringLiteral(u"无效的存储字段：%1").arg(column));
    QHash<QString, QList<KeyedRecord>> byValue;
    Statement st = dm.db().prepare(QStringLiteral("Select ID, LockStu, ") + column +
                                   QStringLiteral(" from TContractMain where MainTypeCode=? order by ID"));
    st.bind(1, typeCode);
    // Rows come in ascending ID order, so each value's list is oldest first. A record counts as
    // locked only when LockStu is exactly 1.
    while (st.step())
        byValue[st.text(2)].append(KeyedRecord{st.integer(0), st.integer(1) == 1});
    return byValue;
}

} // namespace tess::records
