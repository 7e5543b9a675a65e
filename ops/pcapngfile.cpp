/*
 * Builds pcapng blocks. pcapngHeader() gives the section header and one interface description per
 * bus, and pcapngPacket() gives one enhanced packet block for a record. block() wraps each body
 * with its type and total length, with the length repeated after the body. Every field is
 * little-endian through append(), except the CAN identifier, which is big-endian as SocketCAN lays
 * it out.
 */
#include "ops/pcapngfile.h"

#include <QtEndian>

namespace vx {

namespace {

constexpr quint32 SectionHeaderType = 0x0A0D0D0Au;
constexpr quint32 InterfaceDescriptionType = 1;
constexpr quint32 EnhancedPacketType = 6;
constexpr quint32 ByteOrderMagic = 0x1A2B3C4Du;
constexpr quint16 LinkTypeSocketCAN = 227;
constexpr quint16 OptionEnd = 0;
constexpr quint16 OptionInterfaceName = 2;
constexpr quint16 OptionTimestampResolution = 9;
constexpr quint8 MicrosecondResolution = 6;
constexpr quint32 ExtendedFlag = 0x80000000u;
constexpr quint8 FDFrameFlag = 0x04;

template <typename T> void append(QByteArray &bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian<T>(value, raw);
    bytes.append(raw, sizeof raw);
}

void pad(QByteArray &bytes)
{
    // Pads to 4 bytes: the value "can0" needs nothing, while a 1-byte resolution value gets 3 zero
    // bytes.
    while (bytes.size() % 4 != 0)
        bytes.append('\0');
}

void appendOption(QByteArray &bytes, quint16 code, const QByteArray &value)
{
    append<quint16>(bytes, code);
    // The length field holds the unpadded value size; readers skip the padding themselves.
    append<quint16>(bytes, quint16(value.size()));
    bytes.append(value);
    pad(bytes);
}

// A block of the given type around body (a multiple of 4 bytes): type, total length,
// body, total length again.
QByteArray block(quint32 type, const QByteArray &body)
{
    // The 12 bytes are the type and the two length fields, so a 28-byte body gives a 40-byte
    // block.
    const quint32 total = quint32(body.size()) + 12;
    QByteArray bytes;
    bytes.reserve(qsizetype(total));
    append<quint32>(bytes, type);
    append<quint32>(bytes, total);
    bytes.append(body);
    append<quint32>(bytes, total);
    return bytes;
}

} // namespace

QByteArray pcapngHeader(int busCount)
{
    QByteArray section;
    append<quint32>(section, ByteOrderMagic);
    // Version 1.0: major, then minor.
    append<quint16>(section, 1);
    append<quint16>(section, 0);
    // Section length not given.
    append<qint64>(section, -1);
    QByteArray bytes = block(SectionHeaderType, section);
    for (int bus = 0; bus < busCount; ++bus) {
        QByteArray interface;
        append<quint16>(interface, LinkTypeSocketCAN);
        // These are the reserved field and a snapshot length of 0.
        append<quint16>(interface, 0);
        append<quint32>(interface, 0);
        appendOption(interface, OptionInterfaceName, QByteArrayLiteral("can") + QByteArray::number(bus));
        appendOption(interface, OptionTimestampResolution, QByteArray(1, char(MicrosecondResolution)));
        appendOption(interface, OptionEnd, QByteArray());
        bytes += block(InterfaceDescriptionType, interface);
    }
    return bytes;
}

QByteArray pcapngPacket(const CANFrameRecord &record, qint64 microseconds)
{
    const bool fd = record.carriesFD();
    const int dataSize = fd ? 64 : 8;
    QByteArray frame(8 + dataSize, '\0');
    // Bit 31 marks an extended identifier on top of the identifier bits.
    qToBigEndian<quint32>(record.canId() | (record.isExtended() ? ExtendedFlag : 0), frame.data());
    frame[4] = char(record.dataLength());
    frame[5] = char(fd ? FDFrameFlag : 0);
    // Copying stops at both the data length and the 8- or 64-byte capacity, and the rest stays
    // zero.
    for (int i = 0; i < record.dataLength() && i < dataSize; ++i)
        frame[8 + i] = char(record.data[i]);

    const quint64 time = quint64(microseconds);
    QByteArray packet;
    packet.reserve(20 + frame.size());
    // record.bus() is used as the interface index, so it must be below the busCount given to the
    // header.
    append<quint32>(packet, record.bus());
    // The timestamp is split into words, high word first: 2^32 + 5 µs gives high 1 and low 5.
    append<quint32>(packet, quint32(time >> 32));
    append<quint32>(packet, quint32(time));
    append<quint32>(packet, quint32(frame.size()));
    append<quint32>(packet, quint32(frame.size()));
    packet.append(frame);
    return block(EnhancedPacketType, packet);
}

} // namespace vx
