#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace vx {

// One entry of the bus statistics a gateway streams as Data kind 20 (a sequence
// of 8-byte entries, little-endian; a trailing remainder is ignored):
//
//   0  u32  CAN identifier, raw form (extended when 0x800 or more or bit 31 set)
//   4  u8   frames counted since the previous report
//   5  u8   length code last seen
//   6  2    reserved
struct BusStatsEntry {
    static constexpr int Size = 8;

    quint32 rawId = 0;
    quint8 count = 0;
    quint8 lengthCode = 0;

    static BusStatsEntry decode(const char *bytes)
    {
        return { qFromLittleEndian<quint32>(bytes), quint8(bytes[4]), quint8(bytes[5]) };
    }

    void encode(char *bytes) const
    {
        qToLittleEndian<quint32>(rawId, bytes);
        bytes[4] = char(count);
        bytes[5] = char(lengthCode);
        bytes[6] = 0;
        bytes[7] = 0;
    }
};

} // namespace vx
