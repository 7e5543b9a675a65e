/*
 * Builds one block of a configuration send: 0xAA padding to a multiple of 4, the packet count and
 * the CRC of the padded bytes, which describe() prints.
 */
#include "ops/configblock.h"

#include "app/crc32.h"
#include "link/msg_data.h"

namespace vx {

namespace {
constexpr char Padding = '\xAA';
}

ConfigBlock::ConfigBlock(const QByteArray &bytes)
    : data(bytes)
    , size(quint32(bytes.size()))
{
    if (size == 0)
        return;
    // Rounds up, so size 5 gives 8 and size 8 stays 8.
    paddedSize = (size + 3u) & ~3u;
    data.append(QByteArray(qsizetype(paddedSize - size), Padding));
    packetCount = (paddedSize + msg::Data::MaxPayload - 1) / msg::Data::MaxPayload;
    crc = crc32(data);
}

QString ConfigBlock::describe(const QString &title) const
{
    return QStringLiteral("%1:\n  Size: %2\n  Req Size: %3\n  Chunks: %4\n  CRC: %5\n")
        .arg(title)
        .arg(size)
        .arg(paddedSize)
        .arg(packetCount)
        .arg(crc, 8, 16, QLatin1Char('0'));
}

} // namespace vx
