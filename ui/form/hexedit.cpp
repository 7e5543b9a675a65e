/*
 * A line edit limited to a fixed number of hexadecimal digits by an input mask. It converts to and
 * from quint32, and the mouse only selects the whole text, never placing the caret.
 */
#include "ui/form/hexedit.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace vx {

HexEdit::HexEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setDigits(8);
}

void HexEdit::setDigits(int n)
{
    m_digits = n;
    // Each 'H' requires one hexadecimal character; for example, n = 3 gives the mask "HHH".
    setInputMask(QString(n, QLatin1Char('H')));
}

void HexEdit::setValue(quint32 value)
{
    // For example, with 3 digits, 0x1f shows as "01f"; a value with more digits than that is not
    // cut short.
    setText(QStringLiteral("%1").arg(value, m_digits, 16, QLatin1Char('0')));
}

quint32 HexEdit::value() const
{
    // Text that does not parse converts to 0.
    return text().trimmed().toUInt(nullptr, 16);
}

void HexEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    selectAll();
    m_selectOnPress = true;
}

void HexEdit::mousePressEvent(QMouseEvent *event)
{
    // The base class never sees the press, so a click cannot move the caret or start a drag
    // selection.
    event->accept();
    if (!m_selectOnPress)
        return;
    m_selectOnPress = false;
    selectAll();
}

void HexEdit::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void HexEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    selectAll();
}

} // namespace vx
