#include "cli/clicommon.h"
#include "cli/commands.h"
#include "link/discoveryservice.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace vx::cli {

namespace {

constexpr double MaxSeconds = 3600;

QJsonObject toJson(const Device &device)
{
    return QJsonObject {
        { QStringLiteral("name"), device.name },
        { QStringLiteral("serial"), double(device.serialNumber) },
        { QStringLiteral("version"), device.versionText },
        { QStringLiteral("build"), int(device.build) },
        { QStringLiteral("address"), device.connectAddress().toString() },
        { QStringLiteral("port"), int(device.tcpPort) },
        { QStringLiteral("bootloader"), device.needsFirmware },
    };
}

} // namespace

// Lists the gateways that answer discovery within the time given: one line each with
// the device list's label, the name, the address (with its interface when link-local)
// and the TCP port, separated by tabs; or a JSON list.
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
        return Success;
    }
    for (const Device &device : devices) {
        printLine(QStringList {
            device.label(), device.name, device.connectAddress().toString(), QString::number(device.tcpPort) }
                      .join(QLatin1Char('\t')));
    }
    return Success;
}

} // namespace vx::cli
