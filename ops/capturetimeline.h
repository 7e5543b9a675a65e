#pragma once

#include "ops/canframerecord.h"

#include <QDateTime>

namespace vx {

// Puts the device's millisecond ticks of captured records, in arrival order, on one
// timeline in microseconds. A tick below the previous record's means the device's counter
// started again, and the previous tick is added to an offset, as the capture text file
// does (in 64 bits here, so the timeline never wraps).
//
// With a start time, the first record is placed at that wall-clock time and the others
// after it (microseconds since the epoch); without one the times are the device's own
// (microseconds since its counter started).
class CaptureTimeline
{
public:
    explicit CaptureTimeline(const QDateTime &start = QDateTime());

    qint64 microseconds(const CANFrameRecord &record);
    // Microseconds of the record after the first one.
    qint64 sinceFirst(const CANFrameRecord &record);

private:
    qint64 m_startUs = 0;
    bool m_hasStart = false;
    bool m_first = true;
    qint64 m_firstMs = 0;
    quint64 m_offset = 0;
    quint32 m_previous = 0;

    qint64 deviceMs(const CANFrameRecord &record);
};

} // namespace vx
