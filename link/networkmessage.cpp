/*
 * Implements the receive path and the CRC that all link messages share. prepareReceive sizes a
 * buffer from the header's length, appendReceived fills it in pieces, and a derived decode() reads
 * it afterwards.
 */
#include "link/networkmessage.h"

#include "app/crc32.h"
#include "app/trace.h"

#include <QMetaType>

#include <algorithm>
#include <cstring>

namespace vx {

INetworkMessage::INetworkMessage(MessageHeader *header)
    : m_header(header)
{
}

INetworkMessage::~INetworkMessage() = default;

void INetworkMessage::prepareReceive()
{
    // The header's length counts the header too. A length below the header size gives an empty
    // payload rather than a negative one.
    m_expected = std::max(0, int(m_header->length) - MessageHeader::Size);
    m_receiveBuffer = QByteArray(m_expected, '\0');
    m_received = 0;
    m_remaining = m_expected;
}

bool INetworkMessage::appendReceived(const char *bytes, int n)
{
    // Never more than the header announced, whatever the caller hands us.
    n = std::clamp(n, 0, m_remaining);
    if (n > 0)
        std::memcpy(m_receiveBuffer.data() + m_received, bytes, size_t(n));
    m_received += n;
    m_remaining -= n;
    // The caller keeps feeding bytes while this is true. With nothing expected, it is false at
    // once.
    return m_remaining > 0;
}

int INetworkMessage::remaining() const
{
    return m_remaining;
}

void INetworkMessage::decode() { }

QString INetworkMessage::typeName() const
{
    return QString::fromLatin1(metaObject()->className());
}

const QMetaObject *INetworkMessage::type() const
{
    return metaObject();
}

quint32 INetworkMessage::crc() const
{
    if (length() <= MessageHeader::Size) {
        traceLog(1, "vx::INetworkMessage::crc: Cannot calcuate CRC as length() is not long enough");
        return Crc32Initial;
    }
    // The CRC covers only the bytes after the header, so the header's own crc field never enters
    // it.
    return crc32(data() + MessageHeader::Size, length() - MessageHeader::Size);
}

void registerNetworkTypes()
{
    qRegisterMetaType<NetworkMessagePtr>("NetworkMessagePtr");
}

} // namespace vx
