#pragma once

#include "link/networkmessage.h"

namespace vx::msg {

// Kind 16 and above: the header and up to 1416 bytes of block data. The kind byte
// tells the sort of block:
//
//   16  to device    firmware package block
//   17  to device    configuration image block
//   18  from device  system statistics (204 bytes)
//   19  from device  message preview (80 bytes)
//   20  from device  bus statistics records (8 bytes each)
//
// Blocks of a retrieved configuration or log carry no kind of their own; their
// routing id tells them apart. Received frames may announce up to 1420 payload
// bytes; those longer than the buffer are received (so the stream stays in step)
// and then refused by isValid().
class Data : public INetworkMessage
{
    Q_OBJECT
public:
    static constexpr int MaxPayload = 1416;

    enum class Block { Configuration = 0, Firmware = 1 };
    enum BlockKind : quint8 {
        KindFirmwareBlock = 16,
        KindConfigurationBlock = 17,
        KindSystemStats = 18,
        KindMessagePreview = 19,
        KindBusStats = 20,
    };

    explicit Data(Block block = Block::Configuration);
    explicit Data(const MessageHeader &header);

    // False, changing nothing, when n is above MaxPayload.
    bool setPayload(const char *bytes, int n);
    const char *payload() const { return m_wire.payload; }
    int payloadLength() const { return m_payloadLength; }
    quint8 kind() const { return m_wire.header.kind; }

    const char *data() const override { return reinterpret_cast<const char *>(&m_wire); }
    int length() const override { return m_payloadLength + MessageHeader::Size; }
    void finalize() override;
    void onSent() override { }
    void decode() override;
    bool isValid() override;
    bool awaitsReply() const override { return false; }

private:
    struct Wire {
        MessageHeader header;
        char payload[MaxPayload];
    } m_wire {};
    int m_payloadLength = 0;
    bool m_oversized = false;
};

} // namespace vx::msg
