/*
 * Builds the New Config dialog, a list of the two editions with OK and Cancel. The current row is
 * read back as an edition name and as that edition's bus count.
 */
#include "ui/newconfigdialog.h"

#include "config/deviceconfiguration.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace vx {

NewConfigDialog::NewConfigDialog(QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget)
{
    setObjectName(QStringLiteral("NewConfigDialog"));
    setWindowTitle(QStringLiteral("New Config"));
    resize(269, 157);
    auto *group = new QGroupBox(QStringLiteral("Device"), this);
    m_list->setObjectName(QStringLiteral("lstDevice"));
    m_list->setAccessibleName(QStringLiteral("Device"));
    m_list->addItems({ QStringLiteral("Lumo"), QStringLiteral("Varo") });
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click on a row accepts the dialog just as OK does.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

QString NewConfigDialog::edition() const
{
    // Only row 0 maps to Lumo. Any other row, or -1 when nothing is current, gives Varo.
    return m_list->currentRow() == 0 ? QStringLiteral("Lumo") : QStringLiteral("Varo");
}

int NewConfigDialog::busCount() const
{
    // Uses the same row rule as edition(), so the name and the count always agree.
    return m_list->currentRow() == 0 ? DeviceConfiguration::LumoBusCount : DeviceConfiguration::VaroBusCount;
}

} // namespace vx
