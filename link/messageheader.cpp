/*
 * Builds, copies and judges the 20-byte frame header. make and fromBytes produce headers, and
 * createMessage picks the message class for a received header. skippablePayload tells the reader
 * how many bytes to skip after a header the factory refused.
 */
#include "link/messageheader.h"

#include "app/trace.h"
#include "link/msg_capabilities.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/msg_keepalive.h"

#include <cstring>

namespace vx {

MessageHeader MessageHeader::make(quint8 kind, quint16 length)
{
    MessageHeader header {};
    header.magic = Magic;
    header.kind = kind;
    header.length = length;
    return header;
}

MessageHeader MessageHeader::fromBytes(const char *bytes)
{
    MessageHeader header;
    // The struct is copied as it lies in memory. The little-endian field types and the size
    // assertion in the header make these bytes the wire layout.
    std::memcpy(&header, bytes, Size);
    return header;
}

INetworkMessage *MessageHeader::createMessage() const
{
    // Length is checked before magic, so an oversized frame logs a bad length even when its magic
    // is also wrong.
    if (length > MaxLength) {
        traceLog(1, QStringLiteral("Bad length: ") + QString::number(quint16(length)));
        return nullptr;
    }
    if (magic != Magic) {
        traceLog(1, QStringLiteral("Bad header: %1").arg(quint32(magic), 8, 16, QLatin1Char('0')));
        return nullptr;
    }
    // The fixed kinds need their exact length: kind 2 with length 57 is not a Command, and it ends
    // at "Unknown packet".
    if (kind == KindKeepAlive && length == msg::KeepAlive::Length)
        return new msg::KeepAlive(*this);
    if (kind == KindCommand && length == msg::Command::Length)
        return new msg::Command(*this);
    if (kind == KindCapabilities && length == msg::Capabilities::Length)
        return new msg::Capabilities(*this);
    // A Data frame needs at least one payload byte, so length 20 is refused.
    if (kind >= KindFirstData && length > Size)
        return new msg::Data(*this);
    traceLog(1, "Unknown packet");
    return nullptr;
}

int MessageHeader::skippablePayload() const
{
    // A length below 20 would give a negative payload. For a trusted length of 68 the result is 48
    // bytes to skip.
    if (magic != Magic || length < Size || length > MaxLength)
        return -1;
    return length - Size;
}

} // namespace vx
