#pragma once

#include "ops/canframerecord.h"

#include <QByteArray>

namespace vx {

// One line of a candump log (the form "candump -L" writes and can-utils, python-can and
// Wireshark read), LF-terminated:
//
//   "(1700000000.000123) can0 123#DEADBEEF"        CAN 2.0 frame
//   "(1700000000.000123) can1 18DAF110##0010203"   CAN FD frame: "##", a flags digit (0)
//
// The interface is "can" + the bus index (0-based: bus 1 is can0); the identifier is 3
// upper-case hexadecimal digits for a standard frame and 8 for an extended one; the data
// upper-case hexadecimal without separators.
QByteArray candumpLine(const CANFrameRecord &record, qint64 microseconds);

} // namespace vx
