#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vx {

// A live copy of one frame that a gateway streams as Data kind 19 (exactly 80
// bytes). The first 16 bytes are laid out as a captured frame header:
//
//    0  u32  frame magic        8  u32  timestamp      13  u8  length code (DLC)
//    4  u32  CAN identifier    12  u8   identifier kind 14  u8  data bytes
//                                                     15  u8  bus index
//
// followed by 64 bytes of frame data, of which the length code says how many count.
struct MessagePreview {
    static constexpr int Size = 80;
    static constexpr int HeaderSize = 16;
    static constexpr int LengthCodeOffset = 13;

    QByteArray bytes;

    bool isEmpty() const { return bytes.size() != Size; }
    // 0..15 for a usable preview; anything above 15 is to be ignored.
    quint8 lengthCode() const { return isEmpty() ? quint8(0xFF) : quint8(bytes.at(LengthCodeOffset)); }
    // The 64-byte data area.
    QByteArray data() const { return bytes.mid(HeaderSize); }
};

} // namespace vx
