/*
 * Tree rows that compare as unsigned numbers stored under NumberRole when both rows have one in
 * the sort column, and that fill that role from a model row.
 */
#include "ui/form/canidwidgetitem.h"

#include "config/treeviewitf.h"

namespace vx {

bool CANIDWidgetItem::operator<(const QTreeWidgetItem &other) const
{
    // An item not yet in a tree compares by column 0.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant mine = data(column, NumberRole);
    const QVariant theirs = other.data(column, NumberRole);
    if (mine.isValid() && theirs.isValid())
        return mine.toULongLong() < theirs.toULongLong();
    return QTreeWidgetItem::operator<(other);
}

void CANIDWidgetItem::showRow(const TreeViewItf &row, int columnCount)
{
    for (int column = 0; column < columnCount; ++column) {
        setText(column, row.text(column));
        setData(
            column, NumberRole, row.isNumeric(column) ? QVariant(quint64(row.number(column))) : QVariant());
    }
}

} // namespace vx
