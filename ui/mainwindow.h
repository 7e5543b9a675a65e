#pragma once

#include "config/deviceconfiguration.h"
#include "link/device.h"
#include "ui/configform.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSharedPointer>
#include <QTimer>

#include <cstdint>

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QProgressDialog;
class QToolBar;

namespace vx {

class CANCaptureDialog;
struct CANFrameRecord;
class ConfigLoadWidget;
class DeviceList;
class DiscoveryService;
class Gateway;
class IActivity;
class ReconnectDialog;
class SystemStatsDialog;
class TCPClient;
class UDPMulticastClient;

namespace act {
class Capabilities;
class System;
} // namespace act

// The program's only top-level window. It owns the open configuration and the form that
// edits one bus of it, the discovery service, the connection to a gateway with its System
// activity and the activities it runs, the capture receiver, and the dialogs around them.
//
// Its work is split by job over several files: mainwindow.cpp (the frame: menus, tool bars,
// status bar, title, counters, the form and its commands, closing), mainwindowconnection.cpp
// (choosing a device, connecting, capabilities, losing and regaining the link, activity
// hand-over and result routing), mainwindowfiles.cpp (new, open, save, backup),
// mainwindowdevice.cpp (send, retrieve result, erase, firmware update, status, live
// settings, previews), mainwindowcapture.cpp (CAN capture and saving it), mainwindowlog.cpp
// (the diagnostic log) and mainwindowimport.cpp (DBC import from the menu or a dropped file).
//
// Whatever runs a modal window inside a handler guards itself: the connection epoch,
// bumped by every resetConnection, tells after each modal return whether the connection
// the handler started with is still the one there.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Intervals of the window's timers and of the activities it creates; tests shorten them.
    struct Timings {
        int statusIntervalMs = 1000;
        int captureRefreshMs = 33;
        int systemTickMs = 1000;
        int capabilitiesTimeoutMs = 3000;
        int transferTimeoutMs = 5000;
    };

    explicit MainWindow(QWidget *parent = nullptr);
    explicit MainWindow(const Timings &timings, QWidget *parent = nullptr);
    ~MainWindow() override;

    // What the window holds, for its owner and tests.
    DeviceConfigurationPtr configuration() const { return m_configuration; }
    QSharedPointer<Gateway> gateway() const { return m_gateway; }
    bool isFirmwareUpdatePending() const { return m_firmwareUpdatePending; }
    bool isStatusPolling() const { return m_statusPolling; }
    ConfigForm *form() const { return m_form; }

    // Opens a configuration file as File > Open does with the file chosen, once the window has
    // been painted, so that its questions and error boxes appear over the window: the file
    // given on the command line.
    void openWhenShown(const QString &path);

private slots:
    // Connected by name.
    void on_actFileNew_triggered();
    void on_actFileOpen_triggered();
    void on_actFileSave_triggered();
    void on_actFileSaveAs_triggered();
    void on_actSaveCanCapture_triggered();
    void on_actDeviceConnect_triggered();
    void on_actDeviceDisconnect_triggered();
    void on_actDeviceStats_triggered();
    void on_actCanCapture_triggered();
    void on_actRetrieveLogging_triggered();
    void on_actSendConfiguration_triggered();
    void on_actEraseConfiguration_triggered();
    void on_actLayout_triggered();
    void on_actImportDBC_triggered();
    void on_actViewReceive_triggered();
    void on_actViewTransmit_triggered();
    void on_actViewSettings_triggered();
    void on_actViewStatistics_triggered();
    void on_actViewMsgPreview_triggered(bool checked);
    void on_actViewLogging_triggered();
    void on_actHelpTopics_triggered();
    void on_actAbout_triggered();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class LinkState { Idle, Connecting, Connected, Stopping };

    // Frame (mainwindow.cpp).
    void buildActions();
    void buildToolBars();
    void buildStatusBar();
    QAction *addAction(
        QMenu *menu, const char *objectName, const QString &text, const QKeySequence &shortcut = {});
    void setConnectionLabel(const QString &text, const char *colour);
    void setConfigurationUiEnabled(bool enabled);
    void updateTitle(const QString &path);
    void updateCounters();
    void updateModified();
    void showConfiguration();
    void removeForm();
    void showBus(int bus);
    void on_busButton_clicked();
    void setBusButtonName(int bus);
    void on_actAddMessage();
    void on_actAddSignal();
    void on_actForwardMessage();
    void on_actEdit();
    void on_actRemove();
    void previewMessage(int bus, quint32 id, bool ext, bool txRx);
    void disablePreviewMessage();
    void busStatsEnable(int bus);
    void busStatsDisable();
    void configModified(int bus);
    bool transferRunning() const;

    // Connection (mainwindowconnection.cpp).
    DiscoveryService *discovery();
    void on_deviceListClosed();
    void on_deviceDiscovered();
    void on_deviceExpired();
    void refillDeviceList();
    QString chooseLocalAddress();
    void connectToDevice(const Device &device, const QString &localAddress);
    void startConnection(const Device &device, const QString &localAddress);
    void disconnectDevice();
    void on_clientConnected();
    void on_clientDisconnected();
    void on_clientConnectionFailed(const QString &error);
    void on_clientConnectionLost();
    void onCapabilities(const QSharedPointer<act::Capabilities> &capabilities);
    void resetConnection();
    void showReconnectDialog(quint32 serial);
    void closeReconnectDialog();
    void on_reconnectDialogClosed();
    void startActivity(const QSharedPointer<IActivity> &activity, bool routing);
    void finishActivity(const QSharedPointer<IActivity> &activity);
    QSharedPointer<IActivity> activityOf(QObject *sender) const;
    void on_activityCompleted();
    void on_activityError(const QString &msg);
    void on_activityTimedOut();
    void on_activityProgress(int value, const QString &text);
    DeviceConfigurationPtr newGatewayConfiguration();

    // Files (mainwindowfiles.cpp).
    void openConfigurationFile(const QString &path);
    bool closeConfiguration();
    bool saveConfiguration(bool saveAs);
    void backupConfiguration();
    void setConfiguration(const DeviceConfigurationPtr &configuration);

    // Device commands and results (mainwindowdevice.cpp).
    void showTransferDialog(ConfigLoadWidget *dialog);
    void on_configLoadDialogClosed();
    void useRetrievedConfiguration(const ConfigLoadWidget &dialog);
    void onConfigErased();
    void startFirmwareUpdate();
    void onFirmwareCompleted(const QSharedPointer<IActivity> &activity);
    void onFirmwareError(const QSharedPointer<IActivity> &activity, const QString &msg);
    void onFirmwareTimedOut(const QSharedPointer<IActivity> &activity);
    void onFirmwareProgress(const QSharedPointer<IActivity> &activity, int value, const QString &text);
    void onFirmwareCancelled();
    QProgressDialog *showProgress(int maximum, const QString &title);
    void updateProgress(int value, const QString &text);
    void closeProgress();
    void statusTick();
    void onSysStatsReceived();
    void on_statsDialogClosed();
    void onBusSettingChanged(int bus, int set);
    void onBusStatsReceived();
    void onMsgPreviewReceived();

    // CAN capture and saving it (mainwindowcapture.cpp).
    void onCaptureError(const QSharedPointer<IActivity> &activity);
    void captureRefreshTick();
    void on_canCaptureDialogClosed();
    // Ends the capture run as the user does: the device is told to stop while connected.
    void endCapture();
    // Ends the capture run without a word to the device (the link is gone, or it refused).
    void stopCapture();
    void on_canCaptureReceiveRequested(const CANFrameRecord &record, int bus);
    void on_canCaptureForwardRequested(const CANFrameRecord &record, int bus);
    // Adds the frame's message to the bus's receive list as the user asked; false when
    // nothing was added.
    bool addCapturedMessage(const CANFrameRecord &record, int bus);
    void onCaptureSaveProgress(int ctr, int cnt);
    void onCaptureSaveFinished();
    void onCaptureSaveFailed(const QString &error);
    void onCaptureSaveCancelled();
    bool captureSaveShown() const;

    // Diagnostic log (mainwindowlog.cpp).
    void onLogStatus(bool timeout, bool has, bool overflow, uint32_t size);
    void onLogErase(bool success);
    void onLoggingCompleted(const QSharedPointer<IActivity> &activity);
    void onLoggingError(const QSharedPointer<IActivity> &activity, const QString &msg);
    void onLoggingTimedOut(const QSharedPointer<IActivity> &activity);
    void onLoggingProgress(const QSharedPointer<IActivity> &activity, int value, const QString &text);
    void onLoggingCancelled();

    // DBC import (mainwindowimport.cpp).
    void importDbc(const QString &path);
    void importDroppedDbc(const QString &path, const QWeakPointer<DeviceConfiguration> &target);

    Timings m_timings;

    // The open configuration and the form of its selected bus.
    DeviceConfigurationPtr m_configuration;
    QPointer<ConfigForm> m_form;

    // The device being connected or connected, and the local address it was reached from.
    Device m_device;
    QString m_localAddress;
    LinkState m_linkState = LinkState::Idle;
    // A device chosen while another link was still up: connected once that one has ended.
    bool m_hasPendingDevice = false;
    Device m_pendingDevice;
    QString m_pendingLocalAddress;
    quint64 m_connectionEpoch = 0;

    QSharedPointer<Gateway> m_gateway;
    // Made once the window has been painted (or when first needed).
    DiscoveryService *m_discovery = nullptr;
    bool m_discoveryScheduled = false;
    // The file to open after the next paint (openWhenShown).
    QString m_fileToOpen;
    TCPClient *m_client = nullptr;
    UDPMulticastClient *m_captureReceiver = nullptr;
    QSharedPointer<act::System> m_system;
    QList<QSharedPointer<IActivity>> m_activities;

    QPointer<DeviceList> m_deviceList;
    QPointer<ReconnectDialog> m_reconnectDialog;
    QPointer<CANCaptureDialog> m_captureDialog;
    QPointer<SystemStatsDialog> m_statsDialog;
    QPointer<QProgressDialog> m_progress;
    QPointer<ConfigLoadWidget> m_transferDialog;

    QTimer m_statusTimer;
    QTimer m_captureTimer;
    // Of the capture run, for the formats that record them: the gateway's bus count and
    // the wall-clock time the run began.
    int m_captureBusCount = 0;
    QDateTime m_captureStart;
    // The shared progress dialog while it shows a capture being saved.
    QPointer<QProgressDialog> m_captureSaveProgress;
    bool m_statusPolling = false;
    // The user asked for the status: the next statistics open the status dialog.
    bool m_statusRequested = false;
    bool m_firmwareUpdatePending = false;

    // Frame.
    QMenu *m_fileMenu = nullptr;
    QMenu *m_deviceMenu = nullptr;
    QMenu *m_onlineMenu = nullptr;
    QMenu *m_configMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_actDeviceStats = nullptr;
    QAction *m_actViewMsgPreview = nullptr;
    QToolBar *m_mainToolBar = nullptr;
    QToolBar *m_busToolBar = nullptr;
    QButtonGroup *m_busButtons = nullptr;
    QLabel *m_connectionLabel = nullptr;
    QLabel *m_signalsLabel = nullptr;
    QLabel *m_txLabel = nullptr;
    QLabel *m_rxLabel = nullptr;
    QLabel *m_modifiedLabel = nullptr;
};

} // namespace vx
