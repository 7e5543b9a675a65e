#pragma once

#include "config/bus.h"
#include "link/busstatsentry.h"

#include <QList>
#include <QTreeWidget>

namespace vx {

// The Statistics page: one row per receive message of the bus with the frames the gateway
// counted and whether their DLC matched the definition. Rows stay red until the gateway
// reports the message.
class ConfigStatWidget : public QTreeWidget
{
    Q_OBJECT
public:
    ConfigStatWidget(const BusPtr &bus, QWidget *parent = nullptr);

    // One row per receive message with count 0 and "Unk".
    void refreshStats();
    // Adds the counts of the entries to the rows of their messages (entries of unknown
    // identifiers are dropped).
    void applyBusStats(const QList<BusStatsEntry> &entries);

private:
    struct Row {
        QTreeWidgetItem *item;
        quint32 raw;
        quint32 dlc;
        quint64 count;
        quint32 receivedDlc;
    };

    BusPtr m_bus;
    QList<Row> m_rows;
};

} // namespace vx
