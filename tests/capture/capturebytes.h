#pragma once

#include "ops/canframerecord.h"

#include <QByteArray>
#include <QtEndian>

// Builders of capture datagram bytes for the capture tests.
namespace vx::test {

struct FrameDescription {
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

inline QByteArray frameBytes(const FrameDescription &description)
{
    QByteArray bytes(CANFrameRecord::HeaderSize, '\0');
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(description.magic, header);
    qToLittleEndian<quint32>(description.identifier, header + 4);
    qToLittleEndian<quint32>(description.timestamp, header + 8);
    header[12] = description.kind;
    header[13] = description.dlc;
    header[14] = description.length;
    header[15] = description.bus;
    QByteArray data = description.data;
    if (data.isNull()) {
        for (int i = 0; i < description.length; ++i)
            data.append(char(i));
    }
    bytes += data;
    const int padding = description.padding >= 0 ? description.padding : int((4 - data.size() % 4) % 4);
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
