// The main window's connection flow: choosing a device, connecting, reading the
// capabilities and what follows them, losing and regaining the link, and the hand-over and
// result routing of the activities that run on the connection.
#include "ui/mainwindow.h"

#include "app/prompt.h"
#include "app/trace.h"
#include "link/capabilities.h"
#include "link/discoveryservice.h"
#include "link/firmwarepackage.h"
#include "link/gateway.h"
#include "link/system.h"
#include "link/tcpclient.h"
#include "ops/canforward.h"
#include "ops/firmware.h"
#include "ops/logging.h"
#include "ops/udpmulticastclient.h"
#include "ui/configloadwidget.h"
#include "ui/devicelist.h"
#include "ui/itemselection.h"
#include "ui/modal.h"
#include "ui/reconnectdialog.h"
#include "ui/systemstatsdialog.h"

#include <QNetworkInterface>

namespace vx {

// Only one device list can be open at a time. While m_deviceList is set, a second trigger does
// nothing. Both accepted and rejected lead to on_deviceListClosed, which clears the pointer again,
// so closing the list either way allows a new one.
void MainWindow::on_actDeviceConnect_triggered()
{
    if (m_deviceList)
        return;
    m_deviceList = new DeviceList(this);
    // The list is filled from discovery before it is shown. After that, refillDeviceList keeps it
    // current as devices are discovered or expire.
    refillDeviceList();
    connect(m_deviceList, &QDialog::accepted, this, &MainWindow::on_deviceListClosed);
    connect(m_deviceList, &QDialog::rejected, this, &MainWindow::on_deviceListClosed);
    m_deviceList->show();
}

void MainWindow::on_actDeviceDisconnect_triggered()
{
    disconnectDevice();
}

// Called on every discovery and expiry. It does nothing while no device list is open.
void MainWindow::refillDeviceList()
{
    if (m_deviceList)
        m_deviceList->fill(discovery()->aliveDevices());
}

void MainWindow::on_deviceExpired()
{
    refillDeviceList();
}

// Collects the non-loopback IPv6 addresses of all interfaces. With none or one, it returns an
// empty string without asking. With two or more, the user picks one, and cancelling also yields an
// empty string. The caller passes the result on to the client as it is.
QString MainWindow::chooseLocalAddress()
{
    QStringList addresses;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol && !address.isLoopback())
            addresses << address.toString();
    }
    if (addresses.size() <= 1)
        return QString();
    ItemSelection selection(addresses, this);
    if (execModal(&selection) != QDialog::Accepted)
        return QString();
    return selection.chosen();
}

void MainWindow::on_deviceListClosed()
{
    // The pointer is cleared before anything else, so a second close signal, or a reentrant call
    // from the modal prompts below, finds nothing and returns.
    DeviceList *list = m_deviceList;
    m_deviceList = nullptr;
    if (!list)
        return;
    // Cut loose from this window so that the other of accepted and rejected cannot run this again.
    // deleteLater keeps the object alive long enough for result() and selectedName() to be read
    // below.
    list->disconnect(this);
    list->deleteLater();
    const QString name = list->result() == QDialog::Accepted ? list->selectedName() : QString();
    if (name.isEmpty())
        return;
    Device device;
    // The device may have expired between listing and closing. If the name is no longer known to
    // discovery, nothing happens.
    if (!discovery()->findByName(name, &device))
        return;
    // The local address is chosen before any firmware prompt, so a cancelled selection still goes
    // ahead with an empty address.
    const QString localAddress = chooseLocalAddress();
    if (device.needsFirmware) {
        // A device waiting for firmware but without a serial number is refused outright. Any other
        // such device needs an explicit Ok, and the prompt's default is Cancel.
        if (device.serialNumber == Device::NoSerial) {
            ask(Prompt { QStringLiteral("Information"),
                QStringLiteral(
                    "Cannot connect to this device as it has not yet received factory programming."),
                Ok, PromptIcon::Warning, Ok });
            return;
        }
        const int answer = ask(Prompt { QStringLiteral("Confirm?"),
            QStringLiteral("Firmware will be sent to provision this device. Confirm?"), Ok | Cancel,
            PromptIcon::Question, Cancel });
        if (answer != Ok)
            return;
    }
    connectToDevice(device, localAddress);
}

void MainWindow::connectToDevice(const Device &device, const QString &localAddress)
{
    // Only an idle link starts at once. Any other state (connecting, connected, stopping) defers
    // the new device until the old link has ended.
    if (m_linkState == LinkState::Idle) {
        startConnection(device, localAddress);
        return;
    }
    // The old link reports its end first; the new one starts from there, so that its
    // disconnected() can never reset the new connection.
    m_hasPendingDevice = true;
    // The pending device is picked up by on_clientDisconnected or on_clientConnectionFailed.
    // on_clientConnected ends a link that completes while a device is pending.
    m_pendingDevice = device;
    m_pendingLocalAddress = localAddress;
    disconnectDevice();
}

void MainWindow::startConnection(const Device &device, const QString &localAddress)
{
    // m_localAddress is also what on_deviceDiscovered reuses when it reconnects to the same
    // gateway.
    m_device = device;
    m_localAddress = localAddress;
    if (!m_client->connectToDevice(device.endpoint(), localAddress)) {
        traceLog(1, "vx::MainWindow::startConnection: a connection is still running");
        return;
    }
    // The state moves to Connecting only once the client has taken the request. A refused request
    // leaves the previous state in place.
    m_linkState = LinkState::Connecting;
}

void MainWindow::disconnectDevice()
{
    // With no open link there is nothing to stop. Otherwise Stopping holds until the client's
    // disconnected signal sets Idle.
    if (!m_client->isConnected())
        return;
    m_linkState = LinkState::Stopping;
    m_client->stop();
}

void MainWindow::on_clientConnected()
{
    traceLog(0, "Client connected.");
    setConnectionLabel(QStringLiteral("Connected."), "green");
    m_linkState = LinkState::Connected;
    // A newer device was requested while this link was being set up. The link is ended at once,
    // and on_clientDisconnected then starts the pending one.
    if (m_hasPendingDevice) {
        disconnectDevice();
        return;
    }
    // Read before the dialog is closed. An open reconnect dialog is the only sign that this link
    // is a return of an earlier one.
    const bool reconnecting = !m_reconnectDialog.isNull();
    closeReconnectDialog();
    // A device in boot-loader mode gets neither System nor Capabilities activities. It goes
    // straight to the firmware update.
    if (m_device.needsFirmware) {
        startFirmwareUpdate();
        return;
    }
    // The System activity carries the periodic status, statistics, previews and erase results. Its
    // signals are wired before it starts, so none of its first reports is missed.
    m_system = makeActivity<act::System>(m_client, 0, m_timings.systemTickMs);
    act::System *system = m_system.data();
    connect(system, &act::System::logStatus, this, &MainWindow::onLogStatus);
    connect(system, &act::System::logErase, this, &MainWindow::onLogErase);
    connect(system, &act::System::sysStatsReceived, this, &MainWindow::onSysStatsReceived);
    connect(system, &act::System::msgPrevReceived, this, &MainWindow::onMsgPreviewReceived);
    connect(system, &act::System::busStatsReceived, this, &MainWindow::onBusStatsReceived);
    connect(system, &act::System::configErased, this, &MainWindow::onConfigErased);
    startActivity(m_system, true);
    // The capabilities reply arrives through on_activityCompleted in onCapabilities. A time-out
    // arrives in on_activityTimedOut, which drops the link.
    auto capabilities = makeActivity<act::Capabilities>(m_client, m_timings.capabilitiesTimeoutMs);
    capabilities->setReconnecting(reconnecting);
    startActivity(capabilities, true);
    capabilities->request();
    m_statusTimer.start();
}

void MainWindow::onCapabilities(const QSharedPointer<act::Capabilities> &capabilities)
{
    capabilities->traceDescription();
    const FirmwarePackage package = FirmwarePackage::load(QLatin1String(FirmwarePackage::CarriedPath));
    m_gateway = QSharedPointer<Gateway>::create(m_device);
    m_gateway->setCapabilities(capabilities->message());
    capabilities->stopTimer();
    const DeviceVersion &version = m_gateway->version();
    if (capabilities->reconnecting() && package.isValid() && version == package.version()) {
        m_gateway->setConfiguration(m_configuration);
        updateCounters();
        return;
    }

    // resetConnection increments m_connectionEpoch, so a change across a prompt means the link
    // ended while the prompt was open.
    const quint64 epoch = m_connectionEpoch;
    if (!closeConfiguration()) {
        // The user wanted the open configuration saved and that did not happen: it stays
        // open, and the device is left rather than offered a configuration in its place.
        if (epoch == m_connectionEpoch)
            disconnectDevice();
        return;
    }
    if (epoch != m_connectionEpoch)
        return;
    const VersionOrder order = compareVersions(version, package.version());
    const bool updateNeeded = package.isValid() && order == VersionOrder::DeviceOlder;
    if (package.isValid() && order == VersionOrder::DeviceNewer) {
        inform(QStringLiteral("Error"),
            QStringLiteral("This device is running a newer firmware version than what is supported by the "
                           "software. Update software to a version that supports at least %1.%2.%3b%4")
                .arg(version.major)
                .arg(version.minor)
                .arg(version.patch)
                .arg(version.build));
        if (epoch == m_connectionEpoch)
            disconnectDevice();
        return;
    }

    // Any answer other than No starts the retrieval. m_firmwareUpdatePending then tells
    // useRetrievedConfiguration to start the update once the configuration has been fetched.
    if (m_gateway->capabilities().hasConfig) {
        const QString question = updateNeeded
            ? QStringLiteral("This device has a configuration stored. It is recommended to retrieve it as a "
                             "firmware update is necessary to connect to the device. Proceed?")
            : QStringLiteral("Device has a configuration stored, do you wish to retrieve?");
        const int answer = ask(
            Prompt { QStringLiteral("Download Config"), question, Yes | No, PromptIcon::Question, Yes });
        if (epoch != m_connectionEpoch)
            return;
        if (answer != No) {
            showTransferDialog(new ConfigLoadWidget(m_client, this, m_timings.transferTimeoutMs));
            m_firmwareUpdatePending = updateNeeded;
            return;
        }
        // Declining the retrieval when an update is needed leaves the device rather than update it
        // without a copy of its configuration.
        if (updateNeeded) {
            disconnectDevice();
            return;
        }
    } else if (updateNeeded) {
        // With no stored configuration, the update starts and an empty configuration is still set
        // up below.
        startFirmwareUpdate();
    }
    setConfiguration(newGatewayConfiguration());
    showConfiguration();
    updateModified();
    updateCounters();
}

DeviceConfigurationPtr MainWindow::newGatewayConfiguration()
{
    // Sized to the gateway's bus count, or to zero buses when no gateway is left. It is attached
    // to the gateway when there is one.
    auto configuration = DeviceConfigurationPtr::create(m_gateway ? m_gateway->busCount() : 0);
    if (m_gateway)
        m_gateway->setConfiguration(configuration);
    return configuration;
}

void MainWindow::on_clientConnectionFailed(const QString &error)
{
    traceLog(0, QStringLiteral("Connection to client failed: ") + error);
    // Without a reconnect dialog this was a first attempt, so only the label changes.
    if (!m_reconnectDialog)
        setConnectionLabel(QStringLiteral("Connection failed..."), "orange");
    else
        // Listed again before it listened again (a restart takes a while): it must announce
        // itself once more, which tries again.
        discovery()->removeBySerial(m_reconnectDialog->serial());
    // A failed attempt never reached Connected, so the link is idle at once, and a device
    // requested meanwhile starts here.
    m_linkState = LinkState::Idle;
    if (m_hasPendingDevice) {
        m_hasPendingDevice = false;
        startConnection(m_pendingDevice, m_pendingLocalAddress);
    }
}

void MainWindow::on_clientConnectionLost()
{
    // Both values are read before resetConnection clears m_device.
    const quint32 serial = m_device.serialNumber;
    const bool bootLoader = m_device.needsFirmware;
    traceLog(0, "Connection to client %d lost.", int(serial));
    setConnectionLabel(QStringLiteral("Disconnected."), "red");
    resetConnection();
    // disconnected() follows.
    m_linkState = LinkState::Stopping;
    // A device that was in boot-loader mode gets no reconnect dialog.
    if (!bootLoader)
        showReconnectDialog(serial);
}

void MainWindow::on_clientDisconnected()
{
    traceLog(0, "Client disconnected.");
    setConnectionLabel(QStringLiteral("Disconnected."), "red");
    // After a loss, resetConnection runs a second time here. Each call increments the epoch again,
    // which only makes older saved epochs staler.
    resetConnection();
    m_linkState = LinkState::Idle;
    if (m_hasPendingDevice) {
        m_hasPendingDevice = false;
        startConnection(m_pendingDevice, m_pendingLocalAddress);
        return;
    }
    // A gateway that announced itself again while the old link was still ending.
    if (m_reconnectDialog)
        on_deviceDiscovered();
}

void MainWindow::resetConnection()
{
    // Every epoch saved before a modal prompt is now stale, so code resuming after that prompt
    // stops instead of acting on a link that is gone.
    ++m_connectionEpoch;
    stopCapture();
    if (m_statsDialog) {
        // Closed by the window, not by the user: the close handler does not run.
        m_statsDialog->disconnect(this);
        m_statsDialog->close();
        m_statsDialog->deleteLater();
        m_statsDialog = nullptr;
    }
    // Cleared so that a late statistics answer neither opens the dialog nor keeps polling.
    m_statusPolling = false;
    m_statusRequested = false;
    if (m_system)
        m_system->stopTimer();
    m_system.reset();
    m_gateway.reset();
    // A device with a name was taken from discovery. Removing it means only a fresh announcement
    // lists it again, which is what on_deviceDiscovered waits for.
    if (!m_device.name.isEmpty())
        discovery()->removeBySerial(m_device.serialNumber);
    m_device = Device();
    m_statusTimer.stop();
    // What still runs belongs to the link that ended: its time-outs must report nothing.
    for (const QSharedPointer<IActivity> &activity : std::as_const(m_activities)) {
        activity->disconnect(this);
        if (auto *firmware = qobject_cast<act::Firmware *>(activity.data()))
            firmware->stop();
        else if (auto *logging = qobject_cast<act::Logging *>(activity.data()))
            logging->stopTimer();
        else if (auto *capabilities = qobject_cast<act::Capabilities *>(activity.data()))
            capabilities->stopTimer();
    }
    // With the list empty, activityOf finds none of the old activities, so their late signals are
    // dropped.
    m_activities.clear();
    closeProgress();
    // Cleared last, so that the reconnect dialog that may follow is not suppressed.
    m_firmwareUpdatePending = false;
}

void MainWindow::showReconnectDialog(quint32 serial)
{
    // At most one dialog is shown. It is not shown while a firmware update waits on a
    // configuration retrieval.
    if (m_firmwareUpdatePending || m_reconnectDialog)
        return;
    m_reconnectDialog = new ReconnectDialog(serial, this);
    connect(m_reconnectDialog, &QDialog::rejected, this, &MainWindow::on_reconnectDialogClosed);
    connect(m_reconnectDialog, &QDialog::accepted, this, &MainWindow::on_reconnectDialogClosed);
    m_reconnectDialog->show();
}

void MainWindow::closeReconnectDialog()
{
    if (!m_reconnectDialog)
        return;
    // Closed by the window: the user's Cancel handler does not run.
    m_reconnectDialog->disconnect(this);
    m_reconnectDialog->hide();
    m_reconnectDialog->deleteLater();
    m_reconnectDialog = nullptr;
}

// The user dismissed the dialog. With the pointer cleared, on_deviceDiscovered no longer
// reconnects on its own.
void MainWindow::on_reconnectDialogClosed()
{
    if (!m_reconnectDialog)
        return;
    m_reconnectDialog->disconnect(this);
    m_reconnectDialog->deleteLater();
    m_reconnectDialog = nullptr;
}

void MainWindow::on_deviceDiscovered()
{
    refillDeviceList();
    // It reconnects only when the user is still waiting in the reconnect dialog and the old link
    // has fully ended. Otherwise on_clientDisconnected calls this again once it has.
    if (!m_reconnectDialog || m_linkState != LinkState::Idle)
        return;
    Device device;
    if (!discovery()->findBySerial(m_reconnectDialog->serial(), &device))
        return;
    // The dialog stays open until on_clientConnected closes it. A failed attempt keeps it open for
    // the next announcement.
    startConnection(device, m_localAddress);
    traceLog(1, "Attempting to reconnect...");
}

void MainWindow::startActivity(const QSharedPointer<IActivity> &activity, bool routing)
{
    // Activities whose results reach the window through some other object, such as a transfer
    // dialog, are started without routing.
    if (routing) {
        IActivity *a = activity.data();
        connect(a, &IActivity::completed, this, &MainWindow::on_activityCompleted);
        connect(a, &IActivity::error, this, &MainWindow::on_activityError);
        connect(a, &IActivity::timedOut, this, &MainWindow::on_activityTimedOut);
        connect(a, &IActivity::progress, this, &MainWindow::on_activityProgress);
    }
    m_client->addActivity(activity);
    // m_activities is the list that activityOf and resetConnection go by.
    m_activities.append(activity);
}

void MainWindow::finishActivity(const QSharedPointer<IActivity> &activity)
{
    if (!activity)
        return;
    // Clearing m_system here makes System-only commands return early once that activity has ended.
    // A null activity is ignored.
    if (activity == m_system)
        m_system.reset();
    m_client->removeActivity(activity);
    m_activities.removeAll(activity);
}

QSharedPointer<IActivity> MainWindow::activityOf(QObject *sender) const
{
    // Only activities of the current connection count: a late signal of one that ended
    // with an earlier link finds nothing here.
    for (const QSharedPointer<IActivity> &activity : m_activities) {
        if (activity.data() == sender)
            return activity;
    }
    return {};
}

void MainWindow::on_activityCompleted()
{
    const QSharedPointer<IActivity> activity = activityOf(sender());
    if (!activity)
        return;
    // The client drops the activity before its handler runs, since the handler may open modal
    // prompts. Kinds without a case here are only finished.
    m_client->removeActivity(activity);
    const QMetaObject *kind = activity->type();
    if (kind == &act::Capabilities::staticMetaObject)
        onCapabilities(activity.staticCast<act::Capabilities>());
    else if (kind == &act::Logging::staticMetaObject)
        onLoggingCompleted(activity);
    else if (kind == &act::Firmware::staticMetaObject)
        onFirmwareCompleted(activity);
    // Runs even when the handler ended the link. removeAll then finds nothing, because
    // resetConnection already emptied the list.
    finishActivity(activity);
}

void MainWindow::on_activityError(const QString &msg)
{
    const QSharedPointer<IActivity> activity = activityOf(sender());
    if (!activity)
        return;
    const QMetaObject *kind = activity->type();
    // An error of the System activity is only reported. It stays registered and keeps running.
    if (kind == &act::System::staticMetaObject) {
        inform(QStringLiteral("Error"), msg);
        return;
    }
    m_client->removeActivity(activity);
    if (kind == &act::CANForward::staticMetaObject)
        onCaptureError(activity);
    else if (kind == &act::Logging::staticMetaObject)
        onLoggingError(activity, msg);
    else if (kind == &act::Firmware::staticMetaObject)
        onFirmwareError(activity, msg);
    finishActivity(activity);
}

void MainWindow::on_activityTimedOut()
{
    const QSharedPointer<IActivity> activity = activityOf(sender());
    if (!activity)
        return;
    m_client->removeActivity(activity);
    const QMetaObject *kind = activity->type();
    // A missing capabilities reply ends the link before the message is shown.
    if (kind == &act::Capabilities::staticMetaObject) {
        traceLog(1, "vx::MainWindow::capabilitiesTimeout");
        disconnectDevice();
        inform(QStringLiteral("Error"), QStringLiteral("Failed to fetch device status information."));
    } else if (kind == &act::System::staticMetaObject) {
        // The serial is taken from the gateway when it exists, else from the device connected to.
        const quint32 serial = m_gateway ? m_gateway->device().serialNumber : m_device.serialNumber;
        // Shown before the link goes down, so that the gateway's return is awaited at once.
        showReconnectDialog(serial);
        disconnectDevice();
    } else if (kind == &act::Logging::staticMetaObject) {
        onLoggingTimedOut(activity);
    } else if (kind == &act::Firmware::staticMetaObject) {
        onFirmwareTimedOut(activity);
    }
    finishActivity(activity);
}

void MainWindow::on_activityProgress(int value, const QString &text)
{
    const QSharedPointer<IActivity> activity = activityOf(sender());
    if (!activity)
        return;
    const QMetaObject *kind = activity->type();
    // Progress only passes the value on. The activity keeps running.
    if (kind == &act::Logging::staticMetaObject)
        onLoggingProgress(activity, value, text);
    else if (kind == &act::Firmware::staticMetaObject)
        onFirmwareProgress(activity, value, text);
}

} // namespace vx
