#pragma once

#include "link/networkmessage.h"

namespace vx::msg {

// Kind 2, exactly 56 bytes: the header and a 36-byte command record, all zero when
// a Command is created. Record layout (payload offsets, little-endian):
//
//    0  u32      command code
//    4  u32      status: the device error code of a rejection (signed)
//    8  4 x u32  word parameters 0..3 (word i at 8 + 4i)
//   24  4 x u16  half-word parameters 0..3 (half-word i at 24 + 2i)
//   32  4 x u8   byte parameters 0..3 (byte i at 32 + i)
//
// The half-word and byte areas also carry 32-bit values as word parameters 4..6:
//   word 4 at 24..27 and word 5 at 28..31: two u16 halves, the high half first, each
//          half little-endian (0x12345678 -> 34 12 78 56);
//   word 6 at 32..35: big-endian (0x12345678 -> 12 34 56 78).
class Command : public INetworkMessage
{
    Q_OBJECT
public:
    static constexpr int Length = 56;
    static constexpr int PayloadLength = 36;

    Command();
    explicit Command(const MessageHeader &header);

    quint32 code() const { return m_wire.record.code; }
    void setCode(quint32 code) { m_wire.record.code = code; }
    qint32 status() const { return qint32(quint32(m_wire.record.status)); }
    void setStatus(qint32 status) { m_wire.record.status = quint32(status); }

    // Index 0..3 the word parameters, 4 and 5 the split form, 6 the big-endian form;
    // other indexes do nothing.
    void setWord(int index, quint32 value);
    // Index 0..3 only; other indexes do nothing.
    void setHalfWord(int index, quint16 value);
    void setByte(int index, quint8 value);

    // The parameter of that width at index by the scheme above, or all bits set
    // for an index outside it.
    template <typename T> T param(int index) const;

    const char *data() const override { return reinterpret_cast<const char *>(&m_wire); }
    int length() const override { return Length; }
    void finalize() override;
    void onSent() override { }
    void decode() override;
    // The device does not fill in a usable CRC on commands: the recomputed CRC
    // replaces the received one and only a zero CRC is refused.
    bool isValid() override;
    bool awaitsReply() const override { return false; }

private:
    struct Record {
        quint32_le code;
        quint32_le status;
        quint32_le words[4];
        quint16_le halfWords[4];
        quint8 bytes[4];
    };
    static_assert(sizeof(Record) == PayloadLength);

    quint32 word(int index) const;

    struct Wire {
        MessageHeader header;
        Record record;
    } m_wire {};
    static_assert(sizeof(Wire) == Length);
};

template <> quint8 Command::param<quint8>(int index) const;
template <> quint16 Command::param<quint16>(int index) const;
template <> quint32 Command::param<quint32>(int index) const;

} // namespace vx::msg
