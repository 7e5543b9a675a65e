#pragma once

#include "support/capturerecords.h"

// Captured frame records for the capture view and dialog tests, in the order they read best.
namespace vx::test {

inline CANFrameRecord frame(quint32 identifier, quint8 bus = 0, bool extended = false,
    const QByteArray &data = QByteArray(), quint32 timestamp = 0, quint8 dlc = 0xFF, bool fd = false)
{
    return record(identifier, timestamp, bus, extended, data, fd, dlc);
}

} // namespace vx::test
