#pragma once

#include "ops/canframerecord.h"

#include <QByteArray>

namespace vx {

// A pcapng capture (Wireshark, tshark) of CAN frames, little-endian blocks:
//
//   Section Header Block     type 0x0A0D0D0A, byte-order magic 0x1A2B3C4D, version 1.0
//   Interface Description    type 1, one per gateway bus (interface n is bus n + 1),
//     Block                    link type 227 LINKTYPE_CAN_SOCKETCAN, options if_name
//                              "canN" and if_tsresol 6 (microseconds)
//   Enhanced Packet Block    type 6, one per frame: interface = bus index, timestamp in
//                              microseconds (high and low words), captured = original length
//
// Packet data, as SocketCAN lays a frame out:
//    0  u32  CAN identifier, big-endian, bit 31 set for an extended identifier
//    4  u8   number of data bytes
//    5  u8   flags: 0x04 (CANFD_FDF) for a CAN FD frame
//    6  u16  reserved, 0
//    8  8 or 64 bytes of data, padded with zeros (CAN 2.0: 16 bytes in all, CAN FD: 72)
QByteArray pcapngHeader(int busCount);
QByteArray pcapngPacket(const CANFrameRecord &record, qint64 microseconds);

} // namespace vx
