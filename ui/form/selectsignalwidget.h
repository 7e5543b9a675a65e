#pragma once

#include "config/rxsignal.h"

#include <QDialog>
#include <QList>
#include <QSharedPointer>

class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTreeView;

namespace vx {

// The "Select Signal" chooser: the configuration's receive signals in table order, with a
// filter that keeps the rows containing its text (any case). While rows are shown one of
// them is selected.
class SelectSignalWidget : public QDialog
{
    Q_OBJECT
public:
    SelectSignalWidget(const QList<QSharedPointer<RXSignal>> &signalList, QWidget *parent = nullptr);

    // The receive signal of the selected row, or null when no row is shown.
    QSharedPointer<RXSignal> selectedSignal() const;

public slots:
    void onFilterTextChanged(const QString &text);

private:
    void selectFirstWhenNone();

    QList<QSharedPointer<RXSignal>> m_signals;
    QStandardItemModel *m_model;
    QSortFilterProxyModel *m_filter;
    QLineEdit *leFilter;
    QTreeView *lstSignals;
};

} // namespace vx
