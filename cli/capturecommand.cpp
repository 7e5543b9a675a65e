// vxgw capture: live CAN capture of one bus into a capture text file.
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "ops/canforward.h"
#include "ops/udpmulticastclient.h"

#include <QEventLoop>
#include <QTimer>

namespace vx::cli {

namespace {

// The capture command has no time-out of its own; a command line must not wait for ever.
constexpr int AnswerTimeoutMs = 5000;
constexpr double DefaultSeconds = 10;

// Sends a capture command and waits for its answer. False with the error text.
bool runCaptureCommand(
    DeviceSession &session, const std::function<void(act::CANForward &)> &request, QString &error)
{
    auto forward = makeActivity<act::CANForward>(&session.client());
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, forward.data(), &IActivity::timedOut);
    const DeviceSession::Outcome outcome = session.run(
        forward,
        [&] {
            request(*forward);
            watchdog.start(AnswerTimeoutMs);
        },
        error);
    return completed(outcome, QStringLiteral("No answer to the capture command."), error);
}

// Calls request and waits until the receiver signals done or failed. False with the text
// of failed.
bool waitForReceiver(UDPMulticastClient &receiver, void (UDPMulticastClient::*done)(),
    void (UDPMulticastClient::*failed)(QString), const std::function<void()> &request, QString &error)
{
    QEventLoop loop;
    bool succeeded = false;
    QObject::connect(&receiver, done, &loop, [&] {
        succeeded = true;
        loop.quit();
    });
    QObject::connect(&receiver, failed, &loop, [&](const QString &text) {
        error = text;
        loop.quit();
    });
    request();
    loop.exec();
    return succeeded;
}

// Starts the receiver and waits until it listens. False with its error text.
bool listen(UDPMulticastClient &receiver, const Device &device, QString &error)
{
    return waitForReceiver(
        receiver, &UDPMulticastClient::listening, &UDPMulticastClient::connectionFailed,
        [&] { receiver.start(device.endpoint()); }, error);
}

bool save(UDPMulticastClient &receiver, const QString &path, QString &error)
{
    return waitForReceiver(
        receiver, &UDPMulticastClient::saveFinished, &UDPMulticastClient::saveFailed,
        [&] { receiver.save(path); }, error);
}

} // namespace

int runCapture(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption busOption(
        QStringLiteral("bus"), QStringLiteral("The bus to capture, 1 to 8."), QStringLiteral("N"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
        QStringLiteral("How long to capture, in seconds (default %1).").arg(DefaultSeconds),
        QStringLiteral("S"));
    const QCommandLineOption outputOption(QStringList { QStringLiteral("o"), QStringLiteral("output") },
        QStringLiteral("The capture text file to write."), QStringLiteral("FILE"));
    parser.addOptions({ busOption, secondsOption, outputOption });
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode))
        return exitCode;
    quint32 bus = 0;
    if (!parser.isSet(busOption) || !parseUnsigned(parser.value(busOption), bus) || bus < 1
        || bus > quint32(act::CANForward::MaxBus) + 1)
        return usageError(QStringLiteral("--bus must be a bus number from 1 to 8"));
    if (!parser.isSet(outputOption))
        return usageError(QStringLiteral("missing --output"));
    double seconds = DefaultSeconds;
    if (parser.isSet(secondsOption)) {
        bool ok = false;
        seconds = parser.value(secondsOption).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 24 * 3600)
            return usageError(QStringLiteral("--seconds must be a number of seconds above 0"));
    }
    const QString path = parser.value(outputOption);

    DeviceSession session;
    QString error;
    if (!session.open(parser, error))
        return fail(error);
    UDPMulticastClient receiver;
    // Listen before the device starts sending, so that the first frames are kept.
    if (!listen(receiver, session.device(), error))
        return fail(error);
    if (!runCaptureCommand(
            session, [&](act::CANForward &f) { f.startCapture(quint8(bus - 1)); }, error))
        return fail(error);

    QEventLoop wait;
    QTimer::singleShot(int(seconds * 1000), &wait, &QEventLoop::quit);
    QObject::connect(&session, &DeviceSession::lost, &wait, &QEventLoop::quit);
    wait.exec();

    QString lost;
    if (session.isLost())
        lost = DeviceSession::connectionLostText();
    else if (!runCaptureCommand(
                 session, [](act::CANForward &f) { f.stopCapture(); }, error))
        lost = error;
    receiver.stop();
    if (!save(receiver, path, error))
        return fail(error);
    printLine(QStringLiteral("Captured %1 frames to %2").arg(receiver.frameCount()).arg(path));
    return lost.isEmpty() ? Success : fail(lost);
}

} // namespace vx::cli
