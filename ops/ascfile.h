#pragma once

#include "ops/canframerecord.h"

#include <QByteArray>
#include <QDateTime>

namespace vx {

// The Vector ASC text log that CANoe, CANalyzer and python-can read, LF line ends:
//
//   date Mon Jan 15 02:30:45.123 pm 2024
//   base hex  timestamps absolute
//   internal events logged
//   // version 13.0.0
//   Begin Triggerblock Mon Jan 15 02:30:45.123 pm 2024
//      0.000000 Start of measurement
//      0.001000 1  123             Rx   d 4 DE AD BE EF
//      0.002000 1  18DAF110x       Rx   d 2 01 02
//      0.003000 CANFD   2 Rx          456                                  0 0 9 12 00 01 ... 0    0     1000
//      0 0 0 0 0
//   End TriggerBlock
//
// Times are seconds since the first frame; the channel is the bus number (bus index + 1);
// an extended identifier ends in "x"; a CAN 2.0 line gives the length as its DLC, a CAN FD
// line the DLC code (hexadecimal) and the number of data bytes, then duration, bit count,
// flags (1000: an FD frame), CRC and bit timings, which are not known here and written 0.
QByteArray ascHeader(const QDateTime &start);
QByteArray ascLine(const CANFrameRecord &record, qint64 microsecondsSinceStart);
QByteArray ascFooter();

} // namespace vx
