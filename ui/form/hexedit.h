#pragma once

#include <QLineEdit>

namespace vx {

// A line edit for hexadecimal values of a fixed number of digits. Getting the focus
// selects the whole text; so does the first mouse press after that, and the mouse never
// places the caret, so a click always lets the user type a fresh value.
class HexEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HexEdit(QWidget *parent = nullptr);

    // An input mask of n hexadecimal digits (8 unless set).
    void setDigits(int n);
    int digits() const { return m_digits; }
    // Lower case, zero-padded to the digits.
    void setValue(quint32 value);
    // The text as a hexadecimal number; 0 when empty.
    quint32 value() const;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int m_digits = 0;
    bool m_selectOnPress = false;
};

} // namespace vx
