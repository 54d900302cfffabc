/*
 * Implements the record list model, which fills the table in two stages. `load` reads every
 * matching id into `m_rows`. `readChunk` then fetches the cell texts of the next ids, and
 * `storeTexts` packs them into shared character blocks indexed through `m_cellEnd`. After the
 * first chunk, `continueLoading` runs from a single-shot timer until `m_loaded` reaches the number
 * of ids, and `showArrivedRows` makes each batch visible, merging it into an active sort.
 * `m_order` maps view rows to stored rows, and every per-row query goes through it. `setLayout`
 * must come before `load`, because `m_fieldCount` fixes how many texts each row stores and reads.
 */
#include "records/ui/RecordListModel.h"

#include "common/Namespaces.h"
#include "convert/TextHelpers.h"
#include "storage/Database.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace tess::records::ui {

namespace {
// Characters per block: large enough that blocks are few, small enough that the last one
// wastes little.
constexpr quint32 kBlockChars = 1u << 20;
// Records per read: the first read fills a screen several times over; later reads are repeated
// for a short while per turn of the event loop.
constexpr size_t kChunkRows = 200;
// A turn of the event loop reads at least one chunk, then keeps reading until this many
// milliseconds have passed.
constexpr qint64 kSliceMs = 25;
// While the store is closed (being replaced), loading waits this long before looking again.
constexpr int kClosedRetryMs = 200;

// The same mark strings serve display and text sort keys, so sorting the check or lock column
// orders by exactly what is shown.
const QString& checkedMark() {
    static const QString s = QStringLiteral(u"√");
    return s;
}
const QString& uncheckedMark() {
    static const QString s = QStringLiteral(u"□");
    return s;
}
const QString& lockMark() {
    static const QString s = QStringLiteral(u"∞");
    return s;
}

// A long text as listed: at most kListPrefixChars characters (not splitting a surrogate pair),
// then "…" when something was cut.
QString listedLongText(QString text) {
    // `size()` counts UTF-16 units, and a character is one or two units. A text with no more units
    // than the limit therefore also has no more characters, and it is returned whole.
    if (text.size() <= kListPrefixChars)
        return text;
    // Counts the units that make up the first `kListPrefixChars` characters, taking a high
    // surrogate and its partner as one character. With a limit of 3, "a😀bcd" gives 1+2+1 = 4 units
    // and becomes "a😀b…".
    qsizetype units = 0;
    for (int chars = 0; chars < kListPrefixChars && units < text.size(); ++chars)
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    // The text had more units than the limit but not more characters, because of surrogate pairs,
    // so nothing is cut and no "…" is added.
    if (units >= text.size())
        return text;
    text.truncate(units);
    text += u'…';
    return text;
}
} // namespace

// The timer is single-shot and re-armed by `continueLoading`, `load` and `fetchMore`, so there is
// at most one pending read.
RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {
    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    connect(m_loadTimer, &QTimer::timeout, this, &RecordListModel::continueLoading);
}

RecordListModel::~RecordListModel() = default;

// Stored rows were laid out for the old field count, so they are dropped inside the same reset
// that installs the new columns.
void RecordListModel::setLayout(const RecordListLayout& layout) {
    beginResetModel();
    dropRows();
    m_layout = layout;
    m_fieldCount = int(layout.Columns.size());
    m_hasColumns = true;
    endResetModel();
}

void RecordListModel::clearAll() {
    beginResetModel();
    dropRows();
    m_layout = RecordListLayout();
    m_fieldCount = 0;
    m_hasColumns = false;
    endResetModel();
}

// The timer is stopped first so that no queued `continueLoading` reads into the cleared vectors.
// The `shrink_to_fit` calls return the memory of a large previous category. The sort resets to
// query order, while the collator is kept for reuse.
void RecordListModel::dropRows() {
    m_loadTimer->stop();
    m_db = nullptr;
    m_blocks.clear();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_cellEnd.clear();
    m_cellEnd.shrink_to_fit();
    m_order.clear();
    m_order.shrink_to_fit();
    m_loaded = 0;
    m_checkedCount = 0;
    m_textUnits = 0;
    m_sortColumn = -1;
    m_textKeys.clear();
    m_numberKeys.clear();
}

// Packs a row's texts end to end in the last block and records cumulative ends relative to the
// row's start. For "ab", "" and "xyz" the ends are 2, 2, 5. A new block is started when the
// remaining space is too small, and its size is at least the row's length, so one oversized row
// still fits. `texts` needs `m_fieldCount` entries, and `m_cellEnd` must already cover this row.
void RecordListModel::storeTexts(Row& row, const QList<QString>& texts) {
    quint32 length = 0;
    for (const QString& t : texts)
        length += quint32(t.size());
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < length) {
        Block block;
        block.size = std::max(kBlockChars, length);
        block.data.reset(new char16_t[block.size]);
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks.back();
    row.block = quint32(m_blocks.size() - 1);
    row.start = block.used;
    // `rowIndex` uses the row's address, so `row` must be an element of `m_rows`.
    quint32* ends = m_cellEnd.data() + rowIndex(row) * size_t(m_fieldCount);
    quint32 end = 0;
    for (int j = 0; j < m_fieldCount; ++j) {
        const QString& t = texts[j];
        // For an empty text the copy is skipped and the end stays where it was.
        if (!t.isEmpty())
            std::memcpy(block.data.get() + block.used + end, t.utf16(), size_t(t.size()) * sizeof(char16_t));
        end += quint32(t.size());
        ends[j] = end;
    }
    block.used += length;
    m_textUnits += length;
    row.loaded = true;
}

// Everything happens inside one model reset, so views see a single change. The id list makes
// `m_rows.size()` the total count before any text arrives. For example, with 450 ids the first
// read stores 200 rows, and the timer then fetches the remaining 250.
bool RecordListModel::load(Database& db, const RecordListQuery& query, QString* errorText) {
    beginResetModel();
    dropRows();
    m_db = &db;
    m_query = query;
    bool ok = true;
    try {
        const std::vector<qint64> ids = ReadRecordListIds(db, query);
        m_rows.resize(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            m_rows[i].id = ids[i];
        ok = readChunk(kChunkRows, errorText);
    } catch (const DbError& e) {
        ok = false;
        if (errorText)
            *errorText = e.message();
    }
    // Truncating to `m_loaded` also makes `isLoading` false, and with `m_db` cleared no later
    // fetch is started.
    if (!ok) {
        // The rows read before the failure stay listed; the others are not counted.
        m_rows.resize(m_loaded);
        m_db = nullptr;
    }
    // The first rows are shown in query order. An earlier sort was cleared by `dropRows`.
    m_order.resize(m_loaded);
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = int(i);
    endResetModel();
    // `loadFinished` is emitted here only when the first read already covered every id.
    if (isLoading())
        m_loadTimer->start(0);
    else if (ok)
        emit loadFinished();
    return ok;
}

// Reads rows [`m_loaded`, `m_loaded` + `count`). `m_cellEnd` is grown before any store, because
// `storeTexts` writes into it.
bool RecordListModel::readChunk(size_t count, QString* errorText) {
    const size_t from = m_loaded;
    const size_t to = std::min(m_rows.size(), from + count);
    if (from >= to)
        return true;
    m_cellEnd.resize(to * size_t(m_fieldCount));
    // The statement may return rows in any order, so each id is mapped back to its stored
    // position.
    QHash<qint64, size_t> position;
    position.reserve(qsizetype(to - from));
    for (size_t i = from; i < to; ++i)
        position.insert(m_rows[i].id, i);
    // Per-field long-text flags from the query. Fields beyond the query's list are taken as plain,
    // and extra flags are ignored.
    QList<bool> longText(m_fieldCount, false);
    for (int j = 0; j < m_fieldCount && j < m_query.LongText.size(); ++j)
        longText[j] = m_query.LongText[j];
    QList<QString> texts(m_fieldCount);
    try {
        Statement st = PrepareRecordListRows(*m_db, m_query, int(to - from));
        for (size_t i = from; i < to; ++i)
            st.bind(int(i - from + 1), m_rows[i].id);
        while (st.step()) {
            // Result columns are: 0 the id, 1 the lock flag, then one text per field. Ids outside
            // this chunk, or seen twice, are skipped.
            const auto it = position.constFind(st.integer(0));
            if (it == position.cend() || m_rows[*it].loaded)
                continue;
            Row& row = m_rows[*it];
            row.locked = st.integer(1) != 0;
            row.lockRead = true;
            for (int j = 0; j < m_fieldCount; ++j)
                texts[j] = longText[j] ? listedLongText(st.text(2 + j)) : st.text(2 + j);
            storeTexts(row, texts);
        }
    } catch (const DbError& e) {
        // Example: for the chunk 200..399, rows 200, 201 and 203 arrive and 202 does not. Then
        // `m_loaded` becomes 202. Row 203 keeps its texts but lies past `m_loaded`, and the
        // caller's truncation drops it.
        if (errorText)
            *errorText = e.message();
        // Rows of this read that arrived are kept only up to the first missing one.
        size_t done = from;
        while (done < to && m_rows[done].loaded)
            ++done;
        m_loaded = done;
        m_cellEnd.resize(m_loaded * size_t(m_fieldCount));
        return false;
    }
    // A record deleted since its id was read is listed empty until the next load.
    for (size_t i = from; i < to; ++i) {
        if (!m_rows[i].loaded) {
            texts.fill(QString());
            storeTexts(m_rows[i], texts);
        }
    }
    m_loaded = to;
    return true;
}

// The timer can still fire after a failure or a new load has cleared `m_db`, so the call returns
// when nothing is left to read.
void RecordListModel::continueLoading() {
    if (!isLoading() || !m_db)
        return;
    if (!m_db->isOpen()) {
        // Someone closed the store (a restore replaces it); reading would reopen it.
        m_loadTimer->start(kClosedRetryMs);
        return;
    }
    QElapsedTimer slice;
    slice.start();
    QString error;
    bool ok = true;
    do
        ok = readChunk(kChunkRows, &error);
    while (ok && isLoading() && slice.elapsed() < kSliceMs);
    // Rows read before an error are shown first, then `stopLoading` truncates past them.
    showArrivedRows();
    if (!ok)
        stopLoading(error);
    else if (isLoading())
        m_loadTimer->start(0);
    else {
        // No more rows will be merged, so the sort keys are released.
        m_textKeys.clear();
        m_numberKeys.clear();
        emit loadFinished();
    }
}

// Keeps `checkedCount` equal to the number of ticked records that remain.
void RecordListModel::stopLoading(const QString& errorText) {
    m_loadTimer->stop();
    // Records whose rows never arrived are neither shown nor counted.
    for (size_t i = m_loaded; i < m_rows.size(); ++i)
        if (m_rows[i].checked)
            --m_checkedCount;
    m_rows.resize(m_loaded);
    m_textKeys.clear();
    m_numberKeys.clear();
    m_db = nullptr;
    emit loadFailed(errorText);
}

// Only the top level has rows. This stays false after a failure, since `m_db` is cleared, and once
// every row has arrived.
bool RecordListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_db && isLoading();
}

void RecordListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // The view wants more rows (its last row came into sight). Views ask while they handle a
    // change of this model, so the rows come on the next turn of the event loop, not in here.
    if (m_db->isOpen())
        m_loadTimer->start(0);
}

// New stored rows are appended to the view in stored order first. Under a sort, their keys are
// appended: the key vectors hold exactly the `shown` loaded rows, so the new keys land at their
// stored indexes. The arrivals are then sorted and merged. `std::merge` takes from the first range
// on ties, so shown rows stay ahead of equal new ones.
void RecordListModel::showArrivedRows() {
    const int shown = int(m_order.size());
    const int loaded = int(m_loaded);
    if (loaded <= shown)
        return;
    beginInsertRows(QModelIndex(), shown, loaded - 1);
    for (int i = shown; i < loaded; ++i)
        m_order.push_back(i);
    endInsertRows();
    if (m_sortColumn < 0)
        return;
    // Rows arriving under a sort are merged into it; equal keys keep the shown rows first.
    appendSortKeys(size_t(shown), size_t(loaded));
    std::vector<int> merged(m_order.begin(), m_order.begin() + shown);
    std::vector<int> arrived(m_order.begin() + shown, m_order.end());
    const auto before = [this](int a, int b) { return sortsBefore(a, b); };
    std::stable_sort(arrived.begin(), arrived.end(), before);
    std::vector<int> order;
    order.reserve(m_order.size());
    std::merge(merged.begin(), merged.end(), arrived.begin(), arrived.end(), std::back_inserter(order),
               before);
    reorder(std::move(order));
}

// The field's text spans from the previous field's end (0 for the first) to its own end. With ends
// 2, 2, 5, field 1 is empty and field 2 is units [2, 5). The view is valid only until `dropRows`
// frees the blocks.
QStringView RecordListModel::cell(const Row& row, int field) const {
    const quint32* ends = m_cellEnd.data() + rowIndex(row) * size_t(m_fieldCount);
    const quint32 begin = field == 0 ? 0 : ends[field - 1];
    const char16_t* base = m_blocks[row.block].data.get() + row.start;
    return QStringView(base + begin, qsizetype(ends[field] - begin));
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_order.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_hasColumns)
        return 0;
    // Three fixed columns, then the fields, then the lock column. Four fields give 8 columns with
    // the lock column at 7, the same as `lockCol`.
    return kFirstFieldCol + m_fieldCount + 1;
}

QString RecordListModel::headerText(int column) const {
    if (!m_hasColumns || column < 0 || column >= columnCount())
        return QString();
    switch (column) {
    case kIdCol:
        return QStringLiteral(u"ID");
    case kNumCol:
        return QStringLiteral(u"序号");
    case kCheckCol:
        return QStringLiteral(u"选中");
    default:
        break;
    }
    if (column == lockCol())
        return QStringLiteral(u"锁定");
    return m_layout.Columns[column - kFirstFieldCol].Header;
}

// ID and row number sort as integers. The check and lock columns and unknown columns sort as text.
// `sort` treats every kind other than `SortKindText` as numeric.
int RecordListModel::sortKind(int column) const {
    const int field = column - kFirstFieldCol;
    if (column == kIdCol || column == kNumCol)
        return SortKindInt;
    if (field >= 0 && field < m_fieldCount)
        return m_layout.Columns[field].SortKind;
    return SortKindText;
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headerText(section);
    return QVariant();
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// View rows are mapped to stored rows through `m_order`, so the display follows the current sort.
QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_order.size()) || index.column() >= columnCount())
        return QVariant();
    const Row& row = m_rows[size_t(m_order[size_t(index.row())])];
    const int column = index.column();
    const int field = column - kFirstFieldCol;
    const bool isField = field >= 0 && field < m_fieldCount;
    switch (role) {
    case Qt::DisplayRole: {
        if (column == kIdCol)
            return row.id;
        if (column == kNumCol)
            return index.row() + 1;
        if (column == kCheckCol)
            return row.checked ? checkedMark() : uncheckedMark();
        // The only non-field column left is the lock column.
        if (!isField)
            return row.locked ? lockMark() : QString();
        const QStringView text = cell(row, field);
        const RecordListColumn& c = m_layout.Columns[field];
        // A number column shows its decimals and separators; the stored text stays as it is.
        if (c.SortKind == SortKindFloat && (c.Decimals > 0 || c.Thousands) && !text.isEmpty()) {
            bool ok = false;
            // The C locale gives "." as the decimal point and "," for groups. With 2 decimals and
            // thousands on, "1234.5" shows as "1,234.50". Text that does not parse is shown as
            // stored.
            const double v = RemoveCommas(text.toString()).trimmed().toDouble(&ok);
            if (ok) {
                QLocale locale = QLocale::c();
                if (!c.Thousands)
                    locale.setNumberOptions(QLocale::OmitGroupSeparator);
                else
                    locale.setNumberOptions(QLocale::DefaultNumberOptions);
                return locale.toString(v, 'f', c.Decimals);
            }
        }
        return text.toString();
    }
    case Qt::TextAlignmentRole:
        if (isField && m_layout.Columns[field].SortKind == SortKindFloat)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == kCheckCol || column == kNumCol || column == lockCol())
            return int(Qt::AlignCenter);
        return QVariant();
    case Qt::BackgroundRole:
        // Locked rows get a light background in every column.
        if (row.locked)
            return QColor(0xFF, 0xFA, 0xCD);
        return QVariant();
    default:
        return QVariant();
    }
}

QString RecordListModel::fieldText(int row, int field) const {
    if (row < 0 || row >= int(m_order.size()) || field < 0 || field >= m_fieldCount)
        return QString();
    return cell(m_rows[size_t(m_order[size_t(row)])], field).toString();
}

qint64 RecordListModel::idAt(int row) const {
    if (row < 0 || row >= int(m_order.size()))
        return 0;
    return m_rows[size_t(m_order[size_t(row)])].id;
}

bool RecordListModel::isLocked(int row) const {
    return row >= 0 && row < int(m_order.size()) && m_rows[size_t(m_order[size_t(row)])].locked;
}

bool RecordListModel::isChecked(int row) const {
    return row >= 0 && row < int(m_order.size()) && m_rows[size_t(m_order[size_t(row)])].checked;
}

// The count is kept in step with the tick. Only the check cell is repainted, and an active sort by
// this column is not redone.
void RecordListModel::toggleChecked(int row) {
    if (row < 0 || row >= int(m_order.size()))
        return;
    Row& r = m_rows[size_t(m_order[size_t(row)])];
    r.checked = !r.checked;
    m_checkedCount += r.checked ? 1 : -1;
    const QModelIndex i = index(row, kCheckCol);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

// Pending rows are ticked too, so the count is every stored record. Only shown rows are repainted.
void RecordListModel::setAllChecked(bool checked) {
    for (Row& r : m_rows)
        r.checked = checked;
    m_checkedCount = checked ? int(m_rows.size()) : 0;
    if (!m_order.empty())
        emit dataChanged(index(0, kCheckCol), index(int(m_order.size()) - 1, kCheckCol), {Qt::DisplayRole});
}

QList<int> RecordListModel::checkedRows() const {
    QList<int> out;
    for (size_t i = 0; i < m_order.size(); ++i)
        if (m_rows[size_t(m_order[i])].checked)
            out.append(int(i));
    return out;
}

// Lists shown rows in view order first, then pending rows, which lie past `m_order.size()`, in
// query order.
QList<qint64> RecordListModel::checkedIds() const {
    QList<qint64> out;
    out.reserve(m_checkedCount);
    for (int row : checkedRows())
        out.append(idAt(row));
    for (size_t i = m_order.size(); i < m_rows.size(); ++i)
        if (m_rows[i].checked)
            out.append(m_rows[i].id);
    return out;
}

// One query covers all ticked pending rows whose lock is unknown. On error no row is changed, so
// they keep counting as locked.
bool RecordListModel::readPendingLocks(QString* errorText) {
    QList<qint64> ids;
    for (size_t i = m_order.size(); i < m_rows.size(); ++i)
        if (m_rows[i].checked && !m_rows[i].lockRead)
            ids.append(m_rows[i].id);
    if (ids.isEmpty() || !m_db)
        return true;
    QSet<qint64> locked;
    try {
        locked = LockedAmong(*m_db, ids);
    } catch (const DbError& e) {
        if (errorText)
            *errorText = e.message();
        return false;
    }
    for (size_t i = m_order.size(); i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (row.checked && !row.lockRead) {
            row.locked = locked.contains(row.id);
            row.lockRead = true;
        }
    }
    return true;
}

// Shown rows use the lock flag that was loaded with them. A pending row qualifies only when its
// lock was read and is off.
QList<qint64> RecordListModel::deletableIds() const {
    QList<qint64> out;
    for (int row : checkedRows())
        if (!isLocked(row))
            out.append(idAt(row));
    for (size_t i = m_order.size(); i < m_rows.size(); ++i)
        if (pendingUnlocked(m_rows[i]))
            out.append(m_rows[i].id);
    return out;
}

// The direction follows the first ticked shown row. If none is shown, it follows the first ticked
// pending row: an unread lock counts as unlocked, so the change locks.
RecordListModel::LockChange RecordListModel::lockChangeOfChecked() const {
    LockChange change;
    change.ids = checkedIds();
    if (change.ids.isEmpty())
        return change;
    const QList<int> rows = checkedRows();
    if (!rows.isEmpty()) {
        change.lock = !isLocked(rows.first());
    } else {
        for (size_t i = m_order.size(); i < m_rows.size(); ++i) {
            if (m_rows[i].checked) {
                change.lock = !m_rows[i].locked || !m_rows[i].lockRead;
                break;
            }
        }
    }
    return change;
}

// Scans shown rows to set the flag and find the first and last changed row for a single repaint.
// The new state is known, so pending rows are marked as read.
void RecordListModel::applyLockChange(const LockChange& change) {
    if (change.ids.isEmpty())
        return;
    const QSet<qint64> ids(change.ids.begin(), change.ids.end());
    int first = -1;
    int last = -1;
    for (int row = 0; row < rowCount(); ++row) {
        if (!ids.contains(idAt(row)))
            continue;
        m_rows[size_t(m_order[size_t(row)])].locked = change.lock;
        if (first < 0)
            first = row;
        last = row;
    }
    for (size_t i = m_order.size(); i < m_rows.size(); ++i) {
        if (ids.contains(m_rows[i].id)) {
            m_rows[i].locked = change.lock;
            m_rows[i].lockRead = true;
        }
    }
    // Background and lock mark of every shown column may change.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

// Keys are pushed in stored order, so `from` must equal the number of keys already held. `sort`
// passes 0, and `showArrivedRows` passes the previous shown count. A number key for a non-field
// column is the id, because only the ID column takes that path here.
void RecordListModel::appendSortKeys(size_t from, size_t to) {
    const int column = m_sortColumn;
    const int field = column - kFirstFieldCol;
    const bool isField = field >= 0 && field < m_fieldCount;
    if (m_sortByText) {
        if (!m_collator)
            m_collator = std::make_unique<QCollator>(QLocale(QLocale::Chinese, QLocale::China));
        m_textKeys.reserve(m_rows.size());
        for (size_t i = from; i < to; ++i) {
            const Row& row = m_rows[i];
            QString text;
            if (isField)
                text = cell(row, field).toString();
            else if (column == kCheckCol)
                text = row.checked ? checkedMark() : uncheckedMark();
            else
                text = row.locked ? lockMark() : QString();
            m_textKeys.push_back(m_collator->sortKey(text));
        }
    } else {
        m_numberKeys.reserve(m_rows.size());
        for (size_t i = from; i < to; ++i) {
            const Row& row = m_rows[i];
            if (isField) {
                // Text that is no number counts as 0.
                bool ok = false;
                const double v = RemoveCommas(cell(row, field).toString()).trimmed().toDouble(&ok);
                m_numberKeys.push_back(ok ? v : 0.0);
            } else {
                m_numberKeys.push_back(double(row.id));
            }
        }
    }
}

// `a` and `b` are stored row indexes. Equal keys compare false both ways, which lets the stable
// sort and merge keep the earlier order.
bool RecordListModel::sortsBefore(int a, int b) const {
    if (m_sortByText) {
        const int c = m_textKeys[size_t(a)].compare(m_textKeys[size_t(b)]);
        return m_sortDescending ? c > 0 : c < 0;
    }
    const double x = m_numberKeys[size_t(a)];
    const double y = m_numberKeys[size_t(b)];
    return m_sortDescending ? x > y : x < y;
}

// Sorting starts from the current view order, so the previous sort breaks ties. For example,
// sorting by A and then by B leaves rows with equal B in A order.
void RecordListModel::sort(int column, Qt::SortOrder order) {
    // The row number is renumbered after any sort: sorting by it changes nothing.
    if (column < 0 || column >= columnCount() || column == kNumCol)
        return;
    m_sortColumn = column;
    m_sortDescending = order == Qt::DescendingOrder;
    m_sortByText = sortKind(column) == SortKindText;
    // Keys are computed once per row; comparing them is cheap.
    m_textKeys.clear();
    m_numberKeys.clear();
    appendSortKeys(0, m_loaded);
    std::vector<int> newOrder = m_order;
    std::stable_sort(newOrder.begin(), newOrder.end(), [this](int a, int b) { return sortsBefore(a, b); });
    // Keys are kept only for rows that are still to come.
    if (!isLoading()) {
        m_textKeys.clear();
        m_numberKeys.clear();
    }
    reorder(std::move(newOrder));
}

// Persistent indexes, such as the selection and current cell, follow their stored row. Each one
// maps from its old view row to the stored row and then to that row's new view row. `newPosition`
// has one entry per loaded row, which matches the length of `m_order`.
void RecordListModel::reorder(std::vector<int> newOrder) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    const std::vector<int> oldOrder = std::exchange(m_order, std::move(newOrder));
    std::vector<int> newPosition(m_loaded);
    for (size_t i = 0; i < m_order.size(); ++i)
        newPosition[size_t(m_order[i])] = int(i);
    QModelIndexList to;
    to.reserve(persistent.size());
    for (const QModelIndex& i : persistent) {
        const int stored = oldOrder[size_t(i.row())];
        to.append(index(newPosition[size_t(stored)], i.column()));
    }
    changePersistentIndexList(persistent, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace tess::records::ui
