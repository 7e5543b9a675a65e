#pragma once

#include "config/deviceconfiguration.h"
#include "link/busstatsentry.h"

#include <QByteArray>
#include <QList>
#include <QTabWidget>

namespace vx {

// The editor of one bus of the open configuration: the Receive, Transmit, Settings and
// Statistics pages as tabs on the east side. The main window makes a new form each time a
// bus is chosen, calls its commands from the menus and listens to its signals.
class ConfigForm : public QTabWidget
{
    Q_OBJECT
public:
    enum Tab { ReceiveTab = 0, TransmitTab = 1, SettingsTab = 2, StatisticsTab = 3 };

    ConfigForm(const DeviceConfigurationPtr &configuration, int bus, QWidget *parent = nullptr);

    int busIndex() const { return m_bus; }

    // Commands of the main window's Config and View menus.
    void addMessage();
    void addSignal();
    void editSelection();
    void forwardMessage();
    void showLayout();
    void removeSelection();
    void selectTab(int index);
    void applyPreviewVisibility();
    // Bytes of a previewed frame and their count, for the current message page's preview.
    void showPreview(const QByteArray &bytes, int length);
    // Bus statistics entries for the Statistics page.
    void applyBusStats(const QList<BusStatsEntry> &entries);

signals:
    void disableMessagePreview();
    void disableBusStats();
    void enableBusStats(int bus);
    void updateStats();
    void configModified(int bus);
    void settingChanged(int bus, int set);
    // The current message of the Receive (txRx false) or Transmit page changed.
    void previewMessage(int bus, quint32 id, bool ext, bool txRx);

public slots:
    void onTabChanged(int index);
    void msgForwardClosed();
    void onSettingChanged(int set);

private:
    DeviceConfigurationPtr m_configuration;
    BusPtr m_busRecord;
    int m_bus;
};

} // namespace vx
