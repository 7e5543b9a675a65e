/*
 * Keeps the latest record of each distinct frame with the time since the one before it, and hands
 * the view only the entries changed since its last take.
 */
#include "ops/capturesummary.h"

namespace vx {

quint64 CaptureSummary::key(const CANFrameRecord &record)
{
    // Bus from bit 33 up, the extended flag in bit 32, the identifier below: bus 1 with extended
    // 0x100 gives 0x300000100.
    return (quint64(record.bus()) << 33) | (quint64(record.isExtended()) << 32) | record.identifier();
}

void CaptureSummary::update(const CANFrameRecord &record)
{
    const quint64 k = key(record);
    auto entry = m_table.find(k);
    if (entry == m_table.end()) {
        FrameSummary first;
        first.record = record;
        first.updated = true;
        m_table.insert(k, first);
        return;
    }
    FrameSummary &summary = entry.value();
    const quint32 now = record.timestamp();
    const quint32 before = summary.record.timestamp();
    // The absolute difference, so a timestamp going backwards still yields a positive cycle.
    summary.cycle = now >= before ? now - before : before - now;
    summary.record = record;
    summary.updated = true;
}

void CaptureSummary::clearUpdated()
{
    for (FrameSummary &summary : m_table)
        summary.updated = false;
}

QList<FrameSummary> CaptureSummary::takeUpdated()
{
    QList<FrameSummary> updated;
    for (FrameSummary &summary : m_table) {
        if (!summary.updated)
            continue;
        updated.append(summary);
        summary.updated = false;
    }
    return updated;
}

} // namespace vx
