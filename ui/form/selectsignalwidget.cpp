/*
 * Lists each given signal by its text(0) in a one-column model, with the signal's id under
 * Qt::UserRole, and shows it through a case-insensitive fixed-string filter proxy. Typing in the
 * filter narrows the rows and keeps one selected; OK or a double-click accepts. selectedSignal
 * maps the selected row back to a signal by that id.
 */
#include "ui/form/selectsignalwidget.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace vx {

SelectSignalWidget::SelectSignalWidget(const QList<QSharedPointer<RXSignal>> &signalList, QWidget *parent)
    : QDialog(parent)
    , m_signals(signalList)
    , m_model(new QStandardItemModel(0, 1, this))
    , m_filter(new QSortFilterProxyModel(this))
    , leFilter(new QLineEdit(this))
    , lstSignals(new QTreeView(this))
{
    setObjectName(QStringLiteral("SelectSignalWidget"));
    setWindowTitle(QStringLiteral("Select Signal"));
    resize(420, 480);
    leFilter->setObjectName(QStringLiteral("leFilter"));
    lstSignals->setObjectName(QStringLiteral("lstSignals"));
    lstSignals->setAccessibleName(QStringLiteral("Signals"));

    m_model->setHorizontalHeaderLabels({ QStringLiteral("Signal") });
    for (const QSharedPointer<RXSignal> &signal : signalList) {
        auto *item = new QStandardItem(signal->text(0));
        item->setData(signal->id(), Qt::UserRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    m_filter->setSourceModel(m_model);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    lstSignals->setModel(m_filter);
    lstSignals->setRootIsDecorated(false);
    lstSignals->setUniformRowHeights(true);
    lstSignals->setSelectionMode(QAbstractItemView::SingleSelection);
    lstSignals->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(leFilter, &QLineEdit::textChanged, this, &SelectSignalWidget::onFilterTextChanged);
    connect(lstSignals, &QTreeView::doubleClicked, this, &QDialog::accept);

    // Run before anything is typed, so the dialog opens with the first signal selected when there
    // is one.
    selectFirstWhenNone();

    auto *filterRow = new QFormLayout;
    filterRow->addRow(QStringLiteral("Filter:"), leFilter);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(lstSignals);
    layout->addWidget(buttons);
}

void SelectSignalWidget::onFilterTextChanged(const QString &text)
{
    // A fixed string, so characters such as '*' or '.' match only themselves.
    m_filter->setFilterFixedString(text);
    // When the filter hides the selected row its selection goes with it, and the first row still
    // shown is selected instead.
    selectFirstWhenNone();
}

// Some row is always chosen while any is shown: typing a filter and pressing Return takes
// the first match, and the row the keyboard stands on is the one OK takes.
void SelectSignalWidget::selectFirstWhenNone()
{
    if (lstSignals->selectionModel()->hasSelection() || m_filter->rowCount() == 0)
        return;
    // In single selection mode, making the index current also selects it.
    lstSignals->setCurrentIndex(m_filter->index(0, 0));
}

QSharedPointer<RXSignal> SelectSignalWidget::selectedSignal() const
{
    const QModelIndexList rows = lstSignals->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    // The proxy index returns the source item's data, so this is the id stored for the row.
    const int id = rows.first().data(Qt::UserRole).toInt();
    // Linear search by id: with duplicate ids the first in list order wins, and an id not found
    // gives null.
    const auto found = std::find_if(m_signals.cbegin(), m_signals.cend(),
        [id](const QSharedPointer<RXSignal> &signal) { return signal->id() == id; });
    return found == m_signals.cend() ? QSharedPointer<RXSignal>() : *found;
}

} // namespace vx
