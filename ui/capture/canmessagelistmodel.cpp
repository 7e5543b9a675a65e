/*
 * Keeps one row per frame key from CaptureSummary::key and tells views about changes lazily.
 * update writes into m_rows and queues work. flush turns that queue into one row insertion for the
 * new rows and a few dataChanged ranges for the changed ones, either at once or when the outermost
 * batch ends. Each row records when each of its data bytes last changed, and stays in
 * m_highlighted until expireHighlights finds its mask empty. Views read the mask that was stored
 * at the last flush, not one worked out live.
 */
#include "ui/capture/canmessagelistmodel.h"

#include "config/canid.h"
#include "ops/capturesummary.h"

#include <algorithm>
#include <limits>

namespace vx {

namespace {

// This is half the minimum so that now minus Never cannot overflow. The difference is then huge
// and positive, so a byte stamped Never is never highlighted.
constexpr qint64 Never = std::numeric_limits<qint64>::min() / 2;

} // namespace

CANMessageListModel::CANMessageListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_clock.start();
}

QString CANMessageListModel::idText(const CANFrameRecord &record)
{
    return CANID::formatText(record.identifier(), record.isExtended() ? CANID::Extended : CANID::Standard);
}

QString CANMessageListModel::dataText(const CANFrameRecord &record)
{
    static const char16_t digits[] = u"0123456789abcdef";
    const int length = std::min(record.length(), int(CANFrameRecord::MaxData));
    // Three characters per byte, minus the trailing space. Bytes 0x1a and 0x05 give "1a 05" (5
    // characters), and no data gives an empty string.
    QString text(qMax(0, length * 3 - 1), u' ');
    QChar *out = text.data();
    for (int i = 0; i < length; ++i) {
        out[i * 3] = QChar(digits[record.data[i] >> 4]);
        out[i * 3 + 1] = QChar(digits[record.data[i] & 0xF]);
    }
    return text;
}

void CANMessageListModel::beginBatch()
{
    ++m_batchDepth;
}

void CANMessageListModel::endBatch()
{
    // An endBatch without a matching beginBatch is ignored. Nested batches flush only when the
    // outermost one ends.
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        flush();
}

void CANMessageListModel::update(const CANFrameRecord &record, quint32 cycle)
{
    const quint64 key = CaptureSummary::key(record);
    const qint64 now = m_clock.elapsed();
    const auto found = m_index.constFind(key);
    if (found == m_index.cend()) {
        Row row;
        row.record = record;
        row.cycle = cycle;
        row.idText = idText(record);
        row.dataText = dataText(record);
        // A new row starts with no highlighted byte. It is not marked dirty, because the insertion
        // at the next flush announces it.
        row.changedAt.fill(Never);
        m_index.insert(key, int(m_rows.size()));
        m_rows.push_back(std::move(row));
    } else {
        const int index = found.value();
        Row &row = m_rows[size_t(index)];
        const int oldLength = row.record.length();
        const int newLength = std::min(record.length(), int(CANFrameRecord::MaxData));
        bool changed = false;
        for (int i = 0; i < newLength; ++i) {
            // A byte past the previous frame's length counts as changed. Growing from 2 to 4 bytes
            // stamps bytes 2 and 3.
            if (i >= oldLength || row.record.data[i] != record.data[i]) {
                row.changedAt[size_t(i)] = now;
                changed = true;
            }
        }
        row.record = record;
        row.cycle = cycle;
        row.dataText = dataText(record);
        // The highlighted flag keeps a row from entering m_highlighted twice.
        if (changed && !row.highlighted) {
            row.highlighted = true;
            m_highlighted.push_back(index);
        }
        markDirty(index);
    }
    if (m_batchDepth == 0)
        flush();
}

void CANMessageListModel::markDirty(int row)
{
    // A row that is not yet announced is covered by its coming insertion, and the dirty flag keeps
    // duplicates out of m_dirty.
    if (row >= m_announced || m_rows[size_t(row)].dirty)
        return;
    m_rows[size_t(row)].dirty = true;
    m_dirty.push_back(row);
}

quint64 CANMessageListModel::highlightMask(const Row &row, qint64 now) const
{
    quint64 mask = 0;
    const int length = std::min(row.record.length(), int(CANFrameRecord::MaxData));
    for (int i = 0; i < length; ++i) {
        // Byte i stays lit while less than m_highlightMs has passed since its last change. With
        // the 1000 ms default, a byte changed at 4200 ms is still lit at 5199 ms and dark at 5200
        // ms.
        if (now - row.changedAt[size_t(i)] < m_highlightMs)
            mask |= quint64(1) << i;
    }
    return mask;
}

bool CANMessageListModel::expireHighlights()
{
    const qint64 now = m_clock.elapsed();
    std::vector<int> still;
    for (const int index : m_highlighted) {
        Row &row = m_rows[size_t(index)];
        const quint64 mask = highlightMask(row, now);
        // A row is repainted only when its mask differs from what the view last got. A row whose
        // mask reaches zero leaves the list and can join it again on its next change.
        if (mask != row.shownMask)
            markDirty(index);
        if (mask != 0)
            still.push_back(index);
        else
            row.highlighted = false;
    }
    m_highlighted.swap(still);
    if (m_batchDepth == 0)
        flush();
    return hasHighlights();
}

void CANMessageListModel::flush()
{
    const int total = int(m_rows.size());
    // Rows appended since the last flush are announced in one insertion, from m_announced to the
    // end.
    if (total > m_announced) {
        beginInsertRows({}, m_announced, total - 1);
        m_announced = total;
        endInsertRows();
    }
    if (m_dirty.empty())
        return;
    // Sorting lets neighbouring rows merge: dirty rows 7, 3, 4, 5 give the ranges 3–5 and 7–7.
    std::sort(m_dirty.begin(), m_dirty.end());
    const qint64 now = m_clock.elapsed();
    size_t first = 0;
    while (first < m_dirty.size()) {
        size_t last = first;
        while (last + 1 < m_dirty.size() && m_dirty[last + 1] == m_dirty[last] + 1)
            ++last;
        for (size_t i = first; i <= last; ++i) {
            Row &row = m_rows[size_t(m_dirty[i])];
            row.dirty = false;
            // The mask is fixed here, and data() returns this stored value until the row is
            // flushed again.
            row.shownMask = highlightMask(row, now);
        }
        // Each range covers the DLC column to the Data column. For an existing row, update leaves
        // the bus and the ID text alone.
        emit dataChanged(index(m_dirty[first], DlcColumn), index(m_dirty[last], DataColumn));
        first = last + 1;
    }
    m_dirty.clear();
}

int CANMessageListModel::rowCount(const QModelIndex &parent) const
{
    // Views see only announced rows, so the count agrees with the insertions already reported.
    return parent.isValid() ? 0 : m_announced;
}

int CANMessageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CANMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_announced)
        return {};
    const Row &row = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case BusColumn:
            // The bus is stored 0-based and shown 1-based.
            return QString::number(row.record.bus() + 1);
        case IdColumn:
            return row.idText;
        case DlcColumn:
            return QString::number(row.record.length());
        case CycleColumn:
            return QString::number(row.cycle);
        case DataColumn:
            return row.dataText;
        }
        return {};
    }
    if (role == SortRole) {
        switch (index.column()) {
        case BusColumn:
            return int(row.record.bus()) + 1;
        case IdColumn:
            // Adding CANID::ExtendedFlag to an extended identifier makes it sort after the
            // standard ones when compared as unsigned numbers.
            return uint(row.record.isExtended() ? (row.record.identifier() | CANID::ExtendedFlag)
                                                : row.record.identifier());
        case DlcColumn:
            return row.record.length();
        case CycleColumn:
            return uint(row.cycle);
        case DataColumn:
            return row.dataText;
        }
        return {};
    }
    if (role == HighlightRole && index.column() == DataColumn)
        return qulonglong(row.shownMask);
    return {};
}

QVariant CANMessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[] = { "Bus", "ID", "DLC", "Cycle", "Data" };
    // The titles follow the order of the Column enum; any other section has no title.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

} // namespace vx
