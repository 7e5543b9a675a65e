#pragma once

#include <optional>

namespace vx {

// Where a transmit signal sits in its frame: byte offset and bit shift.
struct LayoutPlacement {
    int offset = 0;
    int shift = 0;

    bool operator==(const LayoutPlacement &o) const { return offset == o.offset && shift == o.shift; }
};

// One step of a signal in the layout view (arrow keys, mouse drags): Left moves its bits
// towards the more significant end, Up towards byte 0.
enum class LayoutMove { Left, Right, Up, Down };

// The placement after one move of a signal of length bytes (swapped or not) in a frame of
// byteCount bytes, where sourceFirstBit is the largest shift at which the source's bits
// still fit in length bytes; nothing when the signal cannot move that way.
std::optional<LayoutPlacement> moveSignal(LayoutMove move, const LayoutPlacement &from, int length,
    bool swapped, int byteCount, int sourceFirstBit);

} // namespace vx
