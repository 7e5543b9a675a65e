/*
 * Builds, checks and reads the keep-alive message. The header and the sequence number share one
 * Wire struct, which the base class reaches through its header pointer.
 */
#include "link/msg_keepalive.h"

#include <algorithm>
#include <cstring>

namespace vx::msg {

KeepAlive::KeepAlive()
    : INetworkMessage(&m_wire.header)
{
    m_wire.header = MessageHeader::make(MessageHeader::KindKeepAlive, Length);
}

KeepAlive::KeepAlive(const MessageHeader &header)
    : INetworkMessage(&m_wire.header)
{
    m_wire.header = header;
}

void KeepAlive::finalize()
{
    m_wire.header.crc = crc();
}

void KeepAlive::decode()
{
    m_wire.sequenceNumber = 0;
    // At most the field's size is copied, and a shorter payload leaves the upper bytes zero from
    // the line above.
    std::memcpy(&m_wire.sequenceNumber, receivedPayload().constData(),
        std::min(size_t(receivedCount()), sizeof m_wire.sequenceNumber));
}

bool KeepAlive::isValid()
{
    return crc() == m_wire.header.crc;
}

} // namespace vx::msg
