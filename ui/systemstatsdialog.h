#pragma once

#include "link/systemstats.h"

#include <QDialog>
#include <QList>

class QLabel;

namespace vx {

class BusStatsWidget;

// "System Stats": the device status that the System activity delivers, with one tab per
// bus. The main window keeps it up to date while it is open.
class SystemStatsDialog : public QDialog
{
    Q_OBJECT
public:
    SystemStatsDialog(const SystemStats &stats, int busCount, QWidget *parent = nullptr);

    void update(const SystemStats &stats);

private:
    QLabel *m_cpuLoad;
    QLabel *m_uptime;
    QLabel *m_temperature;
    QLabel *m_threadHeap;
    QLabel *m_stackHeap;
    QLabel *m_logging;
    QLabel *m_ram;
    QList<BusStatsWidget *> m_buses;
};

} // namespace vx
