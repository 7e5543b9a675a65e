#pragma once

#include "ops/canframerecord.h"

#include <QtGlobal>

#include <vector>

namespace vx {

// The parse result of one capture datagram (the UDP payload the gateway multicasts
// while capture runs; little-endian):
//
//    0  u32  a word the receiver keeps and does not interpret
//    4  ...  frames, back to back, each:
//              0  16 bytes  frame header (see CANFrameRecord)
//             16  n bytes   the data bytes, n = header byte 14 (at most 64)
//           16+n  0..3      padding up to the next multiple of 4
//
// The parser never reads past the datagram: it stops at the first frame whose magic is
// unknown, whose length is above 64 or whose data does not fit, keeping the frames
// before it. A last frame whose padding is cut short is still taken.
class CANDatagram
{
public:
    // Stores the leading word (0 when the datagram is shorter than 4 bytes) and appends
    // the frames of the datagram to frames().
    void process(const char *bytes, qsizetype length);

    quint32 leadingWord() const { return m_leadingWord; }
    const std::vector<CANFrameRecord> &frames() const { return m_frames; }
    // Empties the frame list, keeping its storage for the next datagram.
    void clear() { m_frames.clear(); }

private:
    quint32 m_leadingWord = 0;
    std::vector<CANFrameRecord> m_frames;
};

} // namespace vx
