/*
 * Shows a combo box listing Bus 1 to Bus busCount, with OK and Cancel; bus() reports the 0-based
 * index of the chosen entry.
 */
#include "ui/busselectiondialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vx {

BusSelectionDialog::BusSelectionDialog(int busCount, QWidget *parent)
    : QDialog(parent)
    , m_bus(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("CAN Bus"));
    resize(400, 83);
    m_bus->setObjectName(QStringLiteral("cmbBus"));
    m_bus->setAccessibleName(QStringLiteral("Bus"));
    // Labels start at 1 while bus() returns the 0-based index, so Bus 1 is 0. With busCount 0 or
    // less, the box is empty and bus() returns −1.
    for (int i = 1; i <= busCount; ++i)
        m_bus->addItem(QStringLiteral("Bus %1").arg(i));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bus);
    layout->addWidget(buttons);
}

int BusSelectionDialog::bus() const
{
    return m_bus->currentIndex();
}

} // namespace vx
