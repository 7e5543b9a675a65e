#pragma once

#include "link/networkmessage.h"

namespace vx::msg {

// Kind 1, exactly 24 bytes: the header and a u32 sequence number (little-endian)
// that the device echoes back.
class KeepAlive : public INetworkMessage
{
    Q_OBJECT
public:
    static constexpr int Length = 24;

    KeepAlive();
    explicit KeepAlive(const MessageHeader &header);

    quint32 sequenceNumber() const { return m_wire.sequenceNumber; }
    void setSequenceNumber(quint32 value) { m_wire.sequenceNumber = value; }

    const char *data() const override { return reinterpret_cast<const char *>(&m_wire); }
    int length() const override { return Length; }
    void finalize() override;
    void onSent() override { }
    void decode() override;
    bool isValid() override;
    bool awaitsReply() const override { return false; }

private:
    struct Wire {
        MessageHeader header;
        quint32_le sequenceNumber;
    } m_wire {};
    static_assert(sizeof(Wire) == Length);
};

} // namespace vx::msg
