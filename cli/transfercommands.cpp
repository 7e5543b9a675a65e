// The online commands that move a configuration: send and retrieve.
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "config/configfile.h"
#include "config/configimage.h"
#include "config/deviceconfiguration.h"
#include "link/commandcodes.h"
#include "link/system.h"
#include "ops/retrieveconfig.h"
#include "ops/sendconfig.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace vx::cli {

namespace {

// The aggregate's brace order must match DeviceLimits' member order: bus count, max TX, max RX,
// then max signals.
DeviceLimits limitsOf(const DeviceCapabilities &capabilities)
{
    return { int(capabilities.busCount), int(capabilities.maxTx), int(capabilities.maxRx),
        int(capabilities.maxSignals) };
}

} // namespace

// The 1 requires exactly the configuration file path. The file is read before connecting, so a bad
// file fails without contacting the device. Then it is checked against the device's limits, turned
// into the optional backup text and the device image, and transferred. With --apply it is finally
// made active by a reset.
int runSend(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption backup(QStringLiteral("backup"),
        QStringLiteral("Also store a copy of the configuration file on the device."));
    const QCommandLineOption apply(
        QStringLiteral("apply"), QStringLiteral("Reset the device afterwards to apply the new settings."));
    parser.addOptions({ backup, apply, waitOption(), jsonOption() });
    int exitCode = Success;
    int waitSeconds = 0;
    if (!parseCommandLine(parser, entry, arguments, 1, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode)
        || !parseWaitSeconds(parser, 0, waitSeconds, exitCode))
        return exitCode;
    // Only --apply restarts the device, so without it there is nothing to wait for.
    if (parser.isSet(QStringLiteral("wait")) && !parser.isSet(apply))
        return usageError(QStringLiteral("--wait needs --apply"));
    const bool asJson = parser.isSet(QStringLiteral("json"));

    const QString path = parser.positionalArguments().constFirst();
    ConfigFile file(path);
    const DeviceConfigurationPtr configuration = file.read();
    if (!configuration)
        return fail(loadFailureText(path, file.error()));

    DeviceSession session;
    QString error;
    DeviceCapabilities capabilities;
    const QSharedPointer<AnsweredSystem> system = openWithCapabilities(session, parser, capabilities, error);
    if (!system)
        return fail(error);
    QStringList problems;
    // Every problem is printed before the command fails, and nothing has been sent at that point.
    if (!configuration->checkAgainstDevice(limitsOf(capabilities), problems)) {
        for (const QString &problem : std::as_const(problems))
            printError(problem);
        return Failure;
    }

    QByteArray userConfig;
    if (parser.isSet(backup)) {
        // The empty path is used only to generate the file text in memory. Without --backup,
        // userConfig stays empty and fileBytes reports 0.
        ConfigFile text(QString {});
        if (!text.generate(configuration))
            return fail(QStringLiteral("Failed to generate configuration data."));
        userConfig = text.text().toUtf8();
    }
    ConfigImage image(configuration);
    const QByteArray deviceConfig = image.build(false);

    auto transfer = makeActivity<act::SendConfig>(userConfig, deviceConfig, &session.client());
    ProgressPrinter printer;
    // The progress maximum is the sum of both padded sizes; for example, 4096 and 8192 padded
    // bytes give 12288.
    const qint64 totalSize = qint64(transfer->userPaddedSize()) + transfer->devicePaddedSize();
    printer.setMaximum(totalSize);
    printProgress(QStringLiteral("Preparing..."));
    // While the device prepares its storage it reports against a maximum of its own.
    auto onProgress = [&] {
        // Restarting the time-out on every report keeps a long transfer from being cut off while
        // it is still progressing.
        transfer->restartTimer();
        printer.setMaximum(transfer->preparing() ? qint64(transfer->deviceMaximum()) : totalSize);
    };
    const DeviceSession::Outcome outcome = runTransfer(
        session, transfer, [&] { transfer->start(); }, onProgress, printer, error);
    // The activity is stopped whatever the outcome, before that outcome is judged.
    transfer->stop();
    if (!completed(outcome, unresponsiveText(), error))
        return fail(error);
    // The JSON is built before any reset, so reportRestart can add "restarting" and the wait
    // results to the same object.
    const QJsonObject json {
        { QStringLiteral("name"), configuration->name() },
        { QStringLiteral("buses"), configuration->busCount() },
        { QStringLiteral("backup"), parser.isSet(backup) },
        { QStringLiteral("imageBytes"), qint64(deviceConfig.size()) },
        { QStringLiteral("fileBytes"), qint64(userConfig.size()) },
        { QStringLiteral("applied"), parser.isSet(apply) },
    };
    if (!asJson)
        printLine(QStringLiteral("Configuration has been sent to the device."));
    if (!parser.isSet(apply)) {
        if (asJson)
            printJson(QJsonDocument(json));
        else
            printLine(QStringLiteral("The device must be reset to apply new settings."));
        return Success;
    }
    // linkCloseAccepts is true because the reset may close the link before the acknowledgement
    // arrives.
    if (!requestAnswered(
            session, *system, cmd::ApplyConfig, QStringLiteral("the reset to apply the new settings"),
            [&] { system->applyConfiguration(); }, true, error))
        return fail(error);
    session.close();
    return reportRestart(
        parser, QStringLiteral("The device is resetting to apply the new settings."), waitSeconds, json);
}

// --output is required, and its writability is checked before connecting, so an unwritable path
// never contacts the device.
int runRetrieve(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption output(QStringList { QStringLiteral("o"), QStringLiteral("output") },
        QStringLiteral("The file to write the configuration to."), QStringLiteral("OUT"));
    parser.addOptions({ output, jsonOption() });
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode)
        || !requireOptions(parser, { QStringLiteral("output") }, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode))
        return exitCode;
    const QString path = parser.value(output);
    const QString problem = writeProblem(path);
    if (!problem.isEmpty())
        return fail(QStringLiteral("Cannot write '%1': %2").arg(path, problem));

    DeviceSession session;
    QString error;
    if (!session.open(parser, error))
        return fail(error);
    // The returned pointer is not kept. Registering the activity with the session is what keeps
    // the link alive during the transfer.
    startSystem(session);

    auto transfer = makeActivity<act::RetrieveConfig>(&session.client());
    // The details came (the progress text the activity gives them): their size is the
    // stored copy's.
    bool detailsSeen = false;
    // detailsSeen is a latch: once the "Receiving..." text has been seen, it stays true for the
    // rest of the transfer.
    QObject::connect(transfer.data(), &IActivity::progress, transfer.data(),
        [&](int, const QString &text) { detailsSeen = detailsSeen || text == u"Receiving..."; });
    ProgressPrinter printer;
    // The total reported by the device becomes the progress maximum for the printed percentages.
    QObject::connect(transfer.data(), &act::RetrieveConfig::totalSize, transfer.data(),
        [&](uint32_t total) { printer.setMaximum(total); });
    printProgress(QStringLiteral("Preparing..."));
    const DeviceSession::Outcome outcome = runTransfer(
        session, transfer, [&] { transfer->start(); }, [&] { transfer->restartTimer(); }, printer, error);
    transfer->stop();
    // A gateway that was sent only the image holds no file to give back.
    const QString noCopy = detailsSeen && transfer->size() == 0
        ? QStringLiteral("\nThe gateway holds no copy of the configuration file; send it with --backup.")
        : QString();
    if (!completed(outcome, unresponsiveText(), error))
        return fail(error + noCopy);

    // The fetched bytes are checked with the CRC the transfer reported, before anything is written
    // to disk.
    ConfigFile fetched(transfer->buffer(), transfer->size(), transfer->crc());
    if (!fetched.valid())
        return fail(QStringLiteral("Device configuration is corrupt, will not attemp to load.") + noCopy);
    // With no stored copy, read() runs only to obtain its error text. The command fails here
    // without writing any output file.
    if (!noCopy.isEmpty()) {
        fetched.read();
        return fail(QStringLiteral("Failed to load device configuration: %1").arg(fetched.error()) + noCopy);
    }
    QSaveFile out(path);
    // The buffer can be longer than the reported size, so only the first size bytes are saved.
    const QByteArray bytes = transfer->buffer().left(qsizetype(transfer->size()));
    // Flushed first: Qt 6.4's commit() misses a failed flush and keeps a truncated file.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() || !out.commit())
        return fail(QStringLiteral("Failed to write to file: %1").arg(path));
    // The bytes stay on disk for inspection whether or not they read as a configuration.
    const DeviceConfigurationPtr configuration = fetched.read();
    if (!configuration)
        return fail(QStringLiteral("Failed to load device configuration: %1").arg(fetched.error()));
    // In JSON mode, "bytes" is the number of bytes written and "output" is the path as given on
    // the command line.
    if (parser.isSet(QStringLiteral("json"))) {
        printJson(QJsonDocument(QJsonObject {
            { QStringLiteral("name"), configuration->name() },
            { QStringLiteral("buses"), configuration->busCount() },
            { QStringLiteral("bytes"), qint64(bytes.size()) },
            { QStringLiteral("output"), path },
        }));
        return Success;
    }
    printLine(QStringLiteral("Retrieved configuration \"%1\" (%2 buses, %3 bytes) into %4")
                  .arg(configuration->name())
                  .arg(configuration->busCount())
                  .arg(bytes.size())
                  .arg(path));
    return Success;
}

} // namespace vx::cli
