#pragma once

#include "common/Namespaces.h"
#include "records/RecordCommands.h"
#include "records/ui/RecordListLayout.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QString>

#include <memory>
#include <vector>

class QTimer;

namespace tess::storage {
class Database;
} // namespace tess::storage

namespace tess::records::ui {

// The rows of the record list. A load first reads the ids of every matching record (cheap), then
// the rows' texts in chunks: the first chunk at once, the rest from the event loop, so that a large
// category shows its first rows at once and the window stays usable while the rest arrives. Rows
// appear as their texts arrive; ticks, counts and what commands act on cover every matching
// record from the start. Texts are kept compactly: all cell texts of a row lie side by side in
// large character blocks. Columns: hidden ID, "序号", "选中", one per field, "锁定". Sorting
// only reorders the shown rows (rows arriving later are merged into that order); check marks and
// lock marks live here until the next load.
class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kIdCol = 0;
    static constexpr int kNumCol = 1;
    static constexpr int kCheckCol = 2;
    static constexpr int kFirstFieldCol = 3;

    explicit RecordListModel(QObject* parent = nullptr);
    ~RecordListModel() override;

    // New field columns; drops every row.
    void setLayout(const RecordListLayout& layout);
    // Removes all columns and rows (no category shown).
    void clearAll();
    const RecordListLayout& layout() const { return m_layout; }
    bool hasColumns() const { return m_hasColumns; }
    int lockCol() const { return m_hasColumns ? kFirstFieldCol + int(m_layout.Columns.size()) : -1; }

    // Reads the ids of the matching records and the first rows; the rest follows from the event
    // loop. False with the error in errorText when even that fails: the rows read before the
    // failure stay, the others are not counted.
    bool load(Database& db, const RecordListQuery& query, QString* errorText = nullptr);
    // Rows are still to come.
    bool isLoading() const { return m_loaded < m_rows.size(); }
    // Number of matching records, whether their rows have arrived or not.
    int totalCount() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    // Asks for the next rows on the next turn of the event loop.
    void fetchMore(const QModelIndex& parent) override;
    // Sorts the shown rows by a column: numbers as numbers, other text in Chinese order; stable.
    // Rows arriving later are merged into this order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QString headerText(int column) const;
    // Sort kind of a column as used by header clicks: 2 for number fields, else 0.
    int sortKind(int column) const;
    // Listed text of a field cell (field index in layout order) of a shown row; a long text is
    // cut after kListPrefixChars characters and then ends in "…".
    QString fieldText(int row, int field) const;
    qint64 idAt(int row) const;
    bool isLocked(int row) const;
    bool isChecked(int row) const;
    void toggleChecked(int row);
    // Ticks or clears every matching record, including those whose rows have not arrived.
    void setAllChecked(bool checked);
    // Shown rows marked "√", top to bottom.
    QList<int> checkedRows() const;
    // Number of marked records, shown or still to come.
    int checkedCount() const { return m_checkedCount; }
    // Ids of every marked record: shown rows top to bottom, then those still to come.
    QList<qint64> checkedIds() const;
    // Reads the lock marks of the marked records whose rows are still to come, which the two
    // below need; false with the error in errorText when that fails.
    bool readPendingLocks(QString* errorText = nullptr);
    // Ids of the marked records that are not locked: what a delete removes. A marked record whose
    // row has not arrived and whose lock mark was not read (readPendingLocks) counts as locked.
    QList<qint64> deletableIds() const;
    // What "修改锁定" does to the marked records: lock them when the first marked record is
    // unlocked, else unlock them all; empty ids when nothing is marked. Changes nothing shown.
    struct LockChange {
        bool lock = false;
        QList<qint64> ids;
    };
    LockChange lockChangeOfChecked() const;
    // Shows the lock state of a change once the database holds it.
    void applyLockChange(const LockChange& change);
    // Text size of every stored cell, in UTF-16 units (for the benchmark).
    qint64 textUnits() const { return m_textUnits; }

signals:
    // Every matching row has arrived.
    void loadFinished();
    // Reading further rows failed; the list stays incomplete.
    void loadFailed(const QString& errorText);

private:
    struct Block {
        std::unique_ptr<char16_t[]> data;
        quint32 size = 0;
        quint32 used = 0;
    };
    // One matching record, in query order; its texts are there once it is loaded.
    struct Row {
        qint64 id = 0;
        quint32 block = 0;
        quint32 start = 0;
        bool loaded = false;
        bool lockRead = false; // locked is known (always once loaded)
        bool locked = false;
        bool checked = false;
    };
    QStringView cell(const Row& row, int field) const;
    // Marked records still to come whose lock mark is known to be off.
    bool pendingUnlocked(const Row& row) const { return row.checked && row.lockRead && !row.locked; }
    size_t rowIndex(const Row& row) const { return size_t(&row - m_rows.data()); }
    void storeTexts(Row& row, const QList<QString>& texts);
    void dropRows();
    // Reads the texts of up to `count` further records; false on a database error.
    bool readChunk(size_t count, QString* errorText);
    // Reads chunks for a short while and shows what arrived; called from the event loop.
    void continueLoading();
    void stopLoading(const QString& errorText);
    // Makes the rows loaded since the last call visible (merged into the sort order if any).
    void showArrivedRows();
    // Sort key of a stored row for the active sort.
    void appendSortKeys(size_t from, size_t to);
    bool sortsBefore(int a, int b) const;
    // Moves the shown rows into a new order, keeping persistent indexes on their rows.
    void reorder(std::vector<int> newOrder);

    RecordListLayout m_layout;
    bool m_hasColumns = false;
    int m_fieldCount = 0;
    std::vector<Block> m_blocks;
    std::vector<Row> m_rows;        // every matching record, in query order
    std::vector<quint32> m_cellEnd; // per loaded row m_fieldCount ends, relative to the row's start
    std::vector<int> m_order;       // shown row → stored row
    size_t m_loaded = 0;            // rows [0, m_loaded) have their texts
    int m_checkedCount = 0;
    qint64 m_textUnits = 0;

    Database* m_db = nullptr;
    RecordListQuery m_query;
    QTimer* m_loadTimer = nullptr;

    // The sort the clerk chose (column -1: query order); keys of loaded rows are kept while rows
    // are still arriving.
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    bool m_sortByText = false;
    std::unique_ptr<QCollator> m_collator;
    std::vector<QCollatorSortKey> m_textKeys;
    std::vector<double> m_numberKeys;
};

} // namespace tess::records::ui
