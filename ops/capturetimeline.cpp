/*
 * Turns device tick timestamps into microseconds, either absolute from the capture start time or
 * relative to the first frame, and handles counter restarts the way the text format does. Each
 * call moves the shared restart state on, so records must be passed in capture order.
 */
#include "ops/capturetimeline.h"

namespace vx {

CaptureTimeline::CaptureTimeline(const QDateTime &start)
    : m_startUs(start.isValid() ? start.toMSecsSinceEpoch() * 1000 : 0)
    , m_hasStart(start.isValid())
{
}

qint64 CaptureTimeline::deviceMs(const CANFrameRecord &record)
{
    const quint32 tick = record.timestamp();
    if (!m_first && tick < m_previous)
        m_offset += m_previous;
    m_previous = tick;
    const qint64 ms = qint64(m_offset + tick);
    if (m_first) {
        m_first = false;
        m_firstMs = ms;
    }
    return ms;
}

qint64 CaptureTimeline::microseconds(const CANFrameRecord &record)
{
    const qint64 ms = deviceMs(record);
    return m_hasStart ? m_startUs + (ms - m_firstMs) * 1000 : ms * 1000;
}

qint64 CaptureTimeline::sinceFirst(const CANFrameRecord &record)
{
    const qint64 ms = deviceMs(record);
    return (ms - m_firstMs) * 1000;
}

} // namespace vx
