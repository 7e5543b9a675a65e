// The online commands that move a configuration: send and retrieve.
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "config/configfile.h"
#include "config/configimage.h"
#include "config/deviceconfiguration.h"
#include "link/system.h"
#include "ops/retrieveconfig.h"
#include "ops/sendconfig.h"

#include <QSaveFile>

namespace vx::cli {

namespace {

DeviceLimits limitsOf(const DeviceCapabilities &capabilities)
{
    return { int(capabilities.busCount), int(capabilities.maxTx), int(capabilities.maxRx),
        int(capabilities.maxSignals) };
}

} // namespace

int runSend(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption backup(QStringLiteral("backup"),
        QStringLiteral("Also store a copy of the configuration file on the device."));
    const QCommandLineOption apply(
        QStringLiteral("apply"), QStringLiteral("Reset the device afterwards to apply the new settings."));
    parser.addOption(backup);
    parser.addOption(apply);
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 1, exitCode))
        return exitCode;

    ConfigFile file(parser.positionalArguments().first());
    const DeviceConfigurationPtr configuration = file.read();
    if (!configuration)
        return fail(QStringLiteral("Failed to load configuration: %1").arg(file.error()));

    DeviceSession session;
    QString error;
    DeviceCapabilities capabilities;
    const QSharedPointer<act::System> system = openWithCapabilities(session, parser, capabilities, error);
    if (!system)
        return fail(error);
    QStringList problems;
    if (!configuration->checkAgainstDevice(limitsOf(capabilities), problems)) {
        for (const QString &problem : std::as_const(problems))
            printError(problem);
        return Failure;
    }

    QByteArray userConfig;
    if (parser.isSet(backup)) {
        ConfigFile text(QString {});
        if (!text.generate(configuration))
            return fail(QStringLiteral("Failed to generate configuration data."));
        userConfig = text.text().toUtf8();
    }
    ConfigImage image(configuration);
    const QByteArray deviceConfig = image.build(false);

    auto transfer = makeActivity<act::SendConfig>(userConfig, deviceConfig, &session.client());
    ProgressPrinter printer;
    const qint64 totalSize = qint64(transfer->userPaddedSize()) + transfer->devicePaddedSize();
    printer.setMaximum(totalSize);
    printError(QStringLiteral("Preparing..."));
    // While the device prepares its storage it reports against a maximum of its own.
    auto onProgress = [&] {
        transfer->restartTimer();
        printer.setMaximum(transfer->preparing() ? qint64(transfer->deviceMaximum()) : totalSize);
    };
    const DeviceSession::Outcome outcome = runTransfer(
        session, transfer, [&] { transfer->start(); }, onProgress, printer, error);
    transfer->stop();
    if (!completed(outcome, unresponsiveText(), error))
        return fail(error);
    printLine(QStringLiteral("Configuration has been sent to the device."));
    if (!parser.isSet(apply)) {
        printLine(QStringLiteral("The device must be reset to apply new settings."));
        return Success;
    }
    system->applyConfiguration();
    // Stopping the connection sends the reset request before the link closes.
    session.close();
    printLine(QStringLiteral("The device is resetting to apply the new settings."));
    return Success;
}

int runRetrieve(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption output(QStringList { QStringLiteral("o"), QStringLiteral("output") },
        QStringLiteral("The file to write the configuration to."), QStringLiteral("OUT"));
    parser.addOption(output);
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode))
        return exitCode;
    if (!parser.isSet(output))
        return usageError(QStringLiteral("missing -o OUT"));

    DeviceSession session;
    QString error;
    if (!session.open(parser, error))
        return fail(error);
    startSystem(session);

    auto transfer = makeActivity<act::RetrieveConfig>(&session.client());
    ProgressPrinter printer;
    QObject::connect(transfer.data(), &act::RetrieveConfig::totalSize, transfer.data(),
        [&](uint32_t total) { printer.setMaximum(total); });
    printError(QStringLiteral("Preparing..."));
    const DeviceSession::Outcome outcome = runTransfer(
        session, transfer, [&] { transfer->start(); }, [&] { transfer->restartTimer(); }, printer, error);
    transfer->stop();
    if (!completed(outcome, unresponsiveText(), error))
        return fail(error);

    ConfigFile fetched(transfer->buffer(), transfer->size(), transfer->crc());
    if (!fetched.valid())
        return fail(QStringLiteral("Device configuration is corrupt, will not attemp to load."));
    const QString path = parser.value(output);
    QSaveFile out(path);
    const QByteArray bytes = transfer->buffer().left(qsizetype(transfer->size()));
    // Flushed first: Qt 6.4's commit() misses a failed flush and keeps a truncated file.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() || !out.commit())
        return fail(QStringLiteral("Failed to write to file: %1").arg(path));
    // The bytes stay on disk for inspection whether or not they read as a configuration.
    const DeviceConfigurationPtr configuration = fetched.read();
    if (!configuration)
        return fail(QStringLiteral("Failed to load device configuration: %1").arg(fetched.error()));
    printLine(QStringLiteral("Retrieved configuration \"%1\" (%2 buses, %3 bytes) into %4")
                  .arg(configuration->name())
                  .arg(configuration->busCount())
                  .arg(bytes.size())
                  .arg(path));
    return Success;
}

} // namespace vx::cli
