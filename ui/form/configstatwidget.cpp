/*
 * Lists the receive messages of a bus together with the frame counts the gateway reports.
 * refreshStats rebuilds the rows with zero counts in red. It keeps m_rows alongside them, holding
 * each item, its raw identifier and its defined DLC. applyBusStats matches gateway entries to rows
 * by raw identifier, adds up the counts, clears the red and compares the DLCs. Rows exist only
 * after refreshStats, and each refresh resets the counts.
 */
#include "ui/form/configstatwidget.h"

#include "config/dlctable.h"
#include "ui/form/canidwidgetitem.h"

#include <algorithm>

namespace vx {

namespace {
enum Column { IdColumn, DlcColumn, CountColumn, MatchColumn, ColumnCount };
}

ConfigStatWidget::ConfigStatWidget(const BusPtr &bus, QWidget *parent)
    : QTreeWidget(parent)
    , m_bus(bus)
{
    setObjectName(QStringLiteral("ConfigStatWidget"));
    setAccessibleName(QStringLiteral("Statistics"));
    setHeaderLabels({ QStringLiteral("ID"), QStringLiteral("DLC"), QStringLiteral("Count"),
        QStringLiteral("DLC Match") });
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(true);
    sortByColumn(IdColumn, Qt::AscendingOrder);
    setExpandsOnDoubleClick(false);
    setAlternatingRowColors(true);
    setRootIsDecorated(false);
}

void ConfigStatWidget::refreshStats()
{
    // clear deletes the items, so m_rows is emptied at the same time; otherwise its item pointers
    // would dangle.
    clear();
    m_rows.clear();
    for (const RxMessagePtr &message : m_bus->receiveMessages()) {
        auto *item = new CANIDWidgetItem;
        item->setText(IdColumn, message->id().text());
        // Storing the raw identifier as a number makes the ID column sort numerically through
        // CANIDWidgetItem.
        item->setData(IdColumn, CANIDWidgetItem::NumberRole, quint64(message->id().raw()));
        item->setText(DlcColumn, DLCTable::text(message->dlc()));
        item->setText(CountColumn, QStringLiteral("0"));
        item->setData(CountColumn, CANIDWidgetItem::NumberRole, quint64(0));
        item->setText(MatchColumn, QStringLiteral("Unk"));
        for (int column = 0; column < ColumnCount; ++column)
            item->setForeground(column, Qt::red);
        addTopLevelItem(item);
        m_rows.append(Row { item, message->id().raw(), message->dlc(), 0, 0 });
    }
}

void ConfigStatWidget::applyBusStats(const QList<BusStatsEntry> &entries)
{
    for (const BusStatsEntry &entry : entries) {
        // The entry's identifier goes through fromRaw().raw() so that it takes the same form as
        // the raw values stored in the rows.
        const quint32 raw = CANID::fromRaw(entry.rawId).raw();
        const auto found
            = std::find_if(m_rows.begin(), m_rows.end(), [raw](const Row &r) { return r.raw == raw; });
        if (found == m_rows.end())
            continue;
        // Counts add up across calls; for example, entries of 3 and then 5 show 8.
        found->count += entry.count;
        // The match column reflects only the length code of the latest entry.
        found->receivedDlc = entry.lengthCode;
        QTreeWidgetItem *item = found->item;
        for (int column = 0; column < ColumnCount; ++column)
            item->setData(column, Qt::ForegroundRole, QVariant());
        item->setText(CountColumn, QString::number(found->count));
        item->setData(CountColumn, CANIDWidgetItem::NumberRole, found->count);
        item->setText(MatchColumn,
            found->receivedDlc == found->dlc
                ? QStringLiteral("OK")
                : QStringLiteral("Mismatch [Rx: %1]").arg(DLCTable::text(found->receivedDlc)));
        // The match text turns green for both OK and Mismatch.
        item->setForeground(MatchColumn, Qt::green);
    }
}

} // namespace vx
