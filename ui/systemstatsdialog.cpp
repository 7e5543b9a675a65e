/*
 * Builds the System Stats dialog: a "System" group whose form pairs captions with value labels,
 * and a tab widget holding one BusStatsWidget per bus. The constructor creates the labels and tabs
 * first and then calls update, so the dialog opens already filled in. Each later update call
 * rewrites every label's text from a SystemStats snapshot and passes each bus record, by index, to
 * the matching bus widget.
 */
#include "ui/systemstatsdialog.h"

#include "ui/busstatswidget.h"
#include "ui/statvaluelabel.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>

#include <algorithm>

namespace vx {

SystemStatsDialog::SystemStatsDialog(const SystemStats &stats, int busCount, QWidget *parent)
    : QDialog(parent)
    , m_cpuLoad(statValueLabel(QStringLiteral("lblCpuLoad"), QStringLiteral("CPU Load")))
    , m_uptime(statValueLabel(QStringLiteral("lblUptime"), QStringLiteral("Uptime")))
    , m_temperature(statValueLabel(QStringLiteral("lblTemperature"), QStringLiteral("Temperature")))
    , m_threadHeap(statValueLabel(QStringLiteral("lblThreadHeap"), QStringLiteral("Thread Heap")))
    , m_stackHeap(statValueLabel(QStringLiteral("lblStackHeap"), QStringLiteral("Stack Heap")))
    , m_logging(statValueLabel(QStringLiteral("lblLogging"), QStringLiteral("Logging")))
    , m_ram(statValueLabel(QStringLiteral("lblRam"), QStringLiteral("RAM")))
{
    setObjectName(QStringLiteral("SystemStatsDialog"));
    setWindowTitle(QStringLiteral("System Stats"));
    resize(674, 201);

    auto *system = new QGroupBox(QStringLiteral("System"), this);
    auto *form = new QFormLayout(system);
    form->addRow(QStringLiteral("CPU Load:"), m_cpuLoad);
    form->addRow(QStringLiteral("Uptime:"), m_uptime);
    form->addRow(QStringLiteral("Temperature:"), m_temperature);
    form->addRow(QStringLiteral("Thread Heap:"), m_threadHeap);
    form->addRow(QStringLiteral("Stack Heap:"), m_stackHeap);
    form->addRow(QStringLiteral("Logging:"), m_logging);
    form->addRow(QStringLiteral("RAM:"), m_ram);

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabBuses"));
    // The statistics carry records for at most eight buses.
    const int buses = std::clamp(busCount, 0, SystemStats::BusRecords);
    // Bus indices are zero-based, but the object names and tab titles count from one, giving
    // "busStats1" and "Bus 1" for b = 0.
    for (int b = 0; b < buses; ++b) {
        auto *bus = new BusStatsWidget(tabs);
        bus->setObjectName(QStringLiteral("busStats%1").arg(b + 1));
        tabs->addTab(bus, QStringLiteral("Bus %1").arg(b + 1));
        m_buses.append(bus);
    }

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(system);
    // A stretch factor of 1 gives any extra width to the bus tabs, while the System group keeps
    // its preferred width.
    layout->addWidget(tabs, 1);
    // m_buses must already be filled here, because update only refreshes the bus widgets that
    // exist.
    update(stats);
}

void SystemStatsDialog::update(const SystemStats &stats)
{
    m_cpuLoad->setText(stats.cpuLoadText());
    m_uptime->setText(stats.uptimeText());
    m_temperature->setText(stats.temperatureText());
    m_threadHeap->setText(SystemStats::usageText(stats.threadHeapUsed, stats.threadHeapTotal));
    m_stackHeap->setText(SystemStats::usageText(stats.stackHeapUsed, stats.stackHeapTotal));
    m_logging->setText(SystemStats::usageText(stats.loggingUsed, stats.loggingTotal));
    m_ram->setText(SystemStats::usageText(stats.ramUsed, stats.ramTotal, 3));
    // The loop runs over the widgets that were created, and their count was clamped to BusRecords.
    // For example, busCount 10 yields BusRecords widgets, while busCount -1 yields no tabs and no
    // bus updates.
    for (int b = 0; b < m_buses.size(); ++b)
        m_buses.at(b)->update(stats.buses.at(size_t(b)));
}

} // namespace vx
