// vxgw firmware: install a firmware package and wait for the gateway to come back with it.
#include "app/trace.h"
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "cli/resultjson.h"
#include "link/commandcodes.h"
#include "link/firmwarepackage.h"
#include "link/system.h"
#include "ops/firmware.h"

#include <QJsonDocument>

namespace vx::cli {

namespace {

// Used when --wait is not given. A wait of 0 means the command returns once the restart is sent.
constexpr int DefaultWaitSeconds = 60;

// Transfers the package; false with the program's text.
bool transfer(DeviceSession &session, const FirmwarePackage &package, QString &error)
{
    auto update = makeActivity<act::Firmware>(package.bytes(), &session.client());
    ProgressPrinter printer;
    // The maximum is the package size in bytes, so the progress counts bytes transferred.
    printer.setMaximum(package.bytes().size());
    printProgress(QStringLiteral("Preparing..."));
    const DeviceSession::Outcome outcome = runTransfer(
        session, update, [&] { update->start(); }, [&] { update->restartTimer(); }, printer, error);
    // The update is stopped whatever the outcome, including after a failed transfer.
    update->stop();
    // The timeout text is handed over with the outcome; completed decides from the outcome whether
    // the transfer counts as done.
    return completed(
        outcome, QStringLiteral("Connection timeout while transmitting package to device."), error);
}

} // namespace

int runFirmware(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption packageOption(QStringLiteral("package"),
        QStringLiteral("The firmware package (default: the one carried)."), QStringLiteral("FILE"));
    parser.addOptions({ packageOption, waitOption(QString::number(DefaultWaitSeconds)), jsonOption() });
    int exitCode = Success;
    int waitSeconds = 0;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode)
        || !parseWaitSeconds(parser, DefaultWaitSeconds, waitSeconds, exitCode))
        return exitCode;
    const bool asJson = parser.isSet(QStringLiteral("json"));

    // Without --package the carried package path is used.
    const QString path = parser.isSet(packageOption) ? parser.value(packageOption)
                                                     : QString::fromLatin1(FirmwarePackage::CarriedPath);
    // A file that is not there is not a corrupt package.
    if (parser.isSet(packageOption)) {
        const QString problem = readProblem(path);
        // Only a package the user named is checked for readability. A missing carried package goes
        // straight to load and ends up reported as corrupt.
        if (!problem.isEmpty())
            return fail(QStringLiteral("Failed to read firmware package '%1': %2").arg(path, problem));
    }
    const FirmwarePackage package = FirmwarePackage::load(path);
    // A valid package that is a boot-loader package is refused with the same corrupt-package text.
    if (!package.isValid() || package.isBootloader())
        return fail(QStringLiteral("Firmware package appears to be corrupt."));
    traceLog(1, "FW Size: %d\n", int(package.bytes().size()));

    DeviceSession session;
    QString error;
    if (!session.open(parser, error))
        return fail(error);
    // The JSON result collects "package" here, then "previous", "sent" and whatever waitForGateway
    // adds.
    QJsonObject json { { QStringLiteral("package"), versionJson(package.version()) } };
    // A gateway in boot-loader mode gets the package at once, without any other request.
    const bool bootLoader = session.device().needsFirmware;
    QSharedPointer<AnsweredSystem> system;
    // In boot-loader mode no system activity is started, no capabilities are queried and the JSON
    // has no "previous" version.
    if (!bootLoader) {
        system = startSystem(session);
        DeviceCapabilities capabilities;
        // The running version is asked first so it can be reported as "previous" and shown in the
        // progress line.
        if (!queryCapabilities(session, capabilities, error))
            return fail(error);
        json.insert(QStringLiteral("previous"), versionJson(capabilities.version));
        printProgress(QStringLiteral("Updating firmware %1 to %2")
                          .arg(capabilities.version.toString(), package.versionText()));
    }
    if (!transfer(session, package, error))
        return fail(error);
    if (!asJson)
        printLine(QStringLiteral(
            "Firmware has been sent to the device. Device will be restarted to apply the update."));
    if (system) {
        // Without an answer the wait below still tells whether the new firmware runs.
        const Answer answer = requestAnswer(
            session, *system, cmd::Restart, QStringLiteral("the restart"), [&] { system->restartDevice(); },
            true, error);
        // A refusal or a lost link always fails. No answer fails only with --wait 0, where nothing
        // else would confirm the update; with any wait it is just reported as progress and the
        // command carries on.
        if (answer == Answer::Refused || answer == Answer::Lost
            || (answer == Answer::None && waitSeconds == 0))
            return fail(error);
        if (answer == Answer::None)
            printProgress(error);
    } else {
        // The boot loader gets a bare restart request with no answer awaited.
        session.client().sendRestart();
    }
    // Stopping the connection sends the restart request before the link closes.
    session.close();
    json.insert(QStringLiteral("sent"), true);
    // With --wait 0 the command succeeds as soon as the package and the restart are sent.
    if (waitSeconds == 0) {
        if (asJson)
            printJson(QJsonDocument(json));
        return Success;
    }

    DeviceCapabilities seen;
    bool answered = false;
    // The gateway only counts as back when the version it reports equals the package version.
    const bool back = waitForGateway(
        parser, waitSeconds, [&](const DeviceCapabilities &c) { return c.version == package.version(); },
        seen, answered, json);
    if (asJson)
        printJson(QJsonDocument(json));
    if (back) {
        if (!asJson)
            printLine(QStringLiteral("The gateway is back with firmware %1.").arg(package.versionText()));
        return Success;
    }
    // answered tells apart a gateway that came back with another version from one that never
    // answered within the wait.
    if (answered)
        return fail(QStringLiteral("The gateway came back with firmware %1 instead of %2.")
                        .arg(seen.version.toString(), package.versionText()));
    return fail(QStringLiteral("The gateway did not come back within %1 seconds.").arg(waitSeconds));
}

} // namespace vx::cli
