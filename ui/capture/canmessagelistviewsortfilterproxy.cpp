/*
 * Sorts and filters the capture model by its SortRole. Setting the filter text parses it once into
 * a bus number and a bus-only flag. filterAcceptsRow then tests each row against those and against
 * the identifier text. Dynamic sorting and filtering keep both up to date as the model changes.
 */
#include "ui/capture/canmessagelistviewsortfilterproxy.h"

#include "ui/capture/canmessagelistmodel.h"

#include <QRegularExpression>

namespace vx {

CANMessageListViewSortFilterProxy::CANMessageListViewSortFilterProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(CANMessageListModel::SortRole);
    setDynamicSortFilter(true);
}

void CANMessageListViewSortFilterProxy::setFilterText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // If the text is unchanged after trimming, the refilter is skipped.
    if (trimmed == m_filter)
        return;
    m_filter = trimmed;
    static const QRegularExpression busPattern(
        QStringLiteral("^(bus\\s*)?(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch bus = busPattern.match(m_filter);
    m_filterBus = bus.hasMatch() ? bus.capturedView(2).toInt() : 0;
    m_busOnly = bus.hasMatch() && bus.hasCaptured(1);
    invalidateFilter();
}

bool CANMessageListViewSortFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (left.column() == CANMessageListModel::DataColumn)
        return QSortFilterProxyModel::lessThan(left, right);
    // Each other column compares its SortRole value as unsigned. The Data column falls back to the
    // base comparison, which compares its text.
    return left.data(CANMessageListModel::SortRole).toUInt()
        < right.data(CANMessageListModel::SortRole).toUInt();
}

bool CANMessageListViewSortFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_filter.isEmpty())
        return true;
    const QAbstractItemModel *model = sourceModel();
    const int bus = model->index(sourceRow, CANMessageListModel::BusColumn, sourceParent)
                        .data(CANMessageListModel::SortRole)
                        .toInt();
    // The model's bus sort value is 1-based, the same as the user types it. A filter that names
    // bus 0 never matches on the bus.
    if (m_filterBus != 0 && bus == m_filterBus)
        return true;
    if (m_busOnly)
        return false;
    const QString id = model->index(sourceRow, CANMessageListModel::IdColumn, sourceParent).data().toString();
    // The ID test uses the display text, so both "0x" and the hex digits can match.
    return id.contains(m_filter, Qt::CaseInsensitive);
}

} // namespace vx
