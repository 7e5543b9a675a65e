#pragma once

#include "config/txsignal.h"

#include <QList>
#include <QRgb>
#include <QSharedPointer>
#include <QString>

#include <array>

namespace vx {

// One bit cell of a byte row in the layout view.
struct LayoutCell {
    bool used = false;
    // The cell was already used when another signal marked it.
    bool overlap = false;
    bool selected = false;
    // Index of the transmit signal that marked it last.
    int key = -1;
    // Palette index of the fill colour (-1: not used).
    int colour = -1;

    bool operator==(const LayoutCell &o) const
    {
        return used == o.used && overlap == o.overlap && selected == o.selected && key == o.key
            && colour == o.colour;
    }
};

// A signal's name, drawn once in the cell where it starts.
struct LayoutLabel {
    int row = 0;
    int cell = 0;
    QString text;

    bool operator==(const LayoutLabel &o) const { return row == o.row && cell == o.cell && text == o.text; }
};

// Where the transmit signals of a message lie, bit by bit, without any pixels: one row per
// data byte (byte 0 first), eight cells per row (cell i is bit 7 - i), and the labels.
class LayoutDrawing
{
public:
    using Row = std::array<LayoutCell, 8>;
    static constexpr int PaletteSize = 14;

    // Draws the signals (their index is their key, their colour the palette in list
    // order) into byteCount rows, marking the cells of selectedKey (-1: none).
    static LayoutDrawing draw(
        const QList<QSharedPointer<TXSignal>> &signalList, int byteCount, int selectedKey = -1);

    // The fill colour of a palette index (taken in turn, again after the 14th).
    static QRgb colour(int paletteIndex);
    // Bytes of the source value (after the transmit shift and any swap) that land on each
    // row starting at the returned first row: entry i goes to row first + i.
    static QList<quint8> placedBytes(const TXSignal &signal, int &firstRow);

    const QList<Row> &rows() const { return m_rows; }
    const QList<LayoutLabel> &labels() const { return m_labels; }

private:
    void mark(const TXSignal &signal, int colour);

    QList<Row> m_rows;
    QList<LayoutLabel> m_labels;
};

} // namespace vx
