#pragma once

#include "ui/form/layoutdrawing.h"

#include <QWidget>

namespace vx {

// One byte row of the layout view: the byte number, then its eight bit cells (bit 7
// first) filled in the colour of the signal that uses them, a red bar on the selected
// signal's cells, a cross where two signals overlap, and the signal names.
class ByteWidget : public QWidget
{
    Q_OBJECT
public:
    ByteWidget(int byteNumber, QWidget *parent = nullptr);

    int byteNumber() const { return m_byte; }
    // The cells of this row and the labels of the whole drawing (only this row's are used).
    void setCells(const LayoutDrawing::Row &cells, const QList<LayoutLabel> &labels);
    const LayoutDrawing::Row &cells() const { return m_cells; }

signals:
    // A press on a used cell, with the cell index 0..7 (bit 7 - index).
    void selected(int bit);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_byte;
    LayoutDrawing::Row m_cells;
    QList<LayoutLabel> m_labels;
};

} // namespace vx
