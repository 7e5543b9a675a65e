#pragma once

#include <QByteArray>
#include <QtGlobal>

// The CRC-32 of the device protocol, the device image and the log packets:
// reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, no final inversion
// (check value over "123456789": 0x340BC6D9).
namespace vx {

inline constexpr quint32 Crc32Initial = 0xFFFFFFFFu;

quint32 crc32(const void *data, qsizetype size, quint32 crc = Crc32Initial);
inline quint32 crc32(const QByteArray &bytes)
{
    return crc32(bytes.constData(), bytes.size());
}

} // namespace vx
