/*
 * Implements the rule for valid lengths and the texts and bit positions derived from the layout.
 * The bit count and the first bit both rest on the number of leading zeros in the mask, cut to the
 * width of the length.
 */
#include "config/signallayout.h"

#include <algorithm>
#include <limits>

namespace vx {

void SignalLayout::setLength(quint32 length)
{
    m_length = (length == 1 || length == 2 || length == 4) ? length : 0;
}

QString SignalLayout::lengthText() const
{
    if (m_length == 0)
        return QStringLiteral("Invalid");
    return QString::number(m_length);
}

QString SignalLayout::maskText() const
{
    // Example: length 2 and mask 0xFF give "00ff".
    const int digits = m_length == 0 ? 2 : int(m_length) * 2;
    return QStringLiteral("%1").arg(mask, digits, 16, QLatin1Char('0'));
}

int SignalLayout::maskLeadingZeros() const
{
    int width = 8;
    // An invalid length falls back to the 8-bit width.
    quint32 cut = mask & 0xFFu;
    if (m_length == 2) {
        width = 16;
        cut = mask & 0xFFFFu;
    } else if (m_length == 4) {
        width = 32;
        cut = mask;
    }
    int zeros = 0;
    // A zero mask counts the full width. Example: length 1 and mask 0x0F give 4 zeros, so bitCount
    // is 8 - 0 - 4 = 4 and firstBit is 4.
    for (int bit = width - 1; bit >= 0 && !(cut & (1u << bit)); --bit)
        ++zeros;
    return zeros;
}

namespace {
// A shift read from a file may be any 32-bit value: count in 64 bits and clamp.
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

int SignalLayout::bitCount() const
{
    return clampToInt(8 * qint64(m_length) - qint64(shift) - maskLeadingZeros());
}

int SignalLayout::firstBit() const
{
    return clampToInt(qint64(shift) + maskLeadingZeros());
}

bool SignalLayout::fits(quint32 frameLength) const
{
    // The sum is taken in 64 bits, so offset 0xFFFFFFFF plus 4 cannot wrap round to a small value.
    return m_length != 0 && quint64(offset) + m_length <= frameLength;
}

} // namespace vx
