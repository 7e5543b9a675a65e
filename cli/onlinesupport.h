#pragma once

#include "cli/answeredsystem.h"
#include "cli/devicesession.h"
#include "link/devicecapabilities.h"

#include <QCommandLineOption>
#include <QEventLoop>
#include <QJsonObject>
#include <QSharedPointer>
#include <QTimer>

#include <functional>

// What the online commands share beyond the connection: the System activity kept for
// the whole session, the capabilities query, waiting for one System answer or for the
// device's answer to a request, waiting for a restarted gateway, and the progress of
// transfers on standard error.
namespace vx::cli {

// How long a command waits for the device's answer to one request.
inline constexpr int AnswerTimeoutMs = 5000;

// "Device unresponsive.": the device did not answer in time.
QString unresponsiveText();

// Creates the System activity (keep-alive and short requests) and registers it for the
// rest of the session, as the program does right after connecting.
QSharedPointer<AnsweredSystem> startSystem(DeviceSession &session);

// True when the activity completed. A time-out sets error to timedOutText; an error or a
// lost link keeps the text DeviceSession::run gave.
bool completed(DeviceSession::Outcome outcome, const QString &timedOutText, QString &error);

// Runs the capabilities query; false with the program's text.
bool queryCapabilities(DeviceSession &session, DeviceCapabilities &capabilities, QString &error);

// Connects as the program does: opens the session from the command line, starts the System
// activity and queries the capabilities. Null with the error text.
QSharedPointer<AnsweredSystem> openWithCapabilities(DeviceSession &session, const QCommandLineParser &parser,
    DeviceCapabilities &capabilities, QString &error);

enum class Answer { Accepted, Refused, None, Lost };

// Calls request, which sends one request with the command code, and waits at most
// AnswerTimeoutMs for the device's answer: Accepted when the device acknowledged it, or
// (with linkCloseAccepts, for a restart) closed the link first. Otherwise error gets:
// for Refused the System activity's own text for the refusal when it has one, else "The
// device refused WHAT: <rejection text>"; for None "No answer from the device to WHAT
// within S seconds."; for Lost the connection-lost text.
Answer requestAnswer(DeviceSession &session, AnsweredSystem &system, quint32 code, const QString &what,
    const std::function<void()> &request, bool linkCloseAccepts, QString &error);
// requestAnswer, true when Accepted.
bool requestAnswered(DeviceSession &session, AnsweredSystem &system, quint32 code, const QString &what,
    const std::function<void()> &request, bool linkCloseAccepts, QString &error);

// --json: print the result as JSON.
QCommandLineOption jsonOption();
// --wait S: wait up to S seconds for the gateway to come back (defaultText: what S is
// when not given).
QCommandLineOption waitOption(const QString &defaultText = QStringLiteral("0: do not wait"));
// The value of --wait (defaultSeconds when not given); false after a usage error.
bool parseWaitSeconds(const QCommandLineParser &parser, int defaultSeconds, int &seconds, int &exitCode);

// "The device has no bus N (it has M)."
QString noBusText(uint bus, uint busCount);

// After a restart request was accepted: prints text, and with waitSeconds above 0 waits
// for the gateway to come back and reports its version ("The gateway is back with firmware
// 2.4.1b317."). With --json one object instead: json plus "restarting": true and, after a
// wait, "back" and "version". The exit status.
int reportRestart(const QCommandLineParser &parser, const QString &text, int waitSeconds, QJsonObject json);

// Reconnects until the gateway answers the capabilities query with an answer that
// accepts takes, or the time is up. A gateway given by serial number or name is found
// again by discovery, one given by address at the same address. seen and answered tell
// what the gateway said last, if anything; json gets "back" and, when it answered, its
// "version". Says on the progress stream that it waits.
bool waitForGateway(const QCommandLineParser &parser, int seconds,
    const std::function<bool(const DeviceCapabilities &)> &accepts, DeviceCapabilities &seen, bool &answered,
    QJsonObject &json);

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
