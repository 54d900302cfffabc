#include "records/ui/RecordListModel.h"

#include "convert/TextHelpers.h"
#include "storage/Database.h"

#include <QCollator>
#include <QColor>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {
// Characters per block: large enough that blocks are few, small enough that the last one
// wastes little.
constexpr quint32 kBlockChars = 1u << 20;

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
} // namespace

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordListModel::~RecordListModel() = default;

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

void RecordListModel::dropRows() {
    m_blocks.clear();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_cellEnd.clear();
    m_cellEnd.shrink_to_fit();
    m_order.clear();
    m_order.shrink_to_fit();
    m_textUnits = 0;
}

void RecordListModel::appendRow(qint64 id, bool locked, const QList<QString>& texts) {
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
    Row row;
    row.id = id;
    row.locked = locked;
    row.block = quint32(m_blocks.size() - 1);
    row.start = block.used;
    quint32 end = 0;
    for (const QString& t : texts) {
        if (!t.isEmpty())
            std::memcpy(block.data.get() + block.used + end, t.utf16(), size_t(t.size()) * sizeof(char16_t));
        end += quint32(t.size());
        m_cellEnd.push_back(end);
    }
    block.used += length;
    m_textUnits += length;
    m_rows.push_back(row);
}

bool RecordListModel::load(Database& db, const QString& sql, const QVariantList& params, QString* errorText) {
    beginResetModel();
    dropRows();
    bool ok = true;
    try {
        Statement st = db.prepare(sql);
        st.bindAll(params);
        QList<QString> texts(m_fieldCount);
        while (st.step()) {
            for (int j = 0; j < m_fieldCount; ++j)
                texts[j] = st.text(3 + j);
            appendRow(st.integer(0), st.integer(2) != 0, texts);
        }
    } catch (const DbError& e) {
        // The rows read before the failure stay listed.
        ok = false;
        if (errorText)
            *errorText = e.message();
    }
    m_order.resize(m_rows.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = int(i);
    endResetModel();
    return ok;
}

QStringView RecordListModel::cell(const Row& row, int field) const {
    const size_t rowIndex = size_t(&row - m_rows.data());
    const quint32* ends = m_cellEnd.data() + rowIndex * size_t(m_fieldCount);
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
        if (!isField)
            return row.locked ? lockMark() : QString();
        const QStringView text = cell(row, field);
        const RecordListColumn& c = m_layout.Columns[field];
        // A number column shows its decimals and separators; the stored text stays as it is.
        if (c.SortKind == SortKindFloat && (c.Decimals > 0 || c.Thousands) && !text.isEmpty()) {
            bool ok = false;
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

void RecordListModel::toggleChecked(int row) {
    if (row < 0 || row >= int(m_order.size()))
        return;
    Row& r = m_rows[size_t(m_order[size_t(row)])];
    r.checked = !r.checked;
    const QModelIndex i = index(row, kCheckCol);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void RecordListModel::setAllChecked(bool checked) {
    for (Row& r : m_rows)
        r.checked = checked;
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

QList<qint64> RecordListModel::deletableIds() const {
    QList<qint64> out;
    for (int row : checkedRows())
        if (!isLocked(row))
            out.append(idAt(row));
    return out;
}

RecordListModel::LockChange RecordListModel::lockChangeOfChecked() const {
    LockChange change;
    const QList<int> rows = checkedRows();
    if (rows.isEmpty())
        return change;
    change.lock = !isLocked(rows.first());
    for (int row : rows)
        change.ids.append(idAt(row));
    return change;
}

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
    // Background and lock mark of every shown column may change.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void RecordListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= columnCount() || m_order.size() < 2)
        return;
    const int field = column - kFirstFieldCol;
    const bool isField = field >= 0 && field < m_fieldCount;
    const int kind = sortKind(column);
    const bool descending = order == Qt::DescendingOrder;
    const size_t n = m_rows.size();

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> oldOrder = m_order;

    // Keys are computed once per row; comparing them is cheap.
    if (kind == SortKindText) {
        QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            QString text;
            if (isField)
                text = cell(m_rows[i], field).toString();
            else if (column == kCheckCol)
                text = m_rows[i].checked ? checkedMark() : uncheckedMark();
            else
                text = m_rows[i].locked ? lockMark() : QString();
            keys.push_back(collator.sortKey(text));
        }
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
            const int c = keys[size_t(a)].compare(keys[size_t(b)]);
            return descending ? c > 0 : c < 0;
        });
    } else {
        std::vector<double> keys(n);
        for (size_t i = 0; i < n; ++i) {
            if (isField) {
                // Text that is no number counts as 0.
                bool ok = false;
                const double v = RemoveCommas(cell(m_rows[i], field).toString()).trimmed().toDouble(&ok);
                keys[i] = ok ? v : 0.0;
            } else if (column == kIdCol) {
                keys[i] = double(m_rows[i].id);
            } else {
                keys[i] = 0.0; // the row number is renumbered after any sort
            }
        }
        if (column != kNumCol)
            std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
                return descending ? keys[size_t(a)] > keys[size_t(b)] : keys[size_t(a)] < keys[size_t(b)];
            });
    }

    std::vector<int> newPosition(n);
    for (size_t i = 0; i < n; ++i)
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
