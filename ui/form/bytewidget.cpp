/*
 * Paints one byte of a LayoutDrawing as nine equal cells: the byte number, then the bits from 7
 * down to 0. setCells stores the row's cells, keeps only the labels of this byte and repaints. A
 * mouse press maps its x position back to a bit cell. It emits selected only for a used cell and
 * leaves the press to the parent.
 */
#include "ui/form/bytewidget.h"

#include <QMouseEvent>
#include <QPainter>

namespace vx {

namespace {
constexpr int CellsPerRow = 9; // the byte number and eight bits
}

ByteWidget::ByteWidget(int byteNumber, QWidget *parent)
    : QWidget(parent)
    , m_byte(byteNumber)
{
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(12);
    setAccessibleName(QStringLiteral("Byte %1").arg(byteNumber));
}

void ByteWidget::setCells(const LayoutDrawing::Row &cells, const QList<LayoutLabel> &labels)
{
    // paintEvent reads cells 0 to 7, so the row must hold at least eight cells.
    m_cells = cells;
    m_labels.clear();
    QStringList names;
    for (const LayoutLabel &label : labels) {
        // The labels of the whole drawing arrive here; only those whose row equals this byte
        // number are drawn.
        if (label.row != m_byte)
            continue;
        m_labels.append(label);
        names.append(label.text);
    }
    // Screen readers get the signal names of the byte, joined with commas.
    setAccessibleDescription(names.join(QStringLiteral(", ")));
    update();
}

void ByteWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The width is split evenly into nine cells; for example a width of 180 gives 20 per cell,
    // with bit 7 starting at x = 20.
    const qreal cellWidth = qreal(width()) / CellsPerRow;
    const qreal h = height();
    const QRectF numberCell(0, 0, cellWidth, h);
    painter.fillRect(numberCell, Qt::darkGray);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Arial")));
    painter.drawText(numberCell, Qt::AlignCenter, QString::number(m_byte));

    for (int i = 0; i < 8; ++i) {
        const LayoutCell &cell = m_cells.at(i);
        const QRectF area((i + 1) * cellWidth, 0, cellWidth, h);
        painter.fillRect(area, cell.used ? QColor(LayoutDrawing::colour(cell.colour)) : QColor(Qt::white));
        painter.setPen(QPen(Qt::black, 1));
        // The outline is pulled in by one pixel so the right and bottom edges stay inside the
        // cell.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        if (cell.selected)
            painter.fillRect(QRectF(area.left(), 0, cellWidth, h / 4), Qt::red);
        if (cell.overlap) {
            painter.setPen(QPen(Qt::black, 2));
            painter.drawLine(area.topLeft(), area.bottomRight());
            painter.drawLine(area.topRight(), area.bottomLeft());
        }
    }

    painter.setPen(Qt::black);
    painter.setFont(font());
    for (const LayoutLabel &label : std::as_const(m_labels)) {
        // A label starts 5 pixels into its cell and may run across two cells, over its neighbours.
        const QRectF space((label.cell + 1) * cellWidth + 5, 0, 2 * cellWidth, h);
        painter.drawText(space, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
}

void ByteWidget::mousePressEvent(QMouseEvent *event)
{
    // Worked example: with width 180, x = 45 gives int(45 * 9 / 180) - 1 = 1, which is the cell of
    // bit 6. A press on the number cell gives -1, and a zero width is guarded against.
    const int cell = width() > 0 ? int(event->position().x() * CellsPerRow / width()) - 1 : -1;
    if (cell >= 0 && cell < 8 && m_cells.at(cell).used)
        emit selected(cell);
    // The layout view goes on with the press (it starts dragging the selected signal).
    event->ignore();
}

} // namespace vx
