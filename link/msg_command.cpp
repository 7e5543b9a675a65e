/*
 * Fixed 56-byte Command message whose record is set and read through indexed parameters. Word
 * indexes 0..3 map to the word array. Indexes 4 and 5 reuse the half-word area as split pairs, and
 * index 6 reuses the byte area big-endian. finalize stamps the CRC, and decode copies the received
 * record, zero-filling what is missing.
 */
#include "link/msg_command.h"

#include <algorithm>
#include <cstring>

namespace vx::msg {

namespace {
// Parameter indexes 0..3 of each width map directly onto their arrays.
constexpr int WordCount = 4;
constexpr int SplitWordFirst = 4;
constexpr int SplitWordLast = 5;
constexpr int BigEndianWord = 6;
} // namespace

Command::Command()
    : INetworkMessage(&m_wire.header)
{
    m_wire.header = MessageHeader::make(MessageHeader::KindCommand, Length);
}

Command::Command(const MessageHeader &header)
    : INetworkMessage(&m_wire.header)
{
    m_wire.header = header;
}

void Command::setWord(int index, quint32 value)
{
    if (index >= 0 && index < WordCount) {
        m_wire.record.words[index] = value;
        return;
    }
    if (index >= SplitWordFirst && index <= SplitWordLast) {
        // Index 5 gives half 2: 0x12345678 puts 0x1234 in halfWords[2] and 0x5678 in halfWords[3],
        // at payload offsets 28..31.
        const int half = (index - SplitWordFirst) * 2;
        m_wire.record.halfWords[half] = quint16(value >> 16);
        m_wire.record.halfWords[half + 1] = quint16(value & 0xFFFFu);
        return;
    }
    // This fills all four byte parameters, so it overwrites bytes 0..3.
    if (index == BigEndianWord)
        qToBigEndian(value, m_wire.record.bytes);
}

void Command::setHalfWord(int index, quint16 value)
{
    if (index >= 0 && index < WordCount)
        m_wire.record.halfWords[index] = value;
}

void Command::setByte(int index, quint8 value)
{
    if (index >= 0 && index < WordCount)
        m_wire.record.bytes[index] = value;
}

quint32 Command::word(int index) const
{
    if (index >= 0 && index < WordCount)
        return m_wire.record.words[index];
    if (index >= SplitWordFirst && index <= SplitWordLast) {
        const int half = (index - SplitWordFirst) * 2;
        // The high half is read first, the reverse of reading both halves as one little-endian
        // word.
        return quint32(m_wire.record.halfWords[half]) << 16 | quint16(m_wire.record.halfWords[half + 1]);
    }
    if (index == BigEndianWord)
        return qFromBigEndian<quint32>(m_wire.record.bytes);
    // 0xFFFFFFFF is returned for any index outside 0..6.
    return 0xFFFFFFFFu;
}

template <> quint8 Command::param<quint8>(int index) const
{
    return index >= 0 && index < WordCount ? m_wire.record.bytes[index] : quint8(0xFFu);
}

template <> quint16 Command::param<quint16>(int index) const
{
    return index >= 0 && index < WordCount ? quint16(m_wire.record.halfWords[index]) : quint16(0xFFFFu);
}

template <> quint32 Command::param<quint32>(int index) const
{
    return word(index);
}

void Command::finalize()
{
    m_wire.header.crc = crc();
}

void Command::decode()
{
    // The record is cleared first, so a short payload leaves the rest zero.
    m_wire.record = Record {};
    std::memcpy(&m_wire.record, receivedPayload().constData(),
        std::min(size_t(receivedCount()), sizeof m_wire.record));
}

bool Command::isValid()
{
    // The received CRC is replaced here, so after this call the header no longer holds it.
    m_wire.header.crc = crc();
    return m_wire.header.crc != 0u;
}

} // namespace vx::msg
