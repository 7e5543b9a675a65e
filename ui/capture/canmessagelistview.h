#pragma once

#include "ops/canframerecord.h"

#include <QTimer>
#include <QTreeView>

namespace vx {

class CANMessageListModel;
class CANMessageListViewSortFilterProxy;

// The capture view: one row per distinct frame (bus and identifier; a standard and an
// extended identifier with the same number are two rows) with "Bus", "ID", "DLC", "Cycle"
// and "Data". Data bytes that changed since the previous frame of the row stay highlighted
// for about a second. Sorted by "ID" at first; a filter narrows the rows.
class CANMessageListView : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int HighlightCheckMs = 100;

    explicit CANMessageListView(QWidget *parent = nullptr);

    using QTreeView::update;
    // Adds the frame's row or brings it up to date.
    void update(const CANFrameRecord &record, quint32 cycle);
    // The latest frame of the selected row; false when no row is selected.
    bool selected(CANFrameRecord &record) const;
    // Between the two, updates are collected and the view does not paint; the model keeps
    // telling the sort proxy about every change.
    void beginUpdate();
    void endUpdate();
    void setFilterText(const QString &text);

    CANMessageListModel *listModel() const { return m_model; }
    CANMessageListViewSortFilterProxy *proxy() const { return m_proxy; }

private:
    void watchHighlights();

    CANMessageListModel *m_model;
    CANMessageListViewSortFilterProxy *m_proxy;
    QTimer m_highlightTimer;
};

} // namespace vx
