/*
 * Computes the CRC-32 byte by byte through a 256-entry table built at compile time; passing a
 * previous result as crc continues the checksum over more data.
 */
#include "app/crc32.h"

#include <array>

namespace vx {

namespace {
constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table {};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<quint32, 256> crcTable = makeTable();
} // namespace

quint32 crc32(const void *data, qsizetype size, quint32 crc)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    // Zero size returns crc unchanged.
    for (qsizetype i = 0; i < size; ++i)
        crc = crcTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

} // namespace vx
