#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/resultjson.h"
#include "link/deviceversion.h"
#include "link/discoveryservice.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace vx::cli {

namespace {

constexpr double MaxSeconds = 3600;

// The --device argument that reaches this gateway: "[fd10::2]:31415", a link-local
// address with its interface ("[fe80::1%eth0]:31415").
QString deviceArgument(const Device &device)
{
    return QStringLiteral("[%1]:%2").arg(device.connectAddress().toString()).arg(device.tcpPort);
}

// The one form of a version: "2.4.1b317" (the announcement carries the build apart).
QString versionText(const Device &device)
{
    return QStringLiteral("%1b%2").arg(device.versionText).arg(device.build);
}

QJsonObject toJson(const Device &device)
{
    QJsonObject object {
        { QStringLiteral("device"), deviceArgument(device) },
        { QStringLiteral("name"), device.name },
        { QStringLiteral("serial"), double(device.serialNumber) },
        { QStringLiteral("address"), device.connectAddress().toString() },
        { QStringLiteral("port"), int(device.tcpPort) },
        { QStringLiteral("bootloader"), device.needsFirmware },
    };
    DeviceVersion version;
    if (DeviceVersion::parse(versionText(device), version))
        object.insert(QStringLiteral("version"), versionJson(version));
    else
        object.insert(
            QStringLiteral("version"), QJsonObject { { QStringLiteral("text"), versionText(device) } });
    return object;
}

} // namespace

// Lists the gateways that answer discovery within the time given: a header line, then one
// line each with the --device argument, the name, the serial number, the version and
// whether it waits for firmware, separated by tabs; or a JSON list. Nothing found is a
// failure, said on standard error.
int runDiscover(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
        QStringLiteral("How long to listen (default 3)."), QStringLiteral("S"), QStringLiteral("3"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print a JSON list."));
    parser.addOptions({ secondsOption, jsonOption });
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode))
        return exitCode;
    bool ok = false;
    const double seconds = parser.value(secondsOption).toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > MaxSeconds)
        return usageError(
            QStringLiteral("--seconds takes a number of seconds above 0 and up to %1, not \"%2\"")
                .arg(MaxSeconds)
                .arg(parser.value(secondsOption)));

    DiscoveryService service;
    if (service.socketCount() == 0)
        printError(QStringLiteral("vxgw: no IPv6 interface to discover on"));
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();

    const QList<Device> devices = service.aliveDevices();
    if (parser.isSet(jsonOption)) {
        QJsonArray list;
        for (const Device &device : devices)
            list.append(toJson(device));
        printJson(QJsonDocument(list));
    } else if (!devices.isEmpty()) {
        printLine(QStringLiteral("DEVICE\tNAME\tSERIAL\tVERSION\tSTATE"));
        for (const Device &device : devices) {
            const bool noSerial = device.serialNumber == Device::NoSerial;
            printLine(QStringList { deviceArgument(device), device.name,
                noSerial ? QStringLiteral("-") : QString::number(device.serialNumber),
                device.needsFirmware ? QStringLiteral("-") : versionText(device),
                device.needsFirmware ? QStringLiteral("needs firmware") : QStringLiteral("running") }
                          .join(QLatin1Char('\t')));
        }
    }
    if (devices.isEmpty())
        return fail(QStringLiteral("no gateway found"));
    return Success;
}

} // namespace vx::cli
