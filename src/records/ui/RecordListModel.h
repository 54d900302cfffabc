#pragma once

#include "records/ui/RecordListLayout.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

class Database;

// The rows of the record list, read by one query and kept compactly: all cell texts of a row lie
// side by side in large character blocks, so a category of 100 000 records costs little more
// than its text. Columns: hidden ID, "序号", "选中", one per field, "锁定". Sorting only
// reorders the shown rows; check marks and lock marks live here until the next load.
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

    // Runs the query (columns ID, MainTypeCode, LockStu, then one per field) and keeps its rows.
    // A failing query keeps the rows read so far and gives false with the error in errorText.
    bool load(Database& db, const QString& sql, const QVariantList& params, QString* errorText = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Sorts the shown rows by a column: numbers as numbers, other text in Chinese order; stable.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QString headerText(int column) const;
    // Sort kind of a column as used by header clicks: 2 for number fields, else 0.
    int sortKind(int column) const;
    // Stored text of a field cell (field index in layout order) of a shown row.
    QString fieldText(int row, int field) const;
    qint64 idAt(int row) const;
    bool isLocked(int row) const;
    bool isChecked(int row) const;
    void toggleChecked(int row);
    void setAllChecked(bool checked);
    // Shown rows marked "√", top to bottom.
    QList<int> checkedRows() const;
    // Ids of the marked rows that are not locked: what a delete removes.
    QList<qint64> deletableIds() const;
    // What "修改锁定" does to the marked rows: lock them when the first marked row is unlocked,
    // else unlock them all; empty ids when nothing is marked. Changes nothing shown.
    struct LockChange {
        bool lock = false;
        QList<qint64> ids;
    };
    LockChange lockChangeOfChecked() const;
    // Shows the lock state of a change once the database holds it.
    void applyLockChange(const LockChange& change);
    // Text size of every stored cell, in UTF-16 units (for the benchmark).
    qint64 textUnits() const { return m_textUnits; }

private:
    struct Block {
        std::unique_ptr<char16_t[]> data;
        quint32 size = 0;
        quint32 used = 0;
    };
    struct Row {
        qint64 id = 0;
        quint32 block = 0;
        quint32 start = 0;
        bool locked = false;
        bool checked = false;
    };
    QStringView cell(const Row& row, int field) const;
    void appendRow(qint64 id, bool locked, const QList<QString>& texts);
    void dropRows();

    RecordListLayout m_layout;
    bool m_hasColumns = false;
    int m_fieldCount = 0;
    std::vector<Block> m_blocks;
    std::vector<Row> m_rows;        // in query order
    std::vector<quint32> m_cellEnd; // per row m_fieldCount ends, relative to the row's start
    std::vector<int> m_order;       // shown row → stored row
    qint64 m_textUnits = 0;
};
