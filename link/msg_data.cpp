/*
 * Variable-length Data message. A fixed 1416-byte buffer is paired with m_payloadLength, which
 * sets length() and so how many bytes the message spans. setPayload fills the buffer for sending
 * and keeps the header length in step. decode fills it from a received frame and flags frames
 * larger than the buffer, so that isValid refuses them.
 */
#include "link/msg_data.h"

#include "app/trace.h"

#include <algorithm>
#include <cstring>

namespace vx::msg {

Data::Data(Block block)
    : INetworkMessage(&m_wire.header)
{
    const quint8 kind = block == Block::Firmware ? KindFirmwareBlock : KindConfigurationBlock;
    // A new block has no payload: its length is 20 until setPayload.
    m_wire.header = MessageHeader::make(kind, MessageHeader::Size);
}

Data::Data(const MessageHeader &header)
    : INetworkMessage(&m_wire.header)
{
    m_wire.header = header;
}

bool Data::setPayload(const char *bytes, int n)
{
    if (n < 0 || n > MaxPayload)
        return false;
    if (n > 0)
        std::memcpy(m_wire.payload, bytes, size_t(n));
    m_payloadLength = n;
    // A 100-byte payload gives a header length of 120.
    m_wire.header.length = quint16(n + MessageHeader::Size);
    return true;
}

void Data::finalize()
{
    m_wire.header.crc = crc();
    traceLog(1, QStringLiteral("CRC: ") + QString::number(quint32(m_wire.header.crc), 16));
}

void Data::decode()
{
    std::memset(m_wire.payload, 0, sizeof m_wire.payload);
    const int received = receivedCount();
    // A frame of the maximum length 1440 carries 1420 bytes, four more than the buffer.
    m_oversized = received > MaxPayload;
    if (m_oversized) {
        traceLog(1,
            QStringLiteral("vx::msg::Data::decode: dropping a block of %1 bytes, the limit is %2")
                .arg(received)
                .arg(MaxPayload));
        m_payloadLength = 0;
        return;
    }
    std::memcpy(m_wire.payload, receivedPayload().constData(), size_t(received));
    m_payloadLength = received;
}

bool Data::isValid()
{
    return !m_oversized && crc() == m_wire.header.crc;
}

} // namespace vx::msg
