// The main window's diagnostic log command: the log status, the unload behind the shared
// progress dialog (whose Cancel ends it), the image and text files, and the erase question.
#include "ui/mainwindow.h"

#include "app/paths.h"
#include "app/prompt.h"
#include "app/trace.h"
#include "link/gateway.h"
#include "link/system.h"
#include "ops/logfiles.h"
#include "ops/logging.h"

#include <QProgressDialog>

#include <limits>

namespace vx {

void MainWindow::on_actRetrieveLogging_triggered()
{
    // One unload at a time, and none beside a transfer.
    if (!m_gateway || !m_system || transferRunning())
        return;
    m_system->requestLogStatus();
}

void MainWindow::onLogStatus(bool timeout, bool has, bool overflow, uint32_t size)
{
    if (!m_gateway || !m_system)
        return;
    if (timeout) {
        inform(QStringLiteral("Error"), QStringLiteral("Timed out attempting to retrieve logging status."));
        return;
    }
    const float megabytes = float(size) / 1048576.0f;
    traceLog(0,
        QStringLiteral("Log Status: %1\n  Has: %2\n  Overflow: %3\n  Size: %4 bytes [%5 MB]\n")
            .arg(QStringLiteral("OK"))
            .arg(has ? 1 : 0)
            .arg(overflow ? 1 : 0)
            .arg(size)
            .arg(QString::number(double(megabytes), 'g', 6)));
    // A second answer (the command given twice) does not start a second unload.
    if (transferRunning())
        return;
    auto logging = makeActivity<act::Logging>(size, m_client, m_timings.transferTimeoutMs);
    startActivity(logging, true);
    const int maximum = int(qMin<quint32>(size, quint32(std::numeric_limits<int>::max())));
    QProgressDialog *progress = showProgress(maximum, QStringLiteral("Unload logging..."));
    connect(progress, &QProgressDialog::canceled, this, &MainWindow::onLoggingCancelled);
    logging->start();
}

void MainWindow::onLoggingCompleted(const QSharedPointer<IActivity> &activity)
{
    const QSharedPointer<act::Logging> logging = activity.staticCast<act::Logging>();
    logging->stopTimer();
    traceLog(1, "  Rate: %f kB/s", logging->transferRate());
    closeProgress();
    traceLog(1, "Log unload finished");
    const QByteArray image = logging->buffer();
    LogFiles files(logImageFolder());
    if (!files.writeImage(image) || !files.writeText(image)) {
        inform(QStringLiteral("Error"), files.errorString());
        return;
    }
    const quint64 epoch = m_connectionEpoch;
    const int answer = ask(Prompt { QStringLiteral("Success"),
        QStringLiteral("Diagnostic logging saved to %1.\n\nReset diagnostic logging on device?")
            .arg(files.textPath()),
        Yes | No, PromptIcon::Information, No });
    if (answer == Yes && epoch == m_connectionEpoch && m_system)
        m_system->eraseLog();
}

void MainWindow::onLogErase(bool success)
{
    if (success)
        inform(QStringLiteral("Success"), QStringLiteral("Diagnostic logging has been reset."));
    else
        inform(QStringLiteral("Error"), QStringLiteral("Failed to erase diagnostic logging."));
}

void MainWindow::onLoggingError(const QSharedPointer<IActivity> &activity, const QString &msg)
{
    activity.staticCast<act::Logging>()->stopTimer();
    closeProgress();
    inform(QStringLiteral("Error"), QStringLiteral("Error while unloading logging: %1").arg(msg));
}

void MainWindow::onLoggingTimedOut(const QSharedPointer<IActivity> &activity)
{
    // A gateway that is only slow is told to leave the unload.
    activity.staticCast<act::Logging>()->cancel();
    closeProgress();
    inform(QStringLiteral("Error"), QStringLiteral("Timed out retrieving logging."));
}

void MainWindow::onLoggingProgress(const QSharedPointer<IActivity> &activity, int value, const QString &text)
{
    activity.staticCast<act::Logging>()->restartTimer();
    // The packets' headers make the unloaded bytes a little more than the log size.
    updateProgress(m_progress ? qMin(value, m_progress->maximum()) : value, text);
}

void MainWindow::onLoggingCancelled()
{
    QSharedPointer<IActivity> running;
    for (const QSharedPointer<IActivity> &activity : std::as_const(m_activities)) {
        if (activity->type() == &act::Logging::staticMetaObject)
            running = activity;
    }
    closeProgress();
    if (!running)
        return;
    running.staticCast<act::Logging>()->cancel();
    finishActivity(running);
    traceLog(0, "Log unload cancelled.");
}

} // namespace vx
