#include "ops/candatagram.h"

#include "app/trace.h"

#include <cstring>

namespace vx {

namespace {

constexpr qsizetype WordSize = 4;

qsizetype paddedLength(qsizetype length)
{
    return (length + 3) & ~qsizetype(3);
}

void traceFault(qsizetype offset, qsizetype length, const char *fault)
{
    traceLog(1, "vx::CANDatagram::process: frame at %lld of %lld bytes -> %s", static_cast<long long>(offset),
        static_cast<long long>(length), fault);
}

} // namespace

void CANDatagram::process(const char *bytes, qsizetype length)
{
    m_leadingWord = 0;
    if (length < WordSize)
        return;
    m_leadingWord = qFromLittleEndian<quint32>(bytes);
    qsizetype offset = WordSize;
    // A frame with no data bytes is exactly a header long, so a header's worth is enough.
    while (length - offset >= CANFrameRecord::HeaderSize) {
        CANFrameRecord record;
        std::memcpy(record.header, bytes + offset, CANFrameRecord::HeaderSize);
        const quint32 magic = record.magic();
        if (magic != CANFrameRecord::ClassicMagic && magic != CANFrameRecord::FDMagic) {
            traceFault(offset, length, "Malformed");
            return;
        }
        const int dataLength = record.length();
        if (dataLength > CANFrameRecord::MaxData) {
            traceFault(offset, length, "Too many bytes");
            return;
        }
        const qsizetype dataOffset = offset + CANFrameRecord::HeaderSize;
        if (dataLength > length - dataOffset) {
            traceFault(offset, length, "Not enough remaining");
            return;
        }
        std::memcpy(record.data, bytes + dataOffset, size_t(dataLength));
        std::memset(record.data + dataLength, 0, size_t(CANFrameRecord::MaxData - dataLength));
        m_frames.push_back(record);
        // The padding of the last frame may be cut short; the loop test ends the parse then.
        offset = dataOffset + paddedLength(dataLength);
    }
}

} // namespace vx
