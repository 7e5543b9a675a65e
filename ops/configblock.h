#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace vx {

// One block of a configuration send: the caller's bytes padded with 0xAA to a
// multiple of 4, the sizes before and after padding, the packets it takes and the
// CRC of the padded bytes (vx::crc32). An empty block is all zero.
struct ConfigBlock {
    QByteArray data;
    quint32 size = 0;
    quint32 paddedSize = 0;
    quint32 packetCount = 0;
    quint32 crc = 0;
    // Bytes the device has acknowledged.
    quint32 sent = 0;

    ConfigBlock() = default;
    explicit ConfigBlock(const QByteArray &bytes);

    // "<title>:\n  Size: %d\n  Req Size: %d\n  Chunks: %d\n  CRC: %08x\n"
    QString describe(const QString &title) const;
};

} // namespace vx
