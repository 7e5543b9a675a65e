#pragma once

#include "link/networkmessage.h"

namespace vx::msg {

// Kind 3, exactly 68 bytes: the header and the device's 48-byte description; its
// fields belong to the capabilities query.
class Capabilities : public INetworkMessage
{
    Q_OBJECT
public:
    static constexpr int Length = 68;
    static constexpr int PayloadLength = 48;

    Capabilities();
    explicit Capabilities(const MessageHeader &header);

    const char *payload() const { return m_wire.payload; }
    char *payload() { return m_wire.payload; }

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
        char payload[PayloadLength];
    } m_wire {};
    static_assert(sizeof(Wire) == Length);
};

} // namespace vx::msg
