#pragma once

#include "ops/canframerecord.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <array>
#include <vector>

namespace vx {

// The rows of the capture view: one per distinct frame (bus and identifier with its type),
// with the latest frame, its cycle and which data bytes changed lately. Built for many
// identifiers changing on every refresh: an update touches only its row, and inside a batch
// the new rows arrive as one insertion and the changed rows as a few dataChanged ranges.
class CANMessageListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { BusColumn, IdColumn, DlcColumn, CycleColumn, DataColumn, ColumnCount };
    // Bus, DLC and cycle as numbers; the identifier with bit 31 set when extended.
    static constexpr int SortRole = Qt::UserRole;
    // Data column: a quint64 with bit i set while data byte i is highlighted.
    static constexpr int HighlightRole = Qt::UserRole + 1;
    static constexpr int HighlightMs = 1000;

    explicit CANMessageListModel(QObject *parent = nullptr);

    // How long a changed data byte stays highlighted.
    void setHighlightMs(int ms) { m_highlightMs = ms; }

    // Until endBatch, changes are collected and reported together.
    void beginBatch();
    void endBatch();
    void update(const CANFrameRecord &record, quint32 cycle);
    const CANFrameRecord &record(int row) const { return m_rows.at(size_t(row)).record; }
    // Repaints the rows whose highlights ran out; false once none is left.
    bool expireHighlights();
    bool hasHighlights() const { return !m_highlighted.empty(); }
    // "0x" and upper-case hexadecimal, 8 digits extended or at least 3 standard.
    static QString idText(const CANFrameRecord &record);
    // The data bytes as in the capture file: two lower-case digits each, spaces between.
    static QString dataText(const CANFrameRecord &record);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        CANFrameRecord record;
        quint32 cycle = 0;
        QString idText;
        QString dataText;
        // Clock time of the last change of each data byte.
        std::array<qint64, CANFrameRecord::MaxData> changedAt;
        // The highlight mask the view last got.
        quint64 shownMask = 0;
        bool dirty = false;
        bool highlighted = false;
    };

    quint64 highlightMask(const Row &row, qint64 now) const;
    void markDirty(int row);
    void flush();

    std::vector<Row> m_rows;
    QHash<quint64, int> m_index;
    // Rows the views know of; the ones past it are announced at the next flush.
    int m_announced = 0;
    std::vector<int> m_dirty;
    std::vector<int> m_highlighted;
    int m_batchDepth = 0;
    int m_highlightMs = HighlightMs;
    QElapsedTimer m_clock;
};

} // namespace vx
