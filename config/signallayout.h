#pragma once

#include <QString>
#include <QtGlobal>

namespace vx {

// Where a 1-, 2- or 4-byte value sits in a frame payload. The device takes the raw
// value of `length` bytes at byte `offset` (most significant first when swapped),
// masks it and shifts it right.
class SignalLayout
{
public:
    quint32 offset = 0;
    quint32 mask = 0xFFFFFFFFu;
    quint32 shift = 0;
    bool swap = false;

    quint32 length() const { return m_length; }
    // Only 1, 2 and 4 are lengths; anything else stores 0 (invalid).
    void setLength(quint32 length);
    bool hasValidLength() const { return m_length != 0; }

    // "1", "2", "4" or "Invalid".
    QString lengthText() const;
    // Lower-case hexadecimal, zero-padded to 2, 4 or 8 digits by length (2 when invalid).
    QString maskText() const;
    // Width of the value in bits: 8 x length - shift - leading zeros of the mask
    // cut to the length's width (may be negative for inconsistent layouts).
    int bitCount() const;
    // Bit at which the value starts once shifted: shift + leading zeros of the cut mask.
    int firstBit() const;
    // offset + length <= frameLength with a valid length, without overflow.
    bool fits(quint32 frameLength) const;

private:
    int maskLeadingZeros() const;

    quint32 m_length = 0;
};

} // namespace vx
