/*
 * Works out where a transmit signal lands after one arrow-key or drag step in the layout view.
 * moveSignal finds the last byte offset the signal's length allows and passes the placement to one
 * helper per direction. Each helper returns the new offset and shift, or nothing at an edge. A
 * swapped signal runs through the offsets the other way, so Left and Right step its offset in the
 * opposite direction.
 */
#include "ui/form/layoutmove.h"

namespace vx {

namespace {

std::optional<LayoutPlacement> moveLeft(const LayoutPlacement &p, bool swapped, int lastOffset, int d)
{
    if (swapped) {
        if ((p.shift == d || p.shift == 7) && p.offset >= lastOffset)
            return std::nullopt;
        if (p.shift == 7)
            return LayoutPlacement { p.offset + 1, 0 };
        return LayoutPlacement { p.offset, p.shift + 1 };
    }
    // An unswapped signal's shift cannot pass sourceFirstBit in byte 0: offset 0 with shift 3 and
    // sourceFirstBit 3 stays where it is.
    if (p.shift == d && p.offset == 0)
        return std::nullopt;
    // The top bit of a byte goes on into the byte before, never past shift 7.
    if (p.shift == 7) {
        if (p.offset == 0)
            return std::nullopt;
        return LayoutPlacement { p.offset - 1, 0 };
    }
    return LayoutPlacement { p.offset, p.shift + 1 };
}

std::optional<LayoutPlacement> moveRight(const LayoutPlacement &p, bool swapped, int lastOffset)
{
    if (p.shift > 0)
        return LayoutPlacement { p.offset, p.shift - 1 };
    if (swapped) {
        if (p.offset == 0)
            return std::nullopt;
        return LayoutPlacement { p.offset - 1, 7 };
    }
    if (p.offset < lastOffset)
        return LayoutPlacement { p.offset + 1, 7 };
    return std::nullopt;
}

std::optional<LayoutPlacement> moveUp(const LayoutPlacement &p, bool swapped, int d)
{
    if (swapped) {
        if (p.offset == 0)
            return std::nullopt;
        return LayoutPlacement { p.offset - 1, p.shift };
    }
    // Shifted past its own bytes the value already reaches into the byte before.
    if ((d < p.shift || p.offset == 0) && p.offset < 2)
        return std::nullopt;
    return LayoutPlacement { p.offset - 1, p.shift };
}

std::optional<LayoutPlacement> moveDown(const LayoutPlacement &p, bool swapped, int lastOffset, int d)
{
    // A swapped signal shifted past sourceFirstBit stops one byte sooner: with lastOffset 6 and
    // shift 5 above sourceFirstBit 3, offset 5 is the last it can reach.
    const int limit = swapped && d < p.shift ? lastOffset - 1 : lastOffset;
    if (p.offset < limit)
        return LayoutPlacement { p.offset + 1, p.shift };
    return std::nullopt;
}

} // namespace

std::optional<LayoutPlacement> moveSignal(
    LayoutMove move, const LayoutPlacement &from, int length, bool swapped, int byteCount, int sourceFirstBit)
{
    // For example, 8 bytes and a 2-byte signal give 6, the highest offset at which offset plus
    // length still equals the frame's byte count.
    const int lastOffset = byteCount - length;
    switch (move) {
    case LayoutMove::Left:
        return moveLeft(from, swapped, lastOffset, sourceFirstBit);
    case LayoutMove::Right:
        return moveRight(from, swapped, lastOffset);
    case LayoutMove::Up:
        return moveUp(from, swapped, sourceFirstBit);
    case LayoutMove::Down:
        return moveDown(from, swapped, lastOffset, sourceFirstBit);
    }
    return std::nullopt;
}

} // namespace vx
