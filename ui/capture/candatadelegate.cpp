/*
 * Paints the capture view's data cell with a box behind each byte that the model's HighlightRole
 * mask marks. A cell with an empty mask gets the default painting.
 */
#include "ui/capture/candatadelegate.h"

#include "ui/capture/canmessagelistmodel.h"

#include <QApplication>
#include <QPainter>

namespace vx {

CANDataDelegate::CANDataDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_highlight(255, 170, 0, 110)
{
}

void CANDataDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const quint64 mask = index.data(CANMessageListModel::HighlightRole).toULongLong();
    if (mask == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The style draws the background, the selection and the focus with the text removed. The
    // highlight boxes then go over that background, and the text is drawn last, on top.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    cell.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    // Each byte takes three characters of the fixed-width font ("xx ").
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    const QFontMetrics metrics(cell.font);
    // Byte i starts 3·i digit widths from the text's left edge, and its box covers its two digits.
    // With a 7-pixel digit, byte 2 gets a 14-pixel box at x+42.
    const int advance = metrics.horizontalAdvance(QLatin1Char('0'));
    painter->save();
    // Clipping keeps the boxes of bytes past the column's width out of the next cell.
    painter->setClipRect(textRect);
    for (int byte = 0; byte < 64; ++byte) {
        if (mask & (quint64(1) << byte))
            painter->fillRect(
                QRect(textRect.left() + byte * 3 * advance, textRect.top(), 2 * advance, textRect.height()),
                m_highlight);
    }
    painter->setFont(cell.font);
    // Selected rows use the highlighted-text colour, so the bytes stay readable on the selection
    // colour.
    painter->setPen(
        cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textRect, int(Qt::AlignLeft | Qt::AlignVCenter), text);
    painter->restore();
}

} // namespace vx
