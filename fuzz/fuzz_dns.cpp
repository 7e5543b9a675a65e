// Multicast DNS answers come from any host on the link.
#include "link/mdnspacket.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const vx::MdnsPacket packet(datagram);
    // Touch everything the discovery service reads.
    qsizetype total = 0;
    for (const auto &r : packet.ptrRecords())
        total += r.name.size() + r.target.size();
    for (const auto &r : packet.srvRecords())
        total += r.target.size() + r.port;
    for (const auto &r : packet.aaaaRecords())
        total += r.address.size();
    for (const auto &e : packet.txtEntries())
        total += e.key.size() + e.value.size();
    return total < 0;
}
