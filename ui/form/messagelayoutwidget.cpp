/*
 * Shows one transmit message's signals bit by bit in a window of its own and moves the selected
 * signal. rebuildRows keeps one ByteWidget per payload byte, and draw recomputes a LayoutDrawing
 * and hands each row its cells. A press on a ByteWidget reaches bitSelected, which picks the
 * signal by the cell's key. Arrow keys and mouse drags go through move, which asks moveSignal for
 * the next placement, writes it into the signal, redraws and emits refreshSignal.
 */
#include "ui/form/messagelayoutwidget.h"

#include "app/trace.h"
#include "ui/form/bytewidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vx {

namespace {
// cellAt splits the width into nine columns and counts from -1, so the eight bit cells are columns
// 0 to 7.
constexpr int CellsPerRow = 9;
}

// Qt::Window makes the view a window of its own even when it has a parent.
MessageLayoutWidget::MessageLayoutWidget(const TxMessagePtr &message, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_message(message)
{
    setObjectName(QStringLiteral("MessageLayoutWidget"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Message Layout"));
    setAccessibleName(QStringLiteral("Message Layout"));
    setFocusPolicy(Qt::StrongFocus);
    resize(600, 400);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuildRows();
    draw(true);
}

int MessageLayoutWidget::selectedKey() const
{
    return m_selected ? m_selected->id() : -1;
}

void MessageLayoutWidget::rebuildRows()
{
    const int count = m_message ? int(m_message->payloadLength()) : 0;
    // An unchanged byte count keeps the existing rows and their connections.
    if (count == m_rows.size())
        return;
    qDeleteAll(m_rows);
    m_rows.clear();
    for (int byte = 0; byte < count; ++byte) {
        auto *row = new ByteWidget(byte, this);
        // A row reports only a bit, so each row's byte is captured in its lambda.
        connect(row, &ByteWidget::selected, this, [this, byte](int bit) { bitSelected(byte, bit); });
        layout()->addWidget(row);
        m_rows.append(row);
    }
}

void MessageLayoutWidget::draw(bool clearSelection)
{
    // A selected signal that has left the message is dropped rather than drawn.
    if (clearSelection || (m_selected && !m_message->signalList().contains(m_selected)))
        m_selected.reset();
    m_drawing = LayoutDrawing::draw(
        m_message ? m_message->signalList() : TxMessage::SignalList(), int(m_rows.size()), selectedKey());
    for (int byte = 0; byte < m_rows.size(); ++byte)
        m_rows.at(byte)->setCells(m_drawing.rows().at(byte), m_drawing.labels());
}

void MessageLayoutWidget::update()
{
    rebuildRows();
    draw(true);
}

void MessageLayoutWidget::messageRemoved(const TxMessagePtr &msg)
{
    if (msg == m_message)
        close();
}

void MessageLayoutWidget::messageSelectionChanged(const TxMessagePtr &msg)
{
    if (!msg || msg == m_message)
        return;
    m_message = msg;
    update();
}

void MessageLayoutWidget::bitSelected(int byte, int bit)
{
    if (byte < 0 || byte >= m_drawing.rows().size() || bit < 0 || bit > 7)
        return;
    // An unused cell carries key -1, and the selection stays unless some signal has that id.
    const int key = m_drawing.rows().at(byte).at(bit).key;
    traceLog(1, "Bit selected in byte: [%d, %d]: %d", byte, bit, key);
    const TxMessage::SignalList &list = m_message->signalList();
    const auto found = std::find_if(
        list.cbegin(), list.cend(), [key](const QSharedPointer<TXSignal> &s) { return s->id() == key; });
    if (found == list.cend())
        return;
    m_selected = *found;
    draw(false);
}

void MessageLayoutWidget::move(LayoutMove step)
{
    // A signal without a source has no firstBit to give moveSignal, so it stays put.
    if (!m_selected || !m_selected->source())
        return;
    const std::optional<LayoutPlacement> placed = moveSignal(step,
        LayoutPlacement { int(m_selected->offset()), int(m_selected->shift()) }, int(m_selected->length()),
        m_selected->swap(), int(m_rows.size()), m_selected->source()->firstBit());
    if (!placed)
        return;
    m_selected->setOffset(quint32(placed->offset));
    m_selected->setShift(quint32(placed->shift));
    draw(false);
    emit refreshSignal(m_selected->id());
}

void MessageLayoutWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        move(LayoutMove::Left);
        break;
    case Qt::Key_Right:
        move(LayoutMove::Right);
        break;
    case Qt::Key_Up:
        move(LayoutMove::Up);
        break;
    case Qt::Key_Down:
        move(LayoutMove::Down);
        break;
    case Qt::Key_Escape:
        // A tool window the keyboard can dismiss, like the dialogs.
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

QPoint MessageLayoutWidget::cellAt(const QPoint &pos) const
{
    if (width() <= 0 || height() <= 0)
        return {};
    // For width 900, x 150 gives 150*9/900 - 1 = 0, the first bit cell, and x 50 gives -1.
    return QPoint(pos.x() * CellsPerRow / width() - 1, pos.y() * int(m_rows.size()) / height());
}

void MessageLayoutWidget::mousePressEvent(QMouseEvent *event)
{
    // Without a selection the press goes to the base class; a signal is selected through the
    // ByteWidget rows instead.
    if (!m_selected || m_rows.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastCell = cellAt(event->position().toPoint());
    traceLog(1, "Hit: %d [%d, %d]", m_dragging ? 1 : 0, m_lastCell.x(), m_lastCell.y());
    event->accept();
}

void MessageLayoutWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint cell = cellAt(event->position().toPoint());
    if (cell == m_lastCell)
        return;
    // Each event makes at most one horizontal and one vertical step, however far the pointer went:
    // a jump from column 2 to column 5 moves the signal one bit.
    if (cell.x() < m_lastCell.x())
        move(LayoutMove::Left);
    else if (cell.x() > m_lastCell.x())
        move(LayoutMove::Right);
    if (cell.y() < m_lastCell.y())
        move(LayoutMove::Up);
    else if (cell.y() > m_lastCell.y())
        move(LayoutMove::Down);
    // The last cell follows the pointer even when a move was refused, so pushing against an edge
    // does not pile up steps.
    m_lastCell = cell;
}

void MessageLayoutWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace vx
