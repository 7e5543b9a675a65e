#pragma once

#include <QtEndian>

namespace vx {

class INetworkMessage;

// The frame header at the start of every message on the device link (20 bytes,
// little-endian):
//
//   offset width field
//    0     u32   magic       0x2157504B, bytes 4B 50 57 21 on the wire
//    4     u8    kind        1 KeepAlive, 2 Command, 3 Capabilities, 16 and above Data
//    5     u8    reserved    sent as 0, ignored on receipt
//    6     u16   length      total message length, header included (at most 1440)
//    8     u32   routing id  activity class in the top byte; the device echoes it
//   12     u32   sequence    block number of multi-block Data replies; sent as 0
//   16     u32   crc         vx::crc32 of the payload (bytes 20 .. length - 1)
//
// The payload follows directly; its layout belongs to the message kind.
struct MessageHeader {
    static constexpr quint32 Magic = 0x2157504Bu;
    static constexpr int Size = 20;
    static constexpr int MaxLength = 1440;

    enum Kind : quint8 {
        KindKeepAlive = 1,
        KindCommand = 2,
        KindCapabilities = 3,
        KindFirstData = 16,
    };

    quint32_le magic;
    quint8 kind;
    quint8 reserved;
    quint16_le length;
    quint32_le routingId;
    quint32_le sequence;
    quint32_le crc;

    // A header of the given kind and length with every other field zero.
    static MessageHeader make(quint8 kind, quint16 length);
    // Copies the first Size bytes of a received frame.
    static MessageHeader fromBytes(const char *bytes);

    // The message this header announces, or null (with a debug line) for a bad
    // length, a bad magic or an unknown kind / length combination.
    INetworkMessage *createMessage() const;

    // Payload bytes that follow a header the factory refused but whose magic and
    // length can be trusted; the reader skips them to stay in step. -1 when the
    // header cannot be trusted, and the next Size bytes are read as a new header.
    int skippablePayload() const;
};

static_assert(sizeof(MessageHeader) == MessageHeader::Size, "the header is sent as it lies in memory");

} // namespace vx
