// The main window's capture, diagnostic log and DBC import commands.
//
// Not built yet: CAN capture with its dialog and refresh, saving a capture, the diagnostic
// log unload with its status, erase and progress, and the DBC import (menu and dropped
// file). Until then these commands do nothing and their results are ignored; the state
// they need (the actions, the capture receiver and its signals, the refresh timer, the
// capture dialog pointer, the System activity's logStatus / logErase and the routing of
// CANForward and Logging results) is already wired to the functions below.
#include "ui/mainwindow.h"

#include "ops/udpmulticastclient.h"

#include <QDialog>

namespace vx {

void MainWindow::on_actCanCapture_triggered() { }

void MainWindow::on_actSaveCanCapture_triggered() { }

void MainWindow::on_actRetrieveLogging_triggered() { }

void MainWindow::on_actImportDBC_triggered() { }

void MainWindow::importDbc(const QString &) { }

void MainWindow::onLogStatus(bool, bool, bool, uint32_t) { }

void MainWindow::onLogErase(bool) { }

void MainWindow::onLoggingCompleted(const QSharedPointer<IActivity> &) { }

void MainWindow::onLoggingError(const QSharedPointer<IActivity> &, const QString &) { }

void MainWindow::onLoggingTimedOut(const QSharedPointer<IActivity> &) { }

void MainWindow::onLoggingProgress(const QSharedPointer<IActivity> &, int, const QString &) { }

void MainWindow::onCaptureError(const QSharedPointer<IActivity> &)
{
    stopCapture();
}

void MainWindow::captureRefreshTick() { }

void MainWindow::onCaptureSaveProgress(int, int) { }

void MainWindow::onCaptureSaveFinished() { }

void MainWindow::onCaptureSaveFailed(const QString &) { }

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

} // namespace vx
