// The main window's commands on the connected device and their results: send, the result of
// a send or retrieval, erase, firmware update with the shared progress dialog, the status
// dialog with its polling, live bus settings, bus statistics and message previews.
#include "ui/mainwindow.h"

#include "app/paths.h"
#include "app/prompt.h"
#include "app/trace.h"
#include "config/configfile.h"
#include "config/configimage.h"
#include "config/dlctable.h"
#include "link/firmwarepackage.h"
#include "link/gateway.h"
#include "link/system.h"
#include "link/tcpclient.h"
#include "ops/firmware.h"
#include "ui/configform.h"
#include "ui/configloadwidget.h"
#include "ui/reportwidget.h"
#include "ui/systemstatsdialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>

namespace vx {

namespace {

// Converts the device's reported limits to ints in the order DeviceLimits takes them, for
// checkAgainstDevice.
DeviceLimits limitsOf(const Gateway &gateway)
{
    const DeviceCapabilities &c = gateway.capabilities();
    return { int(c.busCount), int(c.maxTx), int(c.maxRx), int(c.maxSignals) };
}

} // namespace

void MainWindow::on_actSendConfiguration_triggered()
{
    // Nothing is sent without a gateway, an open link, a configuration, or while another transfer
    // runs.
    if (!m_gateway || !m_client->isConnected() || !m_configuration || transferRunning())
        return;
    QStringList problems;
    if (!m_configuration->checkAgainstDevice(limitsOf(*m_gateway), problems)) {
        // The problems are shown without blocking, and nothing is sent.
        auto *report = new ReportWidget(problems);
        // A report left open does not keep the program running once the main window closes.
        report->setAttribute(Qt::WA_QuitOnClose, false);
        report->show();
        return;
    }
    const quint64 epoch = m_connectionEpoch;
    const bool backup = confirm(QStringLiteral("Confirm?"),
        QStringLiteral("Back up a copy of the software configuration to the device?"));
    // The prompt may outlive the link or the configuration, so both are checked again.
    if (epoch != m_connectionEpoch || !m_configuration)
        return;
    // The text is generated even without a backup, so that a configuration that cannot be written
    // out is never sent. It is only sent when the user chose the backup.
    ConfigFile text { QString() };
    if (!text.generate(m_configuration)) {
        inform(QStringLiteral("Error"), QStringLiteral("Failed to generate configuration data."));
        return;
    }
    ConfigImage image(m_configuration);
    const QByteArray deviceConfig = image.build();
    const QByteArray userConfig = backup ? text.text().toUtf8() : QByteArray();
    showTransferDialog(
        new ConfigLoadWidget(userConfig, deviceConfig, m_client, this, m_timings.transferTimeoutMs));
}

namespace {
// The connection a transfer dialog was opened for.
const char *const TransferEpochProperty = "connectionEpoch";
} // namespace

void MainWindow::showTransferDialog(ConfigLoadWidget *dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
    // The epoch is stored on the dialog itself, so that its close handler can tell whether the
    // link it was opened for still exists.
    dialog->setProperty(TransferEpochProperty, m_connectionEpoch);
    m_transferDialog = dialog;
    // Queued, so that the close handler runs after the dialog has finished emitting and not from
    // inside its own accept or reject.
    connect(dialog, &QDialog::accepted, this, &MainWindow::on_configLoadDialogClosed, Qt::QueuedConnection);
    connect(dialog, &QDialog::rejected, this, &MainWindow::on_configLoadDialogClosed, Qt::QueuedConnection);
    // The dialog reports the transfer itself, so the activity is not routed through the window.
    startActivity(dialog->activity(), false);
    dialog->show();
}

void MainWindow::on_configLoadDialogClosed()
{
    auto *dialog = qobject_cast<ConfigLoadWidget *>(sender());
    if (!dialog)
        return;
    // Whatever follows runs modal boxes: the dialog must neither close this twice nor go away
    // under it.
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
    if (m_transferDialog == dialog)
        m_transferDialog = nullptr;
    // The activity is finished even for a stale dialog, so that it leaves the client and the
    // activity list.
    finishActivity(dialog->activity());
    // A dialog left open from an earlier connection only goes away: what it would do next
    // (reset the gateway, replace the configuration) belongs to a link that is gone.
    if (dialog->property(TransferEpochProperty).toULongLong() != m_connectionEpoch)
        return;

    // A retrieval is handled whether or not it completed, since an incomplete one still decides
    // between a new configuration and leaving the device.
    if (dialog->mode() == ConfigLoadWidget::Mode::Retrieve) {
        useRetrievedConfiguration(*dialog);
        return;
    }
    if (!dialog->isCompleted())
        return;
    const quint64 epoch = m_connectionEpoch;
    const int answer = ask(Prompt { QStringLiteral("Success"),
        QStringLiteral("Configuration has been sent to the device. The device must be reset to apply new "
                       "settings. Do this now?"),
        Yes | No, PromptIcon::Information, No });
    // The default answer is No. The device is reset only while this link and its System activity
    // still exist, and the reconnect dialog is shown first so that the gateway's return is picked
    // up.
    if (answer != Yes || epoch != m_connectionEpoch || !m_system)
        return;
    m_system->applyConfiguration();
    showReconnectDialog(m_device.serialNumber);
    disconnectDevice();
}

void MainWindow::useRetrievedConfiguration(const ConfigLoadWidget &dialog)
{
    const quint64 epoch = m_connectionEpoch;
    // An incomplete retrieval with an update pending leaves the device. Without the backup, no
    // update is made.
    if (!dialog.isCompleted()) {
        if (m_firmwareUpdatePending) {
            m_gateway.reset();
            disconnectDevice();
            return;
        }
        if (!m_gateway)
            return;
        setConfiguration(newGatewayConfiguration());
        updateModified();
        updateCounters();
        showConfiguration();
        return;
    }
    // The link went down after the transfer: there is no device left to load for.
    if (!m_gateway)
        return;

    // The fetched bytes are checked before use. Corrupt data loads nothing and leaves the open
    // configuration as it was.
    ConfigFile fetched(dialog.buffer(), dialog.retrievedSize(), dialog.crc());
    if (!fetched.valid()) {
        inform(QStringLiteral("Download Config"),
            QStringLiteral("Device configuration is corrupt, will not attemp to load."));
        return;
    }
    DeviceConfigurationPtr configuration = fetched.read();
    bool converted = false;
    // Unreadable contents give way to an empty configuration for this device once the message has
    // been shown.
    if (!configuration) {
        inform(QStringLiteral("Load Config"),
            QStringLiteral("Failed to load device configuration: %1").arg(fetched.error()));
        if (epoch != m_connectionEpoch)
            return;
        configuration = newGatewayConfiguration();
    } else if (configuration->busCount() != m_gateway->busCount()) {
        const int answer = ask(Prompt { QStringLiteral("Load Config"),
            QStringLiteral(
                "The loaded configuration is not for this device (Varo/Lumo). Do you want to convert "
                "this to be usable on this device?"),
            Yes | No, PromptIcon::Information, No });
        if (epoch != m_connectionEpoch)
            return;
        if (answer == Yes) {
            configuration->convertEdition();
            // Belongs to no file and has changes to save; never matched against one.
            for (const BusPtr &bus : configuration->buses())
                bus->setModified();
            converted = true;
        } else {
            configuration = newGatewayConfiguration();
        }
    }
    setConfiguration(configuration);

    bool matched = false;
    const QString name = QFileInfo(configuration->name()).fileName();
    // A file on disk counts as the source only when it has the same name and a non-empty digest
    // equal to the retrieved one. Converted configurations are never matched.
    if (!converted && !name.isEmpty() && configFileExists(name)) {
        const QString path = configFilePath(name);
        ConfigFile disk(path);
        const QByteArray digest = fetched.digest();
        if (!digest.isEmpty() && digest == disk.digest()) {
            configuration->setFilePath(path);
            matched = true;
            updateTitle(path);
            inform(QStringLiteral("Information"),
                QStringLiteral(
                    "Retrieved device configuration matches a file found on disk: %1. Using this file "
                    "since it is a match.")
                    .arg(path));
            if (epoch != m_connectionEpoch)
                return;
        }
    }
    // The configuration is backed up before the update unless a matching file already holds it.
    if (m_firmwareUpdatePending) {
        if (!matched)
            backupConfiguration();
        if (epoch != m_connectionEpoch)
            return;
        startFirmwareUpdate();
    }
    updateTitle(configuration->filePath());
    updateModified();
    updateCounters();
    showConfiguration();
}

void MainWindow::on_actEraseConfiguration_triggered()
{
    // Without the System activity there is no way to send the erase.
    if (!m_system)
        return;
    const quint64 epoch = m_connectionEpoch;
    if (!confirm(QStringLiteral("Confirm?"),
            QStringLiteral("Are you sure you want to erase the configuration on the device?")))
        return;
    // The result arrives later through the System activity's configErased signal, in
    // onConfigErased.
    if (epoch == m_connectionEpoch && m_system)
        m_system->eraseConfiguration();
}

void MainWindow::onConfigErased()
{
    inform(QStringLiteral("Information"), QStringLiteral("Configuration erased."));
}

void MainWindow::startFirmwareUpdate()
{
    const FirmwarePackage package = FirmwarePackage::load(QLatin1String(FirmwarePackage::CarriedPath));
    // A missing, invalid or boot-loader package is refused before any activity is created.
    if (!package.isValid() || package.isBootloader()) {
        ask(Prompt { QStringLiteral("Error"), QStringLiteral("Firmware package appears to be corrupt."), Ok,
            PromptIcon::Critical, Ok });
        return;
    }
    traceLog(1, "FW Size: %d\n", int(package.bytes().size()));
    auto firmware = makeActivity<act::Firmware>(package.bytes(), m_client, m_timings.transferTimeoutMs);
    startActivity(firmware, true);
    // The range is the package size in bytes, so the progress values are byte counts.
    QProgressDialog *progress
        = showProgress(int(package.bytes().size()), QStringLiteral("Firmware update..."));
    progress->setLabelText(QStringLiteral("Preparing..."));
    connect(progress, &QProgressDialog::canceled, this, &MainWindow::onFirmwareCancelled);
    // Started only after the progress dialog and its cancel handler exist, so the first report has
    // somewhere to go.
    firmware->start();
}

void MainWindow::onFirmwareCompleted(const QSharedPointer<IActivity> &activity)
{
    activity.staticCast<act::Firmware>()->stop();
    closeProgress();
    // The success message is modal, so the epoch shows whether the link survived it.
    const quint64 epoch = m_connectionEpoch;
    inform(QStringLiteral("Success"),
        QStringLiteral(
            "Firmware has been sent to the device. Device will be restarted to apply the update. Do "
            "not power off the device, connection will be restored once the update is complete."));
    // A link lost meanwhile took the device's restart with it.
    if (epoch != m_connectionEpoch)
        return;
    // A running firmware restarts through its System activity. The link loss that follows brings
    // up the reconnect dialog, which the cleared flag no longer blocks.
    if (m_system) {
        m_system->restartDevice();
        m_firmwareUpdatePending = false;
        return;
    }
    // Boot-loader mode: no System activity; the gateway comes back running the firmware.
    m_client->sendRestart();
    showReconnectDialog(m_device.serialNumber);
    disconnectDevice();
}

void MainWindow::onFirmwareError(const QSharedPointer<IActivity> &activity, const QString &msg)
{
    activity.staticCast<act::Firmware>()->stop();
    closeProgress();
    inform(QStringLiteral("Error"), msg);
}

void MainWindow::onFirmwareTimedOut(const QSharedPointer<IActivity> &activity)
{
    activity.staticCast<act::Firmware>()->stop();
    closeProgress();
    inform(
        QStringLiteral("Error"), QStringLiteral("Connection timeout while transmitting package to device."));
}

void MainWindow::onFirmwareProgress(const QSharedPointer<IActivity> &activity, int value, const QString &text)
{
    // Each report restarts the time-out, so it measures silence between reports rather than the
    // length of the whole transfer.
    activity.staticCast<act::Firmware>()->restartTimer();
    updateProgress(value, text);
}

void MainWindow::onFirmwareCancelled()
{
    // The user stops the update: the device drops what it received and keeps its firmware.
    QSharedPointer<IActivity> running;
    // The last Firmware activity in the list is the one stopped.
    for (const QSharedPointer<IActivity> &activity : std::as_const(m_activities)) {
        if (activity->type() == &act::Firmware::staticMetaObject)
            running = activity;
    }
    // The progress dialog closes even when no update is running.
    closeProgress();
    if (!running)
        return;
    running.staticCast<act::Firmware>()->stop();
    finishActivity(running);
    traceLog(0, "Firmware update cancelled.");
}

QProgressDialog *MainWindow::showProgress(int maximum, const QString &title)
{
    // Only one progress dialog exists. A new one replaces the old.
    closeProgress();
    auto *progress = new QProgressDialog(this);
    progress->setObjectName(QStringLiteral("ProgressDialog"));
    // Not modal: a modal progress dialog runs the event loop inside setValue, where a
    // handler could end the very operation it reports on.
    progress->setWindowModality(Qt::NonModal);
    progress->setLabelText(QString());
    progress->setCancelButtonText(QStringLiteral("Cancel"));
    // A bar of our own, so that screen readers name it by what it measures.
    auto *bar = new QProgressBar(progress);
    bar->setAccessibleName(title);
    progress->setBar(bar);
    progress->setRange(0, maximum);
    // Reaching the maximum neither resets nor hides the dialog. Only closeProgress ends it.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    // A zero minimum duration shows the dialog at once instead of after a delay.
    progress->setMinimumDuration(0);
    progress->setWindowTitle(title);
    progress->setValue(0);
    progress->show();
    m_progress = progress;
    return progress;
}

void MainWindow::updateProgress(int value, const QString &text)
{
    // A QPointer is used because a handler reached during setValue can close the dialog. It is
    // checked again before the label is set.
    QPointer<QProgressDialog> progress = m_progress;
    if (!progress)
        return;
    progress->setValue(value);
    if (!progress)
        return;
    if (!text.isEmpty())
        progress->setLabelText(text);
}

void MainWindow::closeProgress()
{
    // The member is cleared first, so a nested call finds nothing. The disconnect keeps a canceled
    // signal raised while closing from reaching onFirmwareCancelled.
    QProgressDialog *progress = m_progress;
    m_progress = nullptr;
    if (!progress)
        return;
    progress->disconnect(this);
    progress->hide();
    progress->deleteLater();
}

void MainWindow::on_actDeviceStats_triggered()
{
    if (!m_client->isConnected() || !m_system)
        return;
    // Marks the answer as asked for. Only then does onSysStatsReceived open the dialog.
    m_statusRequested = true;
    m_system->requestSystemStats();
}

void MainWindow::statusTick()
{
    // The timer ticks throughout the link, but requests go out only while the statistics dialog is
    // open.
    if (m_statusPolling && m_system)
        m_system->requestSystemStats();
}

void MainWindow::onSysStatsReceived()
{
    if (!m_system || !m_gateway)
        return;
    const SystemStats stats = m_system->lastSystemStats();
    if (m_statsDialog) {
        m_statsDialog->update(stats);
        return;
    }
    // A late answer to polling after the dialog closed must not open it again.
    if (!m_statusRequested)
        return;
    m_statusRequested = false;
    m_statusPolling = true;
    // Opening the dialog also starts the polling, which then updates it on each answer.
    m_statsDialog = new SystemStatsDialog(stats, m_gateway->recordedBusCount(), this);
    connect(m_statsDialog, &QDialog::accepted, this, &MainWindow::on_statsDialogClosed);
    connect(m_statsDialog, &QDialog::rejected, this, &MainWindow::on_statsDialogClosed);
    m_statsDialog->show();
}

void MainWindow::on_statsDialogClosed()
{
    if (m_statsDialog) {
        m_statsDialog->disconnect(this);
        m_statsDialog->deleteLater();
        m_statsDialog = nullptr;
    }
    // Closing the dialog stops the polling. Answers still underway find no dialog and no request,
    // and are dropped.
    m_statusPolling = false;
}

void MainWindow::onBusSettingChanged(int bus, int set)
{
    const BusPtr record = m_configuration ? m_configuration->bus(bus) : BusPtr();
    if (!record)
        return;
    // A settings change is a change of the configuration like any other.
    record->setModified();
    updateModified();
    const BusSettings &settings = record->settings();
    // A name change only relabels the bus button.
    if (set == BusSettings::Name) {
        setBusButtonName(bus);
        return;
    }
    if (!m_system)
        return;
    // Only these five settings reach the device live, and only while the System activity exists.
    const quint8 b = quint8(bus);
    switch (set) {
    case BusSettings::Termination:
        m_system->setBusSetting(b, act::System::SettingTermination, settings.termination());
        break;
    case BusSettings::SendStats:
        m_system->setBusSetting(b, act::System::SettingSendStats, settings.sendStats());
        break;
    case BusSettings::StatsId:
        m_system->setBusSetting(b, act::System::SettingStatsId, uint(settings.statsId()));
        break;
    case BusSettings::TxEnable:
        m_system->setBusSetting(b, act::System::SettingTxEnable, settings.txEnable());
        break;
    case BusSettings::BusLoad:
        m_system->setBusSetting(b, act::System::SettingBusLoad, settings.busLoad());
        break;
    default:
        // Mode, rate and FIFO watermark reach the device with the next send.
        break;
    }
}

void MainWindow::onBusStatsReceived()
{
    // Taken from the System activity and handed to the form, if one is shown.
    if (m_system && m_form)
        m_form->applyBusStats(m_system->takeBusStats());
}

void MainWindow::onMsgPreviewReceived()
{
    if (!m_system)
        return;
    const MessagePreview preview = m_system->lastMessagePreview();
    const quint8 code = preview.lengthCode();
    // A length code outside the table is ignored, as is a preview with no form to show it in.
    if (code >= DLCTable::CodeCount || !m_form)
        return;
    // The shown length is the payload length the table gives for the code.
    m_form->showPreview(preview.data(), int(DLCTable::payloadLength(code)));
}

} // namespace vx
