/*
 * Shows the devices it is given as a list and reports which one the user picked. The owner calls
 * fill whenever the device set changes and reads selectedName after the dialog closes with OK.
 * Each item carries its device's name under Qt::UserRole. fill and accept both use that name to
 * find the chosen item, so the shown label can differ from the name.
 */
#include "ui/devicelist.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace vx {

DeviceList::DeviceList(QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Devices"));
    m_list->setObjectName(QStringLiteral("_lstAvailable"));
    m_list->setAccessibleName(QStringLiteral("Available gateways"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("_buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DeviceList::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DeviceList::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

void DeviceList::fill(const QList<Device> &devices)
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // A name is kept only when exactly one item is selected; with none or several, nothing is
    // selected again after the refill.
    const QString keep = selected.size() == 1 ? selected.first()->data(Qt::UserRole).toString() : QString();
    // clear deletes the old items, so the selected pointers are dead from here; the name was
    // copied into keep before this.
    m_list->clear();
    for (const Device &device : devices) {
        auto *item = new QListWidgetItem(device.label(), m_list);
        item->setData(Qt::UserRole, device.name);
        // An empty keep matches nothing, so a device whose name is empty is never selected again.
        if (!keep.isEmpty() && device.name == keep) {
            m_list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void DeviceList::accept()
{
    if (m_list->count() == 0) {
        // An empty list cannot yield a name, so OK closes the dialog as rejected and
        // m_selectedName keeps its earlier value.
        reject();
        return;
    }
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // With no single selection OK takes the first row, so accepting a non-empty list always stores
    // a name.
    const QListWidgetItem *chosen = selected.size() == 1 ? selected.first() : m_list->item(0);
    m_selectedName = chosen->data(Qt::UserRole).toString();
    QDialog::accept();
}

} // namespace vx
