#pragma once

#include <QStyledItemDelegate>

namespace vx {

// Draws a selected item on a plain gray background instead of the selection highlight:
// the list that is not active shows where its selection is without looking active.
class NoFocusDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vx
