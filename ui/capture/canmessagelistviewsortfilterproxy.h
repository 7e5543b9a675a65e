#pragma once

#include <QSortFilterProxyModel>

namespace vx {

// Sorting and filtering of the capture view. "ID" sorts by the identifier with bit 31 set
// for extended ones, as an unsigned number, so that every standard identifier comes before
// every extended one; "Bus", "DLC" and "Cycle" sort as numbers; "Data" as text.
//
// The filter keeps the rows whose identifier text contains the filter text (case does not
// matter: "18fe", "0x1"), or whose bus is the filter's number ("2", "bus 2"; "bus 2" alone
// names only the bus).
class CANMessageListViewSortFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CANMessageListViewSortFilterProxy(QObject *parent = nullptr);

    void setFilterText(const QString &text);
    const QString &filterText() const { return m_filter; }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_filter;
    // The bus the filter names (0: none), and whether it names only a bus.
    int m_filterBus = 0;
    bool m_busOnly = false;
};

} // namespace vx
