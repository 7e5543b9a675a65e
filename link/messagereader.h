#pragma once

#include "link/messageheader.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace vx {

class INetworkMessage;

// Cuts the byte stream of a connection into messages, without any socket: a
// 20-byte header goes through the factory (MessageHeader::createMessage), then the
// payload it announces is collected and the message decoded. A refused header
// ("Failed ID") is followed by the next 20 bytes as a new header, except that a
// header with the right magic and a plausible length has its payload skipped so
// that the stream stays in step. Validation (isValid) is left to the caller.
//
// The connection thread reads exactly wanted() bytes per step; other users can
// hand over any amount with feed().
class MessageReader
{
public:
    // Largest payload step; the connection thread's receive buffer has this size.
    static constexpr int ChunkSize = 2048;

    MessageReader();
    ~MessageReader();
    MessageReader(const MessageReader &) = delete;
    MessageReader &operator=(const MessageReader &) = delete;

    // True while the next bytes belong to a header.
    bool readingHeader() const;
    // True when no byte of the current header has arrived yet.
    bool atHeaderStart() const { return readingHeader() && m_headerReceived == 0; }
    // Bytes the next step takes: the rest of the header, or the payload still
    // expected (or to be skipped), at most ChunkSize.
    int wanted() const;

    // Takes n bytes, 0 < n <= wanted(); returns the message they complete, decoded.
    std::unique_ptr<INetworkMessage> consume(const char *bytes, int n);
    // Takes any number of bytes and returns every message they complete, in order.
    std::vector<std::unique_ptr<INetworkMessage>> feed(const char *bytes, qsizetype n);

    // Drops a partial header or message.
    void reset();

private:
    void headerComplete();

    char m_header[MessageHeader::Size];
    int m_headerReceived = 0;
    int m_skipRemaining = 0;
    std::unique_ptr<INetworkMessage> m_message;
};

} // namespace vx
