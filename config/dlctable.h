#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace vx {

// DLC codes 0..15 with their editor texts and payload lengths (ISO 11898-1 CAN FD:
// codes 9..15 give 12, 16, 20, 24, 32, 48 and 64 bytes).
class DLCTable
{
public:
    static constexpr quint32 CodeCount = 16;
    // The largest code of a classic CAN frame.
    static constexpr quint32 ClassicMaxCode = 8;

    // "0".."8", "9 (12)".."15 (64)"; empty above 15.
    static QString text(quint32 code);
    static const QStringList &texts();
    // Payload bytes of a code; 0 above 15.
    static quint32 payloadLength(quint32 code);
    // 32-bit words of a message: 1 for codes 0..4, 2 for 5..8, payload / 4 above.
    static quint32 dwordCount(quint32 code);
};

} // namespace vx
