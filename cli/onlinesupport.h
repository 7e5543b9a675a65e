#pragma once

#include "cli/devicesession.h"
#include "link/devicecapabilities.h"

#include <QEventLoop>
#include <QSharedPointer>
#include <QTimer>

#include <functional>

namespace vx::act {
class System;
}

// What the online commands share beyond the connection: the System activity kept for
// the whole session, the capabilities query, waiting for one System answer and the
// progress of transfers on standard error.
namespace vx::cli {

// "Device unresponsive.": the device did not answer in time.
QString unresponsiveText();

// Creates the System activity (keep-alive and short requests) and registers it for the
// rest of the session, as the program does right after connecting.
QSharedPointer<act::System> startSystem(DeviceSession &session);

// True when the activity completed. A time-out sets error to timedOutText; an error or a
// lost link keeps the text DeviceSession::run gave.
bool completed(DeviceSession::Outcome outcome, const QString &timedOutText, QString &error);

// Runs the capabilities query; false with the program's text.
bool queryCapabilities(DeviceSession &session, DeviceCapabilities &capabilities, QString &error);

// Connects as the program does: opens the session from the command line, starts the System
// activity and queries the capabilities. Null with the error text.
QSharedPointer<act::System> openWithCapabilities(DeviceSession &session, const QCommandLineParser &parser,
    DeviceCapabilities &capabilities, QString &error);

// Calls request and waits for signal of the System activity, at most timeoutMs. False
// with the text of the System's error, unresponsiveText() (no answer, or the
// keep-alive time-out) or the connection-lost text.
template <typename Signal>
bool waitForSystem(DeviceSession &session, act::System &system, Signal signal,
    const std::function<void()> &request, QString &error, int timeoutMs = 5000);

// Prints the progress of a transfer on standard error: the activity's texts as they
// come and the share done in steps of ten percent.
class ProgressPrinter
{
public:
    void setMaximum(qint64 maximum) { m_maximum = maximum; }
    void report(qint64 value, const QString &text);

private:
    qint64 m_maximum = 0;
    int m_lastStep = -1;
};

// Waits for a transfer: each progress report calls onProgress (which restarts the
// activity's time-out) and is then printed. start sends the first request. The outcome as
// DeviceSession::run gives it.
DeviceSession::Outcome runTransfer(DeviceSession &session, const QSharedPointer<IActivity> &activity,
    const std::function<void()> &start, const std::function<void()> &onProgress, ProgressPrinter &printer,
    QString &error);

// Implementation.
bool waitForSystemOutcome(DeviceSession &session, act::System &system, QEventLoop &loop, bool &answered,
    QString &error, const std::function<void()> &request, int timeoutMs);

template <typename Signal>
bool waitForSystem(DeviceSession &session, act::System &system, Signal signal,
    const std::function<void()> &request, QString &error, int timeoutMs)
{
    QEventLoop loop;
    bool answered = false;
    QObject::connect(&system, signal, &loop, [&] {
        answered = true;
        loop.quit();
    });
    return waitForSystemOutcome(session, system, loop, answered, error, request, timeoutMs);
}

} // namespace vx::cli
