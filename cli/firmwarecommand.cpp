// vxgw firmware: install a firmware package and wait for the gateway to come back with it.
#include "app/trace.h"
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "link/firmwarepackage.h"
#include "link/system.h"
#include "ops/firmware.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace vx::cli {

namespace {

constexpr int DefaultWaitSeconds = 60;
// Between two attempts to reach a restarting gateway.
constexpr int RetryIntervalMs = 500;

// Transfers the package; false with the program's text.
bool transfer(DeviceSession &session, const FirmwarePackage &package, QString &error)
{
    auto update = makeActivity<act::Firmware>(package.bytes(), &session.client());
    ProgressPrinter printer;
    printer.setMaximum(package.bytes().size());
    printError(QStringLiteral("Preparing..."));
    const DeviceSession::Outcome outcome = runTransfer(
        session, update, [&] { update->start(); }, [&] { update->restartTimer(); }, printer, error);
    update->stop();
    return completed(
        outcome, QStringLiteral("Connection timeout while transmitting package to device."), error);
}

// Reconnects until the gateway answers with the expected version or the time is up. A
// gateway given by serial number or name is found again by discovery, one given by
// address at the same address.
bool waitForVersion(const QCommandLineParser &parser, const DeviceVersion &expected, int seconds,
    DeviceVersion &seen, bool &answered)
{
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    // The gateway goes away first: give it the time to.
    QThread::msleep(quint64(std::min<qint64>(RetryIntervalMs, deadline.remainingTime())));
    while (!deadline.hasExpired()) {
        DeviceSession session;
        QString error;
        DeviceCapabilities capabilities;
        if (session.open(parser, error) && queryCapabilities(session, capabilities, error)) {
            answered = true;
            seen = capabilities.version;
            if (seen == expected)
                return true;
        }
        traceLog(1, QStringLiteral("vxgw firmware: gateway not back yet: %1").arg(error));
        session.close();
        QThread::msleep(quint64(std::min<qint64>(RetryIntervalMs, deadline.remainingTime())));
    }
    return false;
}

} // namespace

int runFirmware(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption packageOption(QStringLiteral("package"),
        QStringLiteral("The firmware package (default: the one carried)."), QStringLiteral("FILE"));
    const QCommandLineOption waitOption(QStringLiteral("wait"),
        QStringLiteral("Seconds to wait for the gateway to come back (default 60)."), QStringLiteral("S"));
    parser.addOption(packageOption);
    parser.addOption(waitOption);
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode))
        return exitCode;
    int waitSeconds = DefaultWaitSeconds;
    if (parser.isSet(waitOption)) {
        bool ok = false;
        waitSeconds = parser.value(waitOption).toInt(&ok);
        if (!ok || waitSeconds < 0)
            return usageError(QStringLiteral("--wait takes a number of seconds"));
    }

    const QString path = parser.isSet(packageOption) ? parser.value(packageOption)
                                                     : QString::fromLatin1(FirmwarePackage::CarriedPath);
    const FirmwarePackage package = FirmwarePackage::load(path);
    if (!package.isValid() || package.isBootloader())
        return fail(QStringLiteral("Firmware package appears to be corrupt."));
    traceLog(1, "FW Size: %d\n", int(package.bytes().size()));

    DeviceSession session;
    QString error;
    if (!session.open(parser, error))
        return fail(error);
    // A gateway in boot-loader mode gets the package at once, without any other request.
    const bool bootLoader = session.device().needsFirmware;
    QSharedPointer<act::System> system;
    if (!bootLoader) {
        system = startSystem(session);
        DeviceCapabilities capabilities;
        if (!queryCapabilities(session, capabilities, error))
            return fail(error);
        printError(QStringLiteral("Updating firmware %1 to %2")
                       .arg(capabilities.version.toString(), package.versionText()));
    }
    if (!transfer(session, package, error))
        return fail(error);
    printLine(QStringLiteral(
        "Firmware has been sent to the device. Device will be restarted to apply the update."));
    if (system)
        system->restartDevice();
    else
        session.client().sendRestart();
    // Stopping the connection sends the restart request before the link closes.
    session.close();
    if (waitSeconds == 0)
        return Success;

    DeviceVersion seen;
    bool answered = false;
    if (waitForVersion(parser, package.version(), waitSeconds, seen, answered)) {
        printLine(QStringLiteral("The gateway is back with firmware %1.").arg(package.versionText()));
        return Success;
    }
    if (answered)
        return fail(QStringLiteral("The gateway came back with firmware %1 instead of %2.")
                        .arg(seen.toString(), package.versionText()));
    return fail(QStringLiteral("The gateway did not come back within %1 seconds.").arg(waitSeconds));
}

} // namespace vx::cli
