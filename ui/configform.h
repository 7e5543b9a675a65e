#pragma once

#include "config/deviceconfiguration.h"
#include "link/busstatsentry.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTabWidget>

namespace vx {

class BusSettingsWidget;
class ConfigStatWidget;
class MessageForwardWidget;
class MessagePage;
class RxMessageWidget;
class TxMessageWidget;

// The editor of one bus of the open configuration: the Receive, Transmit, Settings and
// Statistics pages as tabs on the east side. The main window makes a new form each time a
// bus is chosen, calls its commands from the menus and listens to its signals.
//
// On the Receive and Transmit pages Return edits, Insert adds and Delete removes (after
// asking). configModified is emitted only after a real change.
class ConfigForm : public QTabWidget
{
    Q_OBJECT
public:
    enum Tab { ReceiveTab = 0, TransmitTab = 1, SettingsTab = 2, StatisticsTab = 3 };

    ConfigForm(const DeviceConfigurationPtr &configuration, int bus, QWidget *parent = nullptr);

    int busIndex() const { return m_bus; }
    RxMessageWidget *receivePage() const { return m_receive; }
    TxMessageWidget *transmitPage() const { return m_transmit; }
    BusSettingsWidget *settingsPage() const { return m_settings; }
    ConfigStatWidget *statisticsPage() const { return m_statistics; }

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The Receive page when it is current, otherwise the Transmit page.
    MessagePage *currentListPage() const;
    // The Receive or Transmit page when one of them is current, else null.
    MessagePage *shownListPage() const;
    bool addMessageTo(MessagePage *page);
    bool editOn(MessagePage *page);
    bool removeFrom(MessagePage *page);
    bool handleKey(MessagePage *page, int key);

    DeviceConfigurationPtr m_configuration;
    BusPtr m_busRecord;
    int m_bus;
    RxMessageWidget *m_receive;
    TxMessageWidget *m_transmit;
    BusSettingsWidget *m_settings;
    ConfigStatWidget *m_statistics;
    QPointer<MessageForwardWidget> m_forwardEditor;
};

} // namespace vx
