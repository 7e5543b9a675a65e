/*
 * Converts a parsed DBC signal into what the configuration and the user see. It renumbers the
 * start bit, works out the physical range from length, sign, factor and offset, and turns start,
 * length and byte order into a SignalLayout. That layout holds the byte offset, a 1-, 2- or 4-byte
 * read length, a mask, a shift and a swap flag. layoutDescription runs toLayout and formats either
 * its result or its failure for the trace.
 */
#include "config/dbcsignal.h"

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

// More bits than any frame holds; keeps the range finite for absurd lengths.
constexpr int MaxRangeBits = 512;

int trailingZeros(quint32 value)
{
    if (value == 0)
        return 32;
    int zeros = 0;
    while (!(value & 1u)) {
        value >>= 1;
        ++zeros;
    }
    return zeros;
}

} // namespace

qint32 DBCSignal::renumberStart(qint32 dbcStart)
{
    // The byte is kept and the bit order inside it reversed: DBC start 0 becomes 7, 15 becomes 8,
    // and 12 becomes 11.
    return 8 * (dbcStart / 8) + 7 - (dbcStart % 8);
}

void DBCSignal::computeRange()
{
    // Exact powers of two in double precision: a 32-bit signal has a 32-bit range.
    const int bits = int(std::min<quint32>(length, MaxRangeBits));
    double lowRaw = 0;
    double highRaw = 0;
    if (bits > 0) {
        // Before factor and offset, 8 signed bits span -128..127 and 8 unsigned bits span 0..255;
        // a length of 0 leaves both ends at 0.
        lowRaw = isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
        highRaw = isSigned ? std::ldexp(1.0, bits - 1) - 1.0 : std::ldexp(1.0, bits) - 1.0;
    }
    const double low = lowRaw * factor + offset;
    const double high = highRaw * factor + offset;
    // The ends are ordered with min and max because a negative factor swaps them.
    minimum = std::min(low, high);
    maximum = std::max(low, high);
}

bool DBCSignal::toLayout(SignalLayout &layout) const
{
    const qint64 s = start;
    const qint64 n = length;
    qint64 bytes = 1;
    qint64 base = 0;
    bool swap = false;
    if (littleEndian) {
        // f: the position of the least significant bit inside its byte.
        const qint64 f = 7 - s % 8;
        // g counts the bits that spill past the first byte; for example, DBC start 4 with 12 bits
        // gives s 3, f 4 and g 8, so there are 2 bytes, swap is set, and the mask is 0xFFF0.
        const qint64 g = n + f - 8;
        swap = g > 0;
        bytes = g <= 0 ? 1 : 2 + (g - 1) / 8;
        // A 3-byte span is read as 4 bytes, since reads are only 1, 2 or 4 bytes long.
        if (bytes == 3)
            bytes = 4;
        base = f;
    } else {
        // c: the bits from the most significant one down to the end of its byte.
        const qint64 c = 8 - s % 8;
        if (n <= c) {
            base = c - n;
        } else {
            qint64 h = n - c;
            // With the renumbered start 4 and 12 bits, c is 4 and h is 8, so the read is 2 bytes
            // and ends on a byte boundary, leaving base 0 and mask 0xFFF.
            bytes = h < 8 ? 1 : h / 8 + 1;
            h = (s + n) % 8;
            // A value ending inside a byte needs one more byte, and its least significant bit sits
            // 8 - h bits above that byte's bit 0.
            if (h > 0) {
                base = 8 - h;
                ++bytes;
            }
            if (bytes == 3) {
                bytes = 4;
                // The extra byte added to reach a 4-byte read lies below the value, so the value
                // moves up by 8 bits.
                base += 8;
            }
        }
    }
    if (bytes > 4)
        return false;
    // A shift by 64 or more is undefined, so such lengths take all ones; the mask is then cut to
    // 32 bits.
    const quint64 ones = n >= 64 ? ~quint64(0) : (quint64(1) << n) - 1;
    // s counts from the most significant bit of byte 0, so s / 8 is the byte that holds the start
    // bit.
    layout.offset = quint32(s / 8);
    layout.setLength(quint32(bytes));
    layout.mask = quint32(ones << base);
    // The shift comes from the mask as stored, after the cut to 32 bits; a mask of 0 gives 32.
    layout.shift = quint32(trailingZeros(layout.mask));
    layout.swap = swap;
    return true;
}

QString DBCSignal::layoutDescription() const
{
    const QString placement
        = QStringLiteral("%1: start %2, %3 bits, %4")
              .arg(name)
              .arg(start)
              .arg(length)
              .arg(littleEndian ? QStringLiteral("little-endian") : QStringLiteral("big-endian"));
    SignalLayout layout;
    if (!toLayout(layout))
        return placement + QStringLiteral(" -> needs more than 4 bytes");
    return placement
        + QStringLiteral(" -> offset %1, length %2, mask 0x%3, shift %4, swap %5")
              .arg(layout.offset)
              .arg(layout.length())
              .arg(layout.maskText())
              .arg(layout.shift)
              .arg(layout.swap ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace vx
