// The main window's CAN capture: a capture run of one bus with its window and refresh, a
// captured frame turned into a receive message (with a forward), and saving the capture.
#include "ui/mainwindow.h"

#include "app/paths.h"
#include "app/prompt.h"
#include "app/trace.h"
#include "link/discoveryservice.h"
#include "link/gateway.h"
#include "link/tcpclient.h"
#include "ops/canforward.h"
#include "ops/captureformat.h"
#include "ops/udpmulticastclient.h"
#include "ui/busselectiondialog.h"
#include "ui/capture/cancapturedialog.h"
#include "ui/capture/canmessagelistview.h"
#include "ui/configform.h"
#include "ui/form/rxmessagewidget.h"
#include "ui/itemselection.h"
#include "ui/modal.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QProgressDialog>

namespace vx {

void MainWindow::on_actCanCapture_triggered()
{
    if (!m_client->isConnected() || !m_gateway)
        return;
    if (m_captureDialog || m_captureTimer.isActive())
        endCapture();
    const quint64 epoch = m_connectionEpoch;
    const int busCount = qMin(m_gateway->busCount(), int(act::CANForward::MaxBus) + 1);
    BusSelectionDialog selection(busCount, this);
    if (execModal(&selection) != QDialog::Accepted || epoch != m_connectionEpoch || !m_gateway)
        return;
    const int bus = selection.bus();

    // The address the connection was made from is the one to listen on; asked for only when
    // the connection left the choice open.
    const QStringList candidates = discovery()->localAddresses();
    QString bindAddress = m_localAddress;
    if (!m_captureReceiver->isCapturing() && bindAddress.isEmpty() && candidates.size() > 1) {
        ItemSelection choice(candidates, this);
        if (execModal(&choice) == QDialog::Accepted)
            bindAddress = choice.chosen();
        if (epoch != m_connectionEpoch || !m_gateway)
            return;
    }

    auto forward = makeActivity<act::CANForward>(m_client);
    startActivity(forward, true);
    forward->startCapture(quint8(bus));
    if (m_captureReceiver->isCapturing())
        return;
    m_captureReceiver->setCandidateAddresses(candidates);
    m_captureBusCount = m_gateway->busCount();
    m_captureStart = QDateTime::currentDateTime();
    m_captureReceiver->start(m_device.endpoint(), bindAddress);
    m_captureTimer.start();
}

void MainWindow::captureRefreshTick()
{
    if (!m_captureDialog) {
        auto *dialog = new CANCaptureDialog(this);
        dialog->setObjectName(QStringLiteral("CANCaptureDialog"));
        connect(dialog, &QDialog::accepted, this, &MainWindow::on_canCaptureDialogClosed);
        connect(dialog, &QDialog::rejected, this, &MainWindow::on_canCaptureDialogClosed);
        // Queued: what they do runs message boxes and replaces the form, never inside the
        // dialog's button handler.
        connect(dialog, &CANCaptureDialog::receiveRequested, this, &MainWindow::on_canCaptureReceiveRequested,
            Qt::QueuedConnection);
        connect(dialog, &CANCaptureDialog::forwardRequested, this, &MainWindow::on_canCaptureForwardRequested,
            Qt::QueuedConnection);
        m_captureDialog = dialog;
        dialog->show();
    }
    // Only the rows whose frames changed since the last tick are touched.
    const QList<FrameSummary> changed = m_captureReceiver->takeUpdated();
    if (changed.isEmpty())
        return;
    m_captureDialog->beginUpdate();
    CANMessageListView *view = m_captureDialog->view();
    for (const FrameSummary &summary : changed)
        view->update(summary.record, summary.cycle);
    m_captureDialog->endUpdate();
}

void MainWindow::on_canCaptureDialogClosed()
{
    endCapture();
}

void MainWindow::endCapture()
{
    if (m_linkState == LinkState::Connected && m_client->isConnected()) {
        auto forward = makeActivity<act::CANForward>(m_client);
        startActivity(forward, true);
        forward->stopCapture();
    }
    stopCapture();
}

void MainWindow::onCaptureError(const QSharedPointer<IActivity> &)
{
    // The device refused: it streams nothing that a stop would end.
    stopCapture();
}

void MainWindow::stopCapture()
{
    m_captureTimer.stop();
    m_captureReceiver->stop();
    if (!m_captureDialog)
        return;
    // Closed by the window: the user's close handler does not run.
    m_captureDialog->disconnect(this);
    m_captureDialog->close();
    m_captureDialog->deleteLater();
    m_captureDialog = nullptr;
}

void MainWindow::on_canCaptureReceiveRequested(const CANFrameRecord &record, int bus)
{
    addCapturedMessage(record, bus);
    updateModified();
    updateCounters();
}

void MainWindow::on_canCaptureForwardRequested(const CANFrameRecord &record, int bus)
{
    if (addCapturedMessage(record, bus) && m_form)
        m_form->forwardMessage();
    updateModified();
    updateCounters();
}

bool MainWindow::addCapturedMessage(const CANFrameRecord &record, int bus)
{
    // A message without data, or with a DLC code past the table, makes the saved file unreadable.
    if (!CANCaptureDialog::canBecomeMessage(record)) {
        traceLog(1, "vx::MainWindow: a frame with DLC code %d cannot become a message", int(record.dlc()));
        return false;
    }
    if (!m_configuration || !m_configuration->bus(bus)) {
        inform(
            QStringLiteral("Error"), QStringLiteral("Bus %1 is not in the open configuration.").arg(bus + 1));
        return false;
    }
    if (QAbstractButton *button = m_busButtons->button(bus))
        button->setChecked(true);
    showBus(bus);
    if (!m_form)
        return false;
    m_form->selectTab(ConfigForm::ReceiveTab);
    // The page checks the identifier first and shows the "Message Exists" box itself.
    if (!m_form->receivePage()->addMessage(CANCaptureDialog::messageFor(record)))
        return false;
    m_configuration->bus(bus)->setModified();
    return true;
}

void MainWindow::on_actSaveCanCapture_triggered()
{
    if (!m_captureReceiver->hasData()) {
        inform(QStringLiteral("Information"), QStringLiteral("Nothing in CAN capture buffer."));
        return;
    }
    // The progress dialog is shared: a log unload or firmware update showing it goes first.
    if (m_progress && !captureSaveShown())
        return;
    QString filter;
    QString path = saveFileName(
        this, QStringLiteral("Save CAN Capture"), captureFolder(), captureFileDialogFilters(), &filter);
    if (path.isEmpty())
        return;
    const CaptureFormatInfo *format = captureFormatByFilter(filter);
    if (!format)
        format = &captureFormatInfo(CaptureFormat::Text);
    // The capture text file gets ".txt" unless the name ends with it; the other formats
    // their own suffix likewise.
    const QString suffix = QLatin1Char('.') + format->suffix;
    if (!path.endsWith(suffix))
        path += suffix;
    // Another operation may have taken the progress dialog while the file was chosen.
    if (m_progress && !captureSaveShown())
        return;
    CaptureWriteOptions options;
    options.format = format->format;
    if (m_captureBusCount > 0)
        options.busCount = m_captureBusCount;
    options.start = m_captureStart;
    QProgressDialog *progress = showProgress(1, QStringLiteral("Saving can capture..."));
    connect(progress, &QProgressDialog::canceled, this, &MainWindow::onCaptureSaveCancelled);
    m_captureSaveProgress = progress;
    m_captureReceiver->save(path, options);
}

bool MainWindow::captureSaveShown() const
{
    return m_progress && m_progress == m_captureSaveProgress;
}

void MainWindow::onCaptureSaveProgress(int ctr, int cnt)
{
    if (!captureSaveShown())
        return;
    m_progress->setMaximum(cnt);
    m_progress->setValue(ctr);
}

void MainWindow::onCaptureSaveCancelled()
{
    // The earlier file, if any, stays as it was.
    m_captureReceiver->cancelSave();
    closeProgress();
}

void MainWindow::onCaptureSaveFinished()
{
    if (captureSaveShown())
        closeProgress();
}

void MainWindow::onCaptureSaveFailed(const QString &error)
{
    if (captureSaveShown())
        closeProgress();
    ask(Prompt { QStringLiteral("Error"), error, Ok, PromptIcon::Warning, Ok });
}

} // namespace vx
