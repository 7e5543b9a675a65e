/*
 * Works out which bits of a frame each transmit signal covers, as rows of eight cells per byte.
 * placedBytes turns a signal's source mask into bytes, most significant first, plus the row of the
 * first byte. mark writes those bits into m_rows, flags overlaps and places one name label. draw
 * runs mark for every signal, giving each one a palette colour by its list position, and then
 * flags the cells of the selected signal.
 */
#include "ui/form/layoutdrawing.h"

#include <QtEndian>

#include <optional>
#include <utility>

namespace vx {

namespace {

constexpr QRgb Palette[LayoutDrawing::PaletteSize] = {
    qRgb(66, 132, 196),
    qRgb(255, 196, 132),
    qRgb(132, 255, 66),
    qRgb(66, 255, 132),
    qRgb(255, 132, 196),
    qRgb(132, 196, 66),
    qRgb(255, 132, 66),
    qRgb(196, 66, 132),
    qRgb(196, 255, 132),
    qRgb(66, 196, 255),
    qRgb(255, 196, 66),
    qRgb(66, 196, 132),
    qRgb(132, 255, 196),
    qRgb(196, 132, 66),
};

quint8 byteOf(quint32 value, int index)
{
    // Index 0 is the least significant byte.
    return quint8(value >> (8 * index));
}

// Shifts of 32 and more (possible in a file) leave nothing of the value.
quint32 shiftedRight(quint32 value, quint32 shift)
{
    // A shift of 32 or more is undefined for a 32-bit value in C++, so it is mapped to 0 here.
    return shift < 32 ? value >> shift : 0;
}

quint32 shiftedLeft(quint32 value, quint32 shift)
{
    return shift < 32 ? value << shift : 0;
}

} // namespace

QRgb LayoutDrawing::colour(int paletteIndex)
{
    // The index wraps, so signal 14 gets the same colour as signal 0.
    return Palette[paletteIndex % PaletteSize];
}

QList<quint8> LayoutDrawing::placedBytes(const TXSignal &signal, int &firstRow)
{
    QList<quint8> bytes;
    firstRow = 0;
    const QSharedPointer<RXSignal> &source = signal.source();
    if (!source)
        return bytes;
    const int length = int(source->length());
    const bool swapped = signal.swap();
    const qint64 offset = signal.offset();
    // The mask is moved down by the source shift and then up by the signal shift; for example,
    // mask 0xFF00 with source shift 8 and signal shift 4 gives 0xFF0.
    quint32 value = shiftedLeft(shiftedRight(source->mask(), source->shift()), signal.shift());
    if (swapped && length > 1)
        value = qbswap(value);

    // Rows below 0 or past the frame are cut off by the caller.
    firstRow = int(qMin<qint64>(offset, 0x7FFFFFFF));
    if (length == 2 && swapped) {
        // Continuing that example, bytes 3 and 2 give {0xF0, 0x0F}; byte 1 is 0, so nothing more
        // is added.
        bytes = { byteOf(value, 3), byteOf(value, 2) };
        if (byteOf(value, 1))
            bytes.append(byteOf(value, 1));
        return bytes;
    }
    int top = length - 1;
    // A value shifted past its own bytes spills into the byte before the offset.
    if (!swapped && length == 1 && offset > 0 && byteOf(value, 1))
        top = 1;
    else if (!swapped && length == 2 && byteOf(value, 2))
        top = 2;
    if (top != length - 1)
        --firstRow;
    for (int index = top; index >= 0; --index)
        bytes.append(byteOf(value, index));
    return bytes;
}

void LayoutDrawing::mark(const TXSignal &signal, int colour)
{
    int firstRow = 0;
    const QList<quint8> bytes = placedBytes(signal, firstRow);
    std::optional<std::pair<int, int>> firstSet;
    std::optional<std::pair<int, int>> firstPair;
    for (int i = 0; i < bytes.size(); ++i) {
        const qint64 row = qint64(firstRow) + i;
        // Bytes outside the frame are skipped; the bits inside it are still marked.
        if (row < 0 || row >= m_rows.size())
            continue;
        const quint8 bits = bytes.at(i);
        for (int cell = 0; cell < 8; ++cell) {
            const int bit = 7 - cell;
            if (!(bits & (1u << bit)))
                continue;
            LayoutCell &target = m_rows[row][cell];
            // The cell keeps the key and colour of the last signal marked on it, and the overlap
            // flag records the clash.
            if (target.used)
                target.overlap = true;
            target.used = true;
            target.key = signal.id();
            target.colour = colour;
            if (!firstSet)
                firstSet = std::make_pair(int(row), cell);
            // The label goes to the first set bit whose lower neighbour is also set, where there
            // is more room; otherwise it goes to the first set bit.
            if (!firstPair && bit > 0 && (bits & (1u << (bit - 1))))
                firstPair = std::make_pair(int(row), cell);
        }
    }
    const std::optional<std::pair<int, int>> at = firstPair ? firstPair : firstSet;
    if (at)
        m_labels.append(LayoutLabel { at->first, at->second, signal.source()->name() });
}

LayoutDrawing LayoutDrawing::draw(
    const QList<QSharedPointer<TXSignal>> &signalList, int byteCount, int selectedKey)
{
    LayoutDrawing drawing;
    drawing.m_rows.resize(qMax(0, byteCount));
    for (qsizetype i = 0; i < signalList.size(); ++i) {
        const QSharedPointer<TXSignal> &signal = signalList.at(i);
        if (signal)
            drawing.mark(*signal, int(i % PaletteSize));
    }
    // A negative key means no signal is selected.
    if (selectedKey < 0)
        return drawing;
    for (Row &row : drawing.m_rows) {
        for (LayoutCell &cell : row) {
            if (cell.used && cell.key == selectedKey)
                cell.selected = true;
        }
    }
    return drawing;
}

} // namespace vx
