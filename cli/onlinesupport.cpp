#include "cli/onlinesupport.h"

#include "cli/clicommon.h"
#include "link/capabilities.h"
#include "link/system.h"

#include <algorithm>

namespace vx::cli {

QString unresponsiveText()
{
    return QStringLiteral("Device unresponsive.");
}

QSharedPointer<act::System> startSystem(DeviceSession &session)
{
    auto system = makeActivity<act::System>(&session.client());
    session.client().addActivity(system);
    return system;
}

bool completed(DeviceSession::Outcome outcome, const QString &timedOutText, QString &error)
{
    switch (outcome) {
    case DeviceSession::Outcome::Completed:
        return true;
    case DeviceSession::Outcome::TimedOut:
        error = timedOutText;
        return false;
    case DeviceSession::Outcome::Error:
    case DeviceSession::Outcome::ConnectionLost:
        return false;
    }
    return false;
}

bool queryCapabilities(DeviceSession &session, DeviceCapabilities &capabilities, QString &error)
{
    auto query = makeActivity<act::Capabilities>(&session.client());
    const DeviceSession::Outcome outcome = session.run(
        query, [&] { query->request(); }, error);
    query->stopTimer();
    if (!completed(outcome, QStringLiteral("Failed to fetch device status information."), error))
        return false;
    query->traceDescription();
    capabilities = query->capabilities();
    return true;
}

QSharedPointer<act::System> openWithCapabilities(DeviceSession &session, const QCommandLineParser &parser,
    DeviceCapabilities &capabilities, QString &error)
{
    if (!session.open(parser, error))
        return {};
    QSharedPointer<act::System> system = startSystem(session);
    if (!queryCapabilities(session, capabilities, error))
        return {};
    return system;
}

bool waitForSystemOutcome(DeviceSession &session, act::System &system, QEventLoop &loop, bool &answered,
    QString &error, const std::function<void()> &request, int timeoutMs)
{
    if (session.isLost()) {
        error = DeviceSession::connectionLostText();
        return false;
    }
    QString failure;
    auto failWith = [&](const QString &text) {
        if (failure.isEmpty() && !answered)
            failure = text;
        loop.quit();
    };
    QObject::connect(&system, &act::System::error, &loop, failWith);
    QObject::connect(&system, &act::System::timedOut, &loop, [&] { failWith(unresponsiveText()); });
    QObject::connect(
        &session, &DeviceSession::lost, &loop, [&] { failWith(DeviceSession::connectionLostText()); });
    QTimer::singleShot(timeoutMs, &loop, [&] { failWith(unresponsiveText()); });
    request();
    loop.exec();
    if (answered)
        return true;
    error = failure;
    return false;
}

void ProgressPrinter::report(qint64 value, const QString &text)
{
    if (!text.isEmpty())
        printError(text);
    if (m_maximum <= 0)
        return;
    const int step = int(std::clamp<qint64>(value * 10 / m_maximum, 0, 10));
    if (step == m_lastStep)
        return;
    m_lastStep = step;
    printError(QStringLiteral("%1% (%2 of %3)").arg(step * 10).arg(value).arg(m_maximum));
}

DeviceSession::Outcome runTransfer(DeviceSession &session, const QSharedPointer<IActivity> &activity,
    const std::function<void()> &start, const std::function<void()> &onProgress, ProgressPrinter &printer,
    QString &error)
{
    QObject context;
    QObject::connect(activity.data(), &IActivity::progress, &context, [&](int value, const QString &text) {
        onProgress();
        printer.report(value, text);
    });
    return session.run(activity, start, error);
}

} // namespace vx::cli
