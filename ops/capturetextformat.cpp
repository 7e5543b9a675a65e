/*
 * Builds capture text lines by writing characters straight into the caller's buffer, with no
 * allocation or bounds check, so that buffer must hold MaxLineLength characters. formatLine()
 * keeps a running offset across calls, so timestamps after a device counter restart keep rising.
 */
#include "ops/capturetextformat.h"

#include <algorithm>

namespace vx {

namespace {

constexpr char UpperHex[] = "0123456789ABCDEF";
constexpr char LowerHex[] = "0123456789abcdef";

// Writes value right-aligned in width characters (more when it needs more) and
// returns the end.
char *rightAligned(char *out, quint32 value, int width)
{
    // Ten digits hold any 32-bit value; digits are collected lowest first and written out in
    // reverse.
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = width - n; pad > 0; --pad)
        *out++ = ' ';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

char *identifierText(char *out, quint32 identifier, bool extended)
{
    int digits = extended ? 8 : 3;
    // Widens until no hex digit remains above the last: a standard 0x1ABC gets 4 digits, "0x1ABC"
    // right-aligned in 12.
    while (digits < 8 && (identifier >> (4 * digits)) != 0)
        ++digits;
    for (int pad = 12 - 2 - digits; pad > 0; --pad)
        *out++ = ' ';
    *out++ = '0';
    *out++ = 'x';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        *out++ = UpperHex[(identifier >> shift) & 0xF];
    return out;
}

} // namespace

char *CaptureTextFormat::formatLine(const CANFrameRecord &record, char *out)
{
    const quint32 timestamp = record.timestamp();
    // Ticks 5000 and then 200 add 5000 to the offset, so the second line shows 5.200.
    if (timestamp < m_previous)
        m_offset += m_previous;
    m_previous = timestamp;
    const quint32 time = m_offset + timestamp;

    // %1: the integer part right-aligned so that the whole "s.mmm" is 15 wide.
    out = rightAligned(out, time / 1000, 15 - 4);
    const quint32 millis = time % 1000;
    *out++ = '.';
    *out++ = char('0' + millis / 100);
    *out++ = char('0' + millis / 10 % 10);
    *out++ = char('0' + millis % 10);
    *out++ = ' ';
    out = rightAligned(out, quint32(record.bus()) + 1, 3);
    *out++ = ' ';
    out = identifierText(out, record.identifier(), record.isExtended());
    *out++ = ' ';
    // Clamped to 64, so an oversized length byte cannot read past the data area or the line.
    const int length = std::min(record.length(), CANFrameRecord::MaxData);
    out = rightAligned(out, quint32(length), 6);
    *out++ = ' ';
    for (int i = 0; i < length; ++i) {
        if (i > 0)
            *out++ = ' ';
        *out++ = LowerHex[record.data[i] >> 4];
        *out++ = LowerHex[record.data[i] & 0xF];
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

} // namespace vx
