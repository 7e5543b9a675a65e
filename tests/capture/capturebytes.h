#pragma once

#include "ops/canframerecord.h"

#include <QByteArray>
#include <QtEndian>

// Builders of capture datagram bytes for the capture tests.
namespace vx::test {

struct FrameSpec {
    quint32 magic = CANFrameRecord::ClassicMagic;
    quint32 identifier = 0x100;
    quint32 timestamp = 0;
    quint8 kind = 0;
    quint8 dlc = 0;
    quint8 length = 0;
    quint8 bus = 0;
    // The data bytes written; by default `length` bytes 0x00, 0x01, ...
    QByteArray data;
    // Padding bytes written after the data; -1 pads to the next multiple of 4.
    int padding = -1;
};

inline QByteArray frameBytes(const FrameSpec &spec)
{
    QByteArray bytes(CANFrameRecord::HeaderSize, '\0');
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(spec.magic, header);
    qToLittleEndian<quint32>(spec.identifier, header + 4);
    qToLittleEndian<quint32>(spec.timestamp, header + 8);
    header[12] = spec.kind;
    header[13] = spec.dlc;
    header[14] = spec.length;
    header[15] = spec.bus;
    QByteArray data = spec.data;
    if (data.isNull()) {
        for (int i = 0; i < spec.length; ++i)
            data.append(char(i));
    }
    bytes += data;
    const int padding = spec.padding >= 0 ? spec.padding : int((4 - data.size() % 4) % 4);
    bytes += QByteArray(padding, '\0');
    return bytes;
}

inline QByteArray datagramBytes(quint32 leadingWord, const QByteArray &frames)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(leadingWord, bytes.data());
    return bytes + frames;
}

} // namespace vx::test
