/*
 * Puts the capture model behind the sort/filter proxy and shows it in a read-only,
 * single-selection tree view. The view uses a fixed-width font and the highlighting delegate on
 * the Data column. Frame updates go to the model. A 100 ms timer then runs expireHighlights until
 * no highlighted row is left, and each update or batch end that leaves highlights starts it again.
 */
#include "ui/capture/canmessagelistview.h"

#include "ui/capture/candatadelegate.h"
#include "ui/capture/canmessagelistmodel.h"
#include "ui/capture/canmessagelistviewsortfilterproxy.h"

#include <QFontDatabase>
#include <QHeaderView>

namespace vx {

CANMessageListView::CANMessageListView(QWidget *parent)
    : QTreeView(parent)
    , m_model(new CANMessageListModel(this))
    , m_proxy(new CANMessageListViewSortFilterProxy(this))
{
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    setAccessibleName(QStringLiteral("Captured frames"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setItemDelegateForColumn(CANMessageListModel::DataColumn, new CANDataDelegate(this));
    // Widths in the Column enum's order: Bus, ID, DLC, Cycle, Data.
    const int widths[] = { 60, 80, 60, 80, 300 };
    for (int column = 0; column < CANMessageListModel::ColumnCount; ++column)
        setColumnWidth(column, widths[column]);
    // The indicator is set before sorting is enabled, so the first sort goes by ID in ascending
    // order.
    header()->setSortIndicator(CANMessageListModel::IdColumn, Qt::AscendingOrder);
    setSortingEnabled(true);
    m_highlightTimer.setInterval(HighlightCheckMs);
    connect(&m_highlightTimer, &QTimer::timeout, this, [this] {
        if (!m_model->expireHighlights())
            m_highlightTimer.stop();
    });
}

void CANMessageListView::update(const CANFrameRecord &record, quint32 cycle)
{
    m_model->update(record, cycle);
    watchHighlights();
}

bool CANMessageListView::selected(CANFrameRecord &record) const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    // The selection holds proxy rows, so the index is mapped to the model's row before the record
    // is read.
    const QModelIndex source = m_proxy->mapToSource(rows.first());
    if (!source.isValid())
        return false;
    record = m_model->record(source.row());
    return true;
}

void CANMessageListView::beginUpdate()
{
    // Painting stays off during the batch. The model's flush at endBatch reports every change
    // before painting resumes.
    setUpdatesEnabled(false);
    m_model->beginBatch();
}

void CANMessageListView::endUpdate()
{
    m_model->endBatch();
    setUpdatesEnabled(true);
    watchHighlights();
}

void CANMessageListView::setFilterText(const QString &text)
{
    m_proxy->setFilterText(text);
}

void CANMessageListView::watchHighlights()
{
    // Only an inactive timer is started, so a frame arriving does not restart the interval of a
    // running timer.
    if (m_model->hasHighlights() && !m_highlightTimer.isActive())
        m_highlightTimer.start();
}

} // namespace vx
