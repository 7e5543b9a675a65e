#include "ui/configform.h"

#include <QWidget>

namespace vx {

ConfigForm::ConfigForm(const DeviceConfigurationPtr &configuration, int bus, QWidget *parent)
    : QTabWidget(parent)
    , m_configuration(configuration)
    , m_busRecord(configuration ? configuration->bus(bus) : BusPtr())
    , m_bus(bus)
{
    setTabPosition(QTabWidget::East);
    setDocumentMode(false);
    addTab(new QWidget(this), QStringLiteral("Receive"));
    addTab(new QWidget(this), QStringLiteral("Transmit"));
    addTab(new QWidget(this), QStringLiteral("Settings"));
    addTab(new QWidget(this), QStringLiteral("Statistics"));
    connect(this, &QTabWidget::currentChanged, this, &ConfigForm::onTabChanged);
}

void ConfigForm::addMessage() { }
void ConfigForm::addSignal() { }
void ConfigForm::editSelection() { }
void ConfigForm::forwardMessage() { }
void ConfigForm::showLayout() { }
void ConfigForm::removeSelection() { }

void ConfigForm::selectTab(int index)
{
    setCurrentIndex(index);
}

void ConfigForm::applyPreviewVisibility() { }
void ConfigForm::showPreview(const QByteArray &, int) { }
void ConfigForm::applyBusStats(const QList<BusStatsEntry> &) { }

void ConfigForm::onTabChanged(int index)
{
    emit disableMessagePreview();
    if (index != StatisticsTab) {
        emit disableBusStats();
        return;
    }
    emit enableBusStats(m_bus);
}

void ConfigForm::msgForwardClosed()
{
    emit configModified(m_bus);
}
void ConfigForm::onSettingChanged(int set)
{
    emit settingChanged(m_bus, set);
}

} // namespace vx
