#pragma once

#include "config/message.h"
#include "ui/form/layoutdrawing.h"
#include "ui/form/layoutmove.h"

#include <QList>
#include <QPoint>
#include <QWidget>

namespace vx {

class ByteWidget;

// The "Message Layout" window: where each transmit signal of a transmit message lies, bit
// by bit, one row per data byte. A click on a signal's cell selects it; the arrow keys or
// a mouse drag move the selected signal, which is stored in the signal at once and
// reported through refreshSignal. Escape closes the view.
class MessageLayoutWidget : public QWidget
{
    Q_OBJECT
public:
    MessageLayoutWidget(const TxMessagePtr &message, QWidget *parent = nullptr);

    const TxMessagePtr &message() const { return m_message; }
    int byteCount() const { return int(m_rows.size()); }
    ByteWidget *byteRow(int byte) const { return m_rows.value(byte); }
    // The selected transmit signal's index, or -1.
    int selectedKey() const;
    const LayoutDrawing &drawing() const { return m_drawing; }

signals:
    // The signal with this index was moved.
    void refreshSignal(int id);

public slots:
    // Redraws after the message or its signals changed (selection cleared).
    void update();
    // Closes the view when it shows that message.
    void messageRemoved(const TxMessagePtr &msg);
    // Shows another message (nothing for the same one or none).
    void messageSelectionChanged(const TxMessagePtr &msg);
    // A press on a used cell of a byte row: selects the signal that uses it.
    void bitSelected(int byte, int bit);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rebuildRows();
    void draw(bool clearSelection);
    void move(LayoutMove step);
    QPoint cellAt(const QPoint &pos) const;

    TxMessagePtr m_message;
    QList<ByteWidget *> m_rows;
    QSharedPointer<TXSignal> m_selected;
    LayoutDrawing m_drawing;
    QPoint m_lastCell;
    bool m_dragging = false;
};

} // namespace vx
