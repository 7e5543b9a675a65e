/*
 * Fixed 68-byte Capabilities message. Header and payload sit in one Wire struct sent as it lies,
 * and the base class holds the header's address. finalize stamps the CRC, decode copies the
 * received payload and zero-fills the rest, and isValid compares CRCs.
 */
#include "link/msg_capabilities.h"

#include <algorithm>
#include <cstring>

namespace vx::msg {

Capabilities::Capabilities()
    : INetworkMessage(&m_wire.header)
{
    m_wire.header = MessageHeader::make(MessageHeader::KindCapabilities, Length);
}

Capabilities::Capabilities(const MessageHeader &header)
    : INetworkMessage(&m_wire.header)
{
    m_wire.header = header;
}

void Capabilities::finalize()
{
    m_wire.header.crc = crc();
}

void Capabilities::decode()
{
    std::memset(m_wire.payload, 0, sizeof m_wire.payload);
    // The copy stops at 48 bytes, whatever was received.
    std::memcpy(m_wire.payload, receivedPayload().constData(),
        std::min(size_t(receivedCount()), sizeof m_wire.payload));
}

bool Capabilities::isValid()
{
    return crc() == m_wire.header.crc;
}

} // namespace vx::msg
