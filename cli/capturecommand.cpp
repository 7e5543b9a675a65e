// vxgw capture: live CAN capture of one bus into a file or standard output, in the
// capture text format or one other CAN tools read.
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "ops/canforward.h"
#include "ops/captureformat.h"
#include "ops/capturewriter.h"
#include "ops/udpmulticastclient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace vx::cli {

namespace {

constexpr double DefaultSeconds = 10;
// How often what arrived is written out (and an interrupt looked at).
constexpr int DrainIntervalMs = 20;
// How long the receiver may take to see its stop.
constexpr int ReceiverStopMs = 2 * UDPMulticastClient::WaitMs;

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Ctrl-C and SIGTERM end the capture cleanly while it runs: the gateway is told to stop
// and what arrived is written. A reader of standard output that goes away ends it too.
class InterruptGuard
{
public:
    InterruptGuard()
    {
        interrupted = 0;
        struct sigaction action {
        };
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
        struct sigaction ignore {
        };
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &m_oldPipe);
    }
    ~InterruptGuard()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        sigaction(SIGPIPE, &m_oldPipe, nullptr);
    }
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

private:
    struct sigaction m_oldInt {
    };
    struct sigaction m_oldTerm {
    };
    struct sigaction m_oldPipe {
    };
};

// Where the capture goes: a file written atomically (it appears whole when the capture
// ends), or standard output, flushed as frames arrive.
class CaptureOutput
{
public:
    // False with the text when the file cannot be opened for writing.
    bool open(const QString &path, QString &error)
    {
        m_path = path;
        if (path == u"-") {
            auto out = std::make_unique<QFile>();
            if (!out->open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                error = QStringLiteral("Cannot write to standard output: %1").arg(out->errorString());
                return false;
            }
            m_device = std::move(out);
            return true;
        }
        const QString problem = writeProblem(path);
        if (!problem.isEmpty()) {
            error = QStringLiteral("Cannot write '%1': %2").arg(path, problem);
            return false;
        }
        auto file = std::make_unique<QSaveFile>(path);
        if (!file->open(QIODevice::WriteOnly)) {
            error = QStringLiteral("Cannot write '%1': %2").arg(path, file->errorString());
            return false;
        }
        m_device = std::move(file);
        return true;
    }
    bool isStandardOutput() const { return m_path == u"-"; }
    QString name() const { return isStandardOutput() ? QStringLiteral("standard output") : m_path; }

    bool write(const QByteArray &bytes)
    {
        if (bytes.isEmpty() || m_failed)
            return !m_failed;
        m_failed = m_device->write(bytes) != bytes.size();
        return !m_failed;
    }
    // Puts the file in place (flushed first: Qt 6.4's commit() misses a failed flush and
    // keeps a truncated file).
    bool finish()
    {
        auto *file = qobject_cast<QSaveFile *>(m_device.get());
        if (!file)
            return !m_failed;
        if (m_failed) {
            file->cancelWriting();
            file->commit();
            return false;
        }
        return file->flush() && file->commit();
    }
    QString failureText() const { return QStringLiteral("Failed to write to file: %1").arg(name()); }

private:
    QString m_path;
    std::unique_ptr<QIODevice> m_device;
    bool m_failed = false;
};

// Sends a capture command and waits for its answer (the command has no time-out of its
// own; a command line must not wait for ever). False with the error text.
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

// Starts the receiver and waits until it listens. False with its error text.
bool listen(UDPMulticastClient &receiver, const Device &device, const QString &bindAddress, QString &error)
{
    QEventLoop loop;
    bool listening = false;
    QObject::connect(&receiver, &UDPMulticastClient::listening, &loop, [&] {
        listening = true;
        loop.quit();
    });
    QObject::connect(&receiver, &UDPMulticastClient::connectionFailed, &loop, [&](const QString &text) {
        error = text;
        loop.quit();
    });
    receiver.start(device.endpoint(), bindAddress);
    loop.exec();
    return listening;
}

// Writes the records that arrived since the last call; false when the output failed.
bool drain(UDPMulticastClient &receiver, CaptureWriter &writer, CaptureOutput &output, qsizetype &written)
{
    const CaptureBuffer records = receiver.buffer();
    const qsizetype count = records.size() - written;
    if (count <= 0)
        return true;
    const bool ok = output.write(writer.write(records, written, count));
    written = records.size();
    return ok;
}

} // namespace

int runCapture(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption busOption(
        QStringLiteral("bus"), QStringLiteral("The bus to capture, 1 to 8."), QStringLiteral("N"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
        QStringLiteral("How long to capture, in seconds (default %1); Ctrl-C ends it sooner.")
            .arg(DefaultSeconds),
        QStringLiteral("S"));
    const QCommandLineOption outputOption(QStringList { QStringLiteral("o"), QStringLiteral("output") },
        QStringLiteral("The file to write; - for standard output."), QStringLiteral("FILE"));
    const QCommandLineOption formatOption(QStringLiteral("format"),
        QStringLiteral("The format: %1 (default %2).")
            .arg(captureFormatNames(), captureFormats().constFirst().name),
        QStringLiteral("F"));
    parser.addOptions({ busOption, secondsOption, outputOption, formatOption, jsonOption() });
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode))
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
    const CaptureFormatInfo *format = captureFormats().constData();
    if (parser.isSet(formatOption)) {
        format = captureFormatByName(parser.value(formatOption));
        if (!format)
            return usageError(QStringLiteral("--format must be one of %1").arg(captureFormatNames()));
    }
    const bool asJson = parser.isSet(QStringLiteral("json"));

    CaptureOutput output;
    QString error;
    // Opened before anything else: a capture must never be lost to an unwritable file.
    if (!output.open(parser.value(outputOption), error))
        return fail(error);
    DeviceSession session;
    DeviceCapabilities capabilities;
    const QSharedPointer<AnsweredSystem> system = openWithCapabilities(session, parser, capabilities, error);
    if (!system)
        return fail(error);
    if (bus > capabilities.busCount)
        return fail(noBusText(bus, capabilities.busCount));
    UDPMulticastClient receiver;
    // Listen before the device starts sending, so that the first frames are kept.
    const QString bindAddress = DeviceSession::localAddress(parser);
    if (!listen(receiver, session.device(), bindAddress, error))
        return fail(error);

    CaptureWriter::Options options;
    options.format = format->format;
    options.busCount = int(capabilities.busCount);
    options.start = QDateTime::currentDateTime();
    CaptureWriter writer(options);
    InterruptGuard guard;
    bool outputFailed = !output.write(writer.begin());
    if (!runCaptureCommand(
            session, [&](act::CANForward &f) { f.startCapture(quint8(bus - 1)); }, error))
        return fail(error);

    qsizetype written = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop wait;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &wait, [&] {
        outputFailed = outputFailed || !drain(receiver, writer, output, written);
        if (interrupted || outputFailed || elapsed.elapsed() >= qint64(seconds * 1000))
            wait.quit();
    });
    QObject::connect(&session, &DeviceSession::lost, &wait, &QEventLoop::quit);
    tick.start(DrainIntervalMs);
    wait.exec();
    tick.stop();

    QString lost;
    if (session.isLost())
        lost = DeviceSession::connectionLostText();
    else if (!runCaptureCommand(
                 session, [](act::CANForward &f) { f.stopCapture(); }, error))
        lost = error;
    receiver.stop();
    receiver.wait(ReceiverStopMs);
    outputFailed = outputFailed || !drain(receiver, writer, output, written) || !output.write(writer.end());
    if (!output.finish() || outputFailed)
        return fail(output.failureText());

    const double duration = double(elapsed.elapsed()) / 1000.0;
    if (written == 0) {
        printError(
            QStringLiteral("No frames arrived from the gateway [%1] on bus %2 within %3 seconds (if it is "
                           "reached through another interface, give --local-address).")
                .arg(session.device().connectAddress().toString())
                .arg(bus)
                .arg(duration, 0, 'f', 1));
    }
    // With the capture on standard output, the summary goes beside it.
    auto report = output.isStandardOutput() ? &printError : &printLine;
    if (asJson) {
        report(QString::fromUtf8(
            QJsonDocument(QJsonObject {
                              { QStringLiteral("frames"), qint64(written) },
                              { QStringLiteral("bus"), int(bus) },
                              { QStringLiteral("format"), format->name },
                              { QStringLiteral("output"),
                                  output.isStandardOutput() ? QStringLiteral("-") : output.name() },
                              { QStringLiteral("seconds"), duration },
                              { QStringLiteral("interrupted"), interrupted != 0 },
                          })
                .toJson(QJsonDocument::Indented))
                   .trimmed());
    } else if (!output.isStandardOutput() || !isQuiet()) {
        report(QStringLiteral("Captured %1 frames to %2").arg(written).arg(output.name()));
    }
    return lost.isEmpty() ? Success : fail(lost);
}

} // namespace vx::cli
