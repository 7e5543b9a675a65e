/*
 * Builds and reads the tree rows of one forward destination. addForwardRows makes a top row that
 * stores the bus index under Qt::UserRole and shows it one-based, and adds a child for each frame
 * of the destination. forwardRowBus goes from any of these rows to the top row to read the index
 * back.
 */
#include "ui/form/forwardrows.h"

#include "config/dlctable.h"

#include <QTreeWidget>

namespace vx {

QTreeWidgetItem *addForwardRows(
    QTreeWidget *tree, quint32 bus, const ForwardDestination &destination, quint32 sourceDlc)
{
    auto *top = new QTreeWidgetItem(tree);
    // Shown one-based: bus 0 reads "CAN Bus 1".
    top->setText(0, QStringLiteral("CAN Bus %1").arg(bus + 1));
    top->setData(0, Qt::UserRole, bus);
    top->setText(3, destination.fd ? QStringLiteral("true") : QStringLiteral("false"));
    // The frames depend on the source DLC, so the same destination can show different rows for
    // different messages.
    for (const ForwardFrame &frame : destination.frames(sourceDlc)) {
        auto *child = new QTreeWidgetItem(top);
        child->setText(1, frame.id.text());
        child->setText(2, DLCTable::text(frame.dlc));
    }
    top->setExpanded(true);
    return top;
}

int forwardRowBus(const QTreeWidgetItem *item)
{
    if (!item)
        return -1;
    // Child rows are one level deep, so a child's parent is always the top row.
    const QTreeWidgetItem *top = item->parent() ? item->parent() : item;
    return top->data(0, Qt::UserRole).toInt();
}

} // namespace vx
