/*
 * Holds one connection's fault settings, parses the kinds whose CRC is to be corrupted, and turns
 * reply messages into wire bytes with the faults applied. frame() computes the CRC, inverts it for
 * a corrupted kind, adds the garbage header in front when asked and doubles the result for the
 * duplicate fault.
 */
#include "sim/faultplan.h"

#include "link/messageheader.h"
#include "link/networkmessage.h"

namespace vx::sim {

bool FaultPlan::addCorruptKind(const QString &kind)
{
    // Names are matched without regard to case; anything else is read as a number in any C base,
    // such as "32" or "0x20".
    const QString name = kind.toLower();
    if (name == QLatin1String("keepalive")) {
        m_corruptKinds.insert(MessageHeader::KindKeepAlive);
    } else if (name == QLatin1String("command")) {
        m_corruptKinds.insert(MessageHeader::KindCommand);
    } else if (name == QLatin1String("capabilities")) {
        m_corruptKinds.insert(MessageHeader::KindCapabilities);
    } else if (name == QLatin1String("data")) {
        m_corruptData = true;
    } else {
        bool ok = false;
        const uint number = kind.toUInt(&ok, 0);
        // Kind 0, numbers above 255 and text that is not a number are refused.
        if (!ok || number == 0 || number > 255)
            return false;
        m_corruptKinds.insert(quint8(number));
    }
    return true;
}

bool FaultPlan::corrupts(quint8 kind) const
{
    // The data option covers every kind at or above KindFirstData.
    return m_corruptKinds.contains(kind) || (m_corruptData && kind >= MessageHeader::KindFirstData);
}

QByteArray FaultPlan::frame(INetworkMessage &message) const
{
    // finalize() comes first so that the CRC exists before it is inverted; the inverted CRC
    // differs in every bit.
    message.finalize();
    if (corrupts(message.header().kind))
        message.header().crc = ~quint32(message.header().crc);
    QByteArray bytes = m_garbageHeader ? garbage() : QByteArray();
    bytes.append(message.data(), message.length());
    // The copy includes the garbage header, so each copy is prefixed.
    if (m_duplicate)
        bytes += bytes;
    return bytes;
}

QByteArray FaultPlan::garbage()
{
    MessageHeader header = MessageHeader::make(MessageHeader::KindCommand, 56);
    header.magic = 0xEFBEADDEu;
    header.routingId = 0xA5A5A5A5u;
    return QByteArray(reinterpret_cast<const char *>(&header), MessageHeader::Size);
}

} // namespace vx::sim
