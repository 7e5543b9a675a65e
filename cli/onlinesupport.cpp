/*
 * Helpers shared by the commands that talk to a gateway. They open a session with a System
 * activity, query capabilities, wait for the answer to one request code, poll a restarting
 * gateway, and print progress and JSON results. Most waits run a local QEventLoop that quits on
 * the awaited signal, on the session's lost signal or on a single-shot timer parented to the loop,
 * and they put a message into an error string when they fail.
 */
#include "cli/onlinesupport.h"

#include "app/trace.h"
#include "cli/clicommon.h"
#include "cli/resultjson.h"
#include "link/capabilities.h"
#include "link/system.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <optional>

namespace vx::cli {

QString unresponsiveText()
{
    return QStringLiteral("Device unresponsive.");
}

namespace {
// Between two attempts to reach a restarting gateway.
constexpr int RetryIntervalMs = 500;
} // namespace

// The activity is added to the client and stays there until the caller removes it, as runLog does.
QSharedPointer<AnsweredSystem> startSystem(DeviceSession &session)
{
    auto system = makeActivity<AnsweredSystem>(&session.client());
    session.client().addActivity(system);
    return system;
}

// Only a time-out gets a text here; for Error and ConnectionLost the error string is left
// untouched.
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

// Returns a null pointer if either the open or the capability query fails.
QSharedPointer<AnsweredSystem> openWithCapabilities(DeviceSession &session, const QCommandLineParser &parser,
    DeviceCapabilities &capabilities, QString &error)
{
    if (!session.open(parser, error))
        return {};
    QSharedPointer<AnsweredSystem> system = startSystem(session);
    if (!queryCapabilities(session, capabilities, error))
        return {};
    return system;
}

// Sends one request and waits for an answered signal carrying the same code; other codes are
// ignored, so answers to earlier requests cannot end the wait. The result is Accepted, Refused,
// Lost, or None after AnswerTimeoutMs.
Answer requestAnswer(DeviceSession &session, AnsweredSystem &system, quint32 code, const QString &what,
    const std::function<void()> &request, bool linkCloseAccepts, QString &error)
{
    if (session.isLost()) {
        error = DeviceSession::connectionLostText();
        return Answer::Lost;
    }
    QEventLoop loop;
    std::optional<Answer> answer;
    QString systemText;
    // Only the first outcome counts: a late timer, a lost link after an answer, or a second answer
    // cannot overwrite answer or error.
    auto finish = [&](Answer how, const QString &text) {
        if (answer)
            return;
        answer = how;
        error = text;
        loop.quit();
    };
    // The System activity reports some refusals with a text of its own, just before
    // the answer.
    QObject::connect(&system, &act::System::error, &loop, [&](const QString &text) { systemText = text; });
    QObject::connect(&system, &AnsweredSystem::answered, &loop,
        [&](quint32 answeredCode, bool accepted, const QString &rejection) {
            if (answeredCode != code)
                return;
            // A refusal uses the System error text seen just before it, if there is one, in place
            // of the generic message built from the rejection.
            if (accepted)
                finish(Answer::Accepted, QString());
            else if (!systemText.isEmpty())
                finish(Answer::Refused, systemText);
            else
                finish(Answer::Refused, QStringLiteral("The device refused %1: %2").arg(what, rejection));
        });
    // With linkCloseAccepts, a dropped link is taken as acceptance instead of Lost.
    QObject::connect(&session, &DeviceSession::lost, &loop, [&] {
        if (linkCloseAccepts)
            finish(Answer::Accepted, QString());
        else
            finish(Answer::Lost, DeviceSession::connectionLostText());
    });
    QTimer::singleShot(AnswerTimeoutMs, &loop, [&] {
        finish(Answer::None,
            QStringLiteral("No answer from the device to %1 within %2 seconds.")
                .arg(what)
                .arg(AnswerTimeoutMs / 1000));
    });
    request();
    loop.exec();
    // The loop is quit only from finish, which sets answer first, so answer holds a value here.
    return *answer;
}

bool requestAnswered(DeviceSession &session, AnsweredSystem &system, quint32 code, const QString &what,
    const std::function<void()> &request, bool linkCloseAccepts, QString &error)
{
    return requestAnswer(session, system, code, what, request, linkCloseAccepts, error) == Answer::Accepted;
}

QCommandLineOption jsonOption()
{
    return QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print the result as JSON."));
}

QCommandLineOption waitOption(const QString &defaultText)
{
    return QCommandLineOption(QStringLiteral("wait"),
        QStringLiteral("Seconds to wait for the gateway to come back and report its version (default %1).")
            .arg(defaultText),
        QStringLiteral("S"));
}

// Accepts 0 to 86400 seconds; a missing --wait gives defaultSeconds.
bool parseWaitSeconds(const QCommandLineParser &parser, int defaultSeconds, int &seconds, int &exitCode)
{
    seconds = defaultSeconds;
    if (!parser.isSet(QStringLiteral("wait")))
        return true;
    bool ok = false;
    seconds = parser.value(QStringLiteral("wait")).toInt(&ok);
    if (ok && seconds >= 0 && seconds <= 24 * 3600)
        return true;
    exitCode = usageError(QStringLiteral("--wait takes a number of seconds"));
    return false;
}

QString noBusText(uint bus, uint busCount)
{
    return QStringLiteral("The device has no bus %1 (it has %2).").arg(bus).arg(busCount);
}

// In JSON mode only the final object is printed. It is printed even when the gateway does not come
// back, before the failure message. A waitSeconds of 0 reports the restart without waiting.
int reportRestart(const QCommandLineParser &parser, const QString &text, int waitSeconds, QJsonObject json)
{
    const bool asJson = parser.isSet(QStringLiteral("json"));
    json.insert(QStringLiteral("restarting"), true);
    if (!asJson)
        printLine(text);
    if (waitSeconds == 0) {
        if (asJson)
            printJson(QJsonDocument(json));
        return Success;
    }
    DeviceCapabilities seen;
    bool answered = false;
    // Any gateway that answers is enough here, whatever its version.
    const bool back = waitForGateway(
        parser, waitSeconds, [](const DeviceCapabilities &) { return true; }, seen, answered, json);
    if (asJson)
        printJson(QJsonDocument(json));
    if (!back)
        return fail(QStringLiteral("The gateway did not come back within %1 seconds.").arg(waitSeconds));
    if (!asJson)
        printLine(QStringLiteral("The gateway is back with firmware %1.").arg(seen.version.toString()));
    return Success;
}

namespace {

bool pollGateway(const QCommandLineParser &parser, int seconds,
    const std::function<bool(const DeviceCapabilities &)> &accepts, DeviceCapabilities &seen, bool &answered)
{
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    // The gateway goes away first: give it the time to.
    QThread::msleep(quint64(std::min<qint64>(RetryIntervalMs, deadline.remainingTime())));
    while (!deadline.hasExpired()) {
        DeviceSession session;
        QString error;
        DeviceCapabilities capabilities;
        // Each attempt uses a fresh session. answered and seen record the last gateway that
        // replied even if accepts rejected it, so the caller can report the version it found.
        if (session.open(parser, error) && queryCapabilities(session, capabilities, error)) {
            answered = true;
            seen = capabilities;
            if (accepts(capabilities))
                return true;
        }
        traceLog(1, QStringLiteral("vxgw: gateway not back yet: %1").arg(error));
        session.close();
        // Each sleep is capped by the remaining time, so the last one does not overshoot the
        // deadline by a whole interval.
        QThread::msleep(quint64(std::min<qint64>(RetryIntervalMs, deadline.remainingTime())));
    }
    return false;
}

} // namespace

bool waitForGateway(const QCommandLineParser &parser, int seconds,
    const std::function<bool(const DeviceCapabilities &)> &accepts, DeviceCapabilities &seen, bool &answered,
    QJsonObject &json)
{
    printProgress(QStringLiteral("Waiting up to %1 seconds for the gateway to come back...").arg(seconds));
    const bool back = pollGateway(parser, seconds, accepts, seen, answered);
    json.insert(QStringLiteral("back"), back);
    if (answered)
        json.insert(QStringLiteral("version"), versionJson(seen.version));
    return back;
}

// Waits on a loop owned by the caller, whose own connections set answered and quit it; only
// failures are connected here. The first failure text is kept unless answered is already set, and
// answered is checked after the loop, so a success wins even if a failure also arrived.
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

// Free text is always printed, but percentages at most once per tenth. For example, value 250 of
// 1000 gives step 2 and prints "20% (250 of 1000)", and later reports below 300 print no
// percentage. The step is clamped to 0 to 10.
void ProgressPrinter::report(qint64 value, const QString &text)
{
    if (!text.isEmpty())
        printProgress(text);
    if (m_maximum <= 0)
        return;
    const int step = int(std::clamp<qint64>(value * 10 / m_maximum, 0, 10));
    if (step == m_lastStep)
        return;
    m_lastStep = step;
    printProgress(QStringLiteral("%1% (%2 of %3)").arg(step * 10).arg(value).arg(m_maximum));
}

// The QObject on the stack is the connection's context, so the progress connection is dropped when
// the function returns and cannot reach the references captured here afterwards.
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
