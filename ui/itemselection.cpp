/*
 * A modal dialog listing the given strings. OK or a double-click accepts it, and Cancel rejects
 * it. The caller then reads chosen(). That returns the current row's text, otherwise the first
 * row's text, and an empty string when the list has no rows.
 */
#include "ui/itemselection.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace vx {

ItemSelection::ItemSelection(const QStringList &items, QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Item Selection"));
    m_list->setObjectName(QStringLiteral("_lstItems"));
    m_list->setAccessibleName(QStringLiteral("Items"));
    m_list->addItems(items);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click picks a row and confirms it in one step.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

QString ItemSelection::chosen() const
{
    if (const QListWidgetItem *item = m_list->currentItem())
        return item->text();
    // With no current row the first entry is returned; an empty list returns a null QString.
    return m_list->count() > 0 ? m_list->item(0)->text() : QString();
}

} // namespace vx
