/*
 * Counts live activities and turns handler reports into signals on the activity's own thread.
 * queueReport appends to the queue under m_reportMutex, then either delivers at once or asks the
 * activity's thread for a delivery. deliverReports then drains the queue until it is empty.
 */
#include "link/iactivity.h"

#include "app/trace.h"
#include "link/errorcodes.h"
#include "link/msg_command.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace vx {

namespace {
std::atomic<int> liveActivities { 0 };
}

IActivity::IActivity(TCPClient *connection)
    : NetworkFriend(connection)
{
    ++liveActivities;
}

IActivity::~IActivity()
{
    const int live = --liveActivities;
    traceLog(1, "vx::IActivity::~IActivity: %d", live);
}

int IActivity::liveCount()
{
    return liveActivities;
}

QString IActivity::rejectionText(const msg::Command &rejection)
{
    return QStringLiteral("Fatal error: %1 %2 %3")
        .arg(errorName(rejection.status()))
        .arg(rejection.param<quint32>(0))
        .arg(rejection.param<quint32>(1));
}

void IActivity::reportProgress(int value, const QString &text)
{
    queueReport({ Report::Progress, value, text });
}

void IActivity::reportError(const QString &text)
{
    queueReport({ Report::Error, 0, text });
}

void IActivity::reportCompleted()
{
    queueReport({ Report::Completed, 0, QString() });
}

void IActivity::queueReport(Report report)
{
    // Off the activity's thread, an error or completion asks for an immediate delivery. A progress
    // report asks for a delayed delivery only when none is pending, so a burst of progress reports
    // costs a single delayed delivery. m_deliveryAsked is set in every case, so later progress
    // reports ride on the delivery already asked for.
    const bool urgent = report.kind != Report::Progress;
    bool askNow = false;
    bool askLater = false;
    {
        std::lock_guard lock(m_reportMutex);
        m_reports.append(std::move(report));
        if (QThread::currentThread() != thread()) {
            askNow = urgent;
            askLater = !urgent && !m_deliveryAsked;
            m_deliveryAsked = true;
        }
    }
    if (QThread::currentThread() == thread()) {
        deliverReports();
        return;
    }
    // An error or the completion is not kept waiting; a delivery already asked for
    // later then finds nothing left.
    if (askNow)
        QMetaObject::invokeMethod(this, &IActivity::deliverReports, Qt::QueuedConnection);
    else if (askLater)
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(ReportBatchMs, this, &IActivity::deliverReports); },
            Qt::QueuedConnection);
}

void IActivity::deliverReports()
{
    // A receiver's dialog runs the event loop: the delivery further up the stack goes on
    // with what arrives meanwhile, so that the order holds.
    if (m_delivering)
        return;
    m_delivering = true;
    // A receiver may also end the activity while it is told.
    const QPointer<IActivity> self(this);
    // The queue is swapped out under the lock and emitted without it, so handlers may keep
    // queuing. The loop ends only when a swap finds nothing.
    for (;;) {
        QList<Report> reports;
        {
            std::lock_guard lock(m_reportMutex);
            reports = std::exchange(m_reports, {});
            m_deliveryAsked = false;
        }
        if (reports.isEmpty())
            break;
        for (const Report &report : std::as_const(reports)) {
            switch (report.kind) {
            case Report::Progress:
                emit progress(report.value, report.text);
                break;
            case Report::Error:
                emit error(report.text);
                break;
            case Report::Completed:
                emit completed();
                break;
            }
            // If a receiver deleted the activity, return without touching members. The rest of
            // that batch is not emitted.
            if (!self)
                return;
        }
    }
    m_delivering = false;
}

} // namespace vx
