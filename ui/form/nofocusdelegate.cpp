/*
 * Paints a selected item over light gray, then as if it were neither selected nor focused, so the
 * style draws no highlight or focus frame; other items paint normally.
 */
#include "ui/form/nofocusdelegate.h"

#include <QPainter>

namespace vx {

void NoFocusDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!(option.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->fillRect(option.rect, Qt::lightGray);
    QStyleOptionViewItem plain(option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, plain, index);
}

} // namespace vx
