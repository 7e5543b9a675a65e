#pragma once

#include <QtEndian>
#include <QtGlobal>

namespace vx {

// One captured frame (80 bytes), the unit of the capture buffer and of the capture
// view: the 16-byte frame header exactly as the device sent it, then a 64-byte data
// area of which only the first length() bytes mean anything.
//
// Frame header (little-endian):
//    0  u32  magic: 0x43404E43 CAN 2.0 (bytes 43 4E 40 43), 0x43414E46 CAN FD (46 4E 41 43)
//    4  u32  CAN identifier
//    8  u32  timestamp in device ticks (milliseconds)
//   12  u8   identifier kind: 1 extended (29-bit), anything else standard
//   13  u8   DLC code
//   14  u8   number of data bytes, 0 to 64
//   15  u8   bus index, 0-based
struct CANFrameRecord {
    static constexpr int HeaderSize = 16;
    static constexpr int MaxData = 64;
    static constexpr quint32 ClassicMagic = 0x43404E43u;
    static constexpr quint32 FDMagic = 0x43414E46u;
    static constexpr quint8 ExtendedKind = 1;

    quint8 header[HeaderSize];
    quint8 data[MaxData];

    quint32 magic() const { return qFromLittleEndian<quint32>(header); }
    quint32 identifier() const { return qFromLittleEndian<quint32>(header + 4); }
    quint32 timestamp() const { return qFromLittleEndian<quint32>(header + 8); }
    bool isExtended() const { return header[12] == ExtendedKind; }
    bool isFD() const { return magic() == FDMagic; }
    quint8 dlc() const { return header[13]; }
    // Never above MaxData in a record made by the datagram parser.
    int length() const { return header[14]; }
    quint8 bus() const { return header[15]; }

    // For the export formats: the identifier within its 11 or 29 bits, the data bytes
    // that count, and whether the frame is a CAN FD one (the FD magic, or more data
    // than a CAN 2.0 frame carries).
    quint32 canId() const { return identifier() & (isExtended() ? 0x1FFFFFFFu : 0x7FFu); }
    int dataLength() const { return length() < MaxData ? length() : MaxData; }
    bool carriesFD() const { return isFD() || dataLength() > 8; }
};

static_assert(sizeof(CANFrameRecord) == 80, "the record is the 16-byte header and 64 data bytes");

} // namespace vx
