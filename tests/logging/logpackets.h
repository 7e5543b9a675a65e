#pragma once

#include "app/crc32.h"
#include "support/devicemessages.h"

#include <QByteArray>
#include <QtEndian>

// Log packets, log images and unload packets as a gateway makes them, for the logging tests.
namespace vx::test {

// A log packet: "CMG!", length, sequence, CRC, payload (taken as it is, not padded).
inline QByteArray logPacket(quint32 sequence, const QByteArray &payload, qint64 length = -1, qint64 crc = -1)
{
    QByteArray bytes(16, '\0');
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(0x21474D43u, header);
    qToLittleEndian<quint32>(length >= 0 ? quint32(length) : quint32(payload.size()), header + 4);
    qToLittleEndian<quint32>(sequence, header + 8);
    qToLittleEndian<quint32>(crc >= 0 ? quint32(crc) : crc32(payload), header + 12);
    return bytes + payload;
}

// An unload packet of the log class with its index in the header's sequence field.
inline std::unique_ptr<msg::Data> unloadPacket(quint32 index, const QByteArray &payload)
{
    return data(route::Logging, msg::Data::KindConfigurationBlock, payload, index);
}

} // namespace vx::test
