#pragma once

#include "config/forwarddestination.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace vx {

// The forward lists (columns "Destination", "ID", "DLC", "FD") of the Receive page and of
// the forward editor show one destination as a top row "CAN Bus %1" carrying the bus
// index as data, with one expanded child row per identifier the copy uses on that bus.
QTreeWidgetItem *addForwardRows(
    QTreeWidget *tree, quint32 bus, const ForwardDestination &destination, quint32 sourceDlc);

// The bus index of the destination a row (top or child) belongs to; -1 for none.
int forwardRowBus(const QTreeWidgetItem *item);

} // namespace vx
