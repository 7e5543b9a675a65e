#pragma once

#include "ops/canframerecord.h"

#include <QHash>
#include <QList>

namespace vx {

// What the capture view shows of one distinct frame.
struct FrameSummary {
    // Timestamp difference to the previous frame with the same key (unsigned 32-bit);
    // 0 for the first.
    quint32 cycle = 0;
    CANFrameRecord record;
    // Set by every update, cleared when the view has taken it.
    bool updated = false;
};

// The per-frame summary of a capture run, one entry per bus and identifier. The
// identifier counts with its type: a standard 0x100 and an extended 0x100 are two frames.
class CaptureSummary
{
public:
    using Table = QHash<quint64, FrameSummary>;

    static quint64 key(const CANFrameRecord &record);

    void update(const CANFrameRecord &record);
    void clear() { m_table.clear(); }
    void clearUpdated();
    // The summaries whose updated flag is set; the flags are cleared.
    QList<FrameSummary> takeUpdated();

    const Table &table() const { return m_table; }

private:
    Table m_table;
};

} // namespace vx
