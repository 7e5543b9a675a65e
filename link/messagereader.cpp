/*
 * Incremental framer. Its state is the partial header buffer with its count, a count of payload
 * bytes to skip, and the message being filled; only one of them is active at a time. consume
 * advances the active one by up to wanted() bytes, and feed loops consume over any buffer.
 * headerComplete turns a finished header into a message or a skip count. A finished payload is
 * decoded and handed to the caller, who then owns it.
 */
#include "link/messagereader.h"

#include "app/trace.h"
#include "link/networkmessage.h"

#include <algorithm>
#include <cstring>

namespace vx {

MessageReader::MessageReader() = default;
MessageReader::~MessageReader() = default;

bool MessageReader::readingHeader() const
{
    return !m_message && m_skipRemaining == 0;
}

int MessageReader::wanted() const
{
    if (m_message)
        return std::min(m_message->remaining(), ChunkSize);
    if (m_skipRemaining > 0)
        return std::min(m_skipRemaining, ChunkSize);
    return MessageHeader::Size - m_headerReceived;
}

std::unique_ptr<INetworkMessage> MessageReader::consume(const char *bytes, int n)
{
    // Bytes beyond wanted() are not taken. The caller must offer them again, as feed does by
    // advancing by step.
    n = std::clamp(n, 0, wanted());
    if (n == 0)
        return nullptr;
    if (m_skipRemaining > 0) {
        m_skipRemaining -= n;
        return nullptr;
    }
    if (!m_message) {
        std::memcpy(m_header + m_headerReceived, bytes, size_t(n));
        m_headerReceived += n;
        // The header is parsed only once all 20 bytes have arrived.
        if (m_headerReceived == MessageHeader::Size)
            headerComplete();
        return nullptr;
    }
    // A true return keeps the message pending for more payload.
    if (m_message->appendReceived(bytes, n))
        return nullptr;
    m_message->decode();
    // Moving out leaves m_message null, so the next bytes are read as a header.
    return std::move(m_message);
}

std::vector<std::unique_ptr<INetworkMessage>> MessageReader::feed(const char *bytes, qsizetype n)
{
    std::vector<std::unique_ptr<INetworkMessage>> messages;
    while (n > 0) {
        const int step = int(std::min<qsizetype>(n, wanted()));
        if (auto message = consume(bytes, step))
            messages.push_back(std::move(message));
        bytes += step;
        n -= step;
    }
    return messages;
}

void MessageReader::reset()
{
    m_headerReceived = 0;
    m_skipRemaining = 0;
    m_message.reset();
}

void MessageReader::headerComplete()
{
    // Cleared first, so the next header starts at offset 0 whatever the factory decides.
    m_headerReceived = 0;
    const MessageHeader header = MessageHeader::fromBytes(m_header);
    m_message.reset(header.createMessage());
    if (m_message) {
        m_message->prepareReceive();
        return;
    }
    traceLog(1, "Failed ID");
    // -1 becomes 0, meaning no skip: the next 20 bytes are tried as a header.
    m_skipRemaining = std::max(0, header.skippablePayload());
}

} // namespace vx
