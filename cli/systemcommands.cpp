// The online commands served by the System activity: erase, restart, stats and set.
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "cli/resultjson.h"
#include "link/commandcodes.h"
#include "link/system.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vx::cli {

namespace {

// Both counts are widened to qint64 so that a value above the int range still reaches the JSON as
// the same number.
QJsonObject usageJson(quint32 used, quint32 total)
{
    return { { QStringLiteral("used"), qint64(used) }, { QStringLiteral("total"), qint64(total) } };
}

// buses is how many entries of s.buses are read, so it must not exceed the records the stats hold.
// Each bus is numbered from 1 in "bus". Its state appears twice: once as the raw flag number and
// once as three booleans decoded from it. Unlike the text form, the JSON also carries lostCycles.
QJsonObject toJson(const SystemStats &s, int buses)
{
    QJsonArray busList;
    for (int b = 0; b < buses; ++b) {
        const SystemStats::Bus &bus = s.buses[size_t(b)];
        busList.append(QJsonObject {
            { QStringLiteral("bus"), b + 1 },
            { QStringLiteral("rxErrors"), int(bus.rxErrors) },
            { QStringLiteral("txErrors"), int(bus.txErrors) },
            { QStringLiteral("state"), int(bus.state) },
            { QStringLiteral("errorWarning"), (bus.state & SystemStats::ErrorWarning) != 0 },
            { QStringLiteral("errorPassive"), (bus.state & SystemStats::ErrorPassive) != 0 },
            { QStringLiteral("busOff"), (bus.state & SystemStats::BusOff) != 0 },
            { QStringLiteral("loadPercent"), busLoadPercent(bus.load) },
            { QStringLiteral("rxFrames"), qint64(bus.rxFrames) },
            { QStringLiteral("txFrames"), qint64(bus.txFrames) },
            { QStringLiteral("lostCycles"), qint64(bus.lostCycles) },
        });
    }
    // The four memory areas each become a nested {"used", "total"} object. Their percentages are
    // left to whoever reads the JSON.
    return {
        { QStringLiteral("cpuLoad"), double(s.cpuLoad) },
        { QStringLiteral("temperature"), s.temperature },
        { QStringLiteral("uptime"), qint64(s.uptime) },
        { QStringLiteral("ram"), usageJson(s.ramUsed, s.ramTotal) },
        { QStringLiteral("threadHeap"), usageJson(s.threadHeapUsed, s.threadHeapTotal) },
        { QStringLiteral("stackHeap"), usageJson(s.stackHeapUsed, s.stackHeapTotal) },
        { QStringLiteral("logging"), usageJson(s.loggingUsed, s.loggingTotal) },
        { QStringLiteral("buses"), busList },
    };
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The rows of the device status window, then one block per bus tab; sizes in KiB and MiB.
QString toText(const SystemStats &s, int buses)
{
    // The fixed device rows come first. Then each bus adds nine lines: a "Bus N" heading and eight
    // indented rows.
    QStringList lines {
        QStringLiteral("CPU Load: ") + s.cpuLoadText(),
        QStringLiteral("Uptime: ") + s.uptimeText(),
        QStringLiteral("Temperature: ") + s.temperatureText(),
        QStringLiteral("Thread Heap: ") + usageText(s.threadHeapUsed, s.threadHeapTotal),
        QStringLiteral("Stack Heap: ") + usageText(s.stackHeapUsed, s.stackHeapTotal),
        QStringLiteral("Logging: ") + usageText(s.loggingUsed, s.loggingTotal),
        QStringLiteral("RAM: ") + usageText(s.ramUsed, s.ramTotal),
    };
    for (int b = 0; b < buses; ++b) {
        const SystemStats::Bus &bus = s.buses[size_t(b)];
        // Each masked state is non-zero when its flag is set, and it turns into true when passed
        // to yesNo. The load is shown with two decimals: a reported 1234 hundredths prints as "Bus
        // Load: 12.34%".
        lines << QStringLiteral("Bus %1").arg(b + 1)
              << QStringLiteral("  RX Error Counter: %1").arg(bus.rxErrors)
              << QStringLiteral("  TX Error Counter: %1").arg(bus.txErrors)
              << QStringLiteral("  Error Passive: ") + yesNo(bus.state & SystemStats::ErrorPassive)
              << QStringLiteral("  Error Warning: ") + yesNo(bus.state & SystemStats::ErrorWarning)
              << QStringLiteral("  Bus Off: ") + yesNo(bus.state & SystemStats::BusOff)
              << QStringLiteral("  Bus Load: %1%").arg(busLoadPercent(bus.load), 0, 'f', 2)
              << QStringLiteral("  RX Count: %1").arg(bus.rxFrames)
              << QStringLiteral("  TX Count: %1").arg(bus.txFrames);
    }
    return lines.join(QLatin1Char('\n'));
}

// Only the exact lowercase words are accepted. "ON" or "1" returns false and leaves on unchanged,
// which the caller turns into a usage error.
bool parseSwitch(const QString &text, bool &on)
{
    if (text == u"on" || text == u"off") {
        on = text == u"on";
        return true;
    }
    return false;
}

} // namespace

// The 0 allows no positional arguments. The erase is sent through requestAnswered with
// linkCloseAccepts false, so a link that closes before the acknowledgement counts as lost, not as
// accepted.
int runErase(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode))
        return exitCode;
    DeviceSession session;
    QString error;
    if (!session.open(parser, error))
        return fail(error);
    // The System activity must be registered before the request, because the answer and the
    // keep-alive both come through it.
    const QSharedPointer<AnsweredSystem> system = startSystem(session);
    if (!requestAnswered(
            session, *system, cmd::ConfigErase, QStringLiteral("the erase of the configuration"),
            [&] { system->eraseConfiguration(); }, false, error))
        return fail(error);
    printLine(QStringLiteral("Configuration erased."));
    return Success;
}

int runRestart(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    parser.addOptions({ jsonOption(), waitOption() });
    int exitCode = Success;
    int waitSeconds = 0;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode)
        || !parseWaitSeconds(parser, 0, waitSeconds, exitCode))
        return exitCode;
    DeviceSession session;
    QString error;
    if (!session.open(parser, error))
        return fail(error);
    const QSharedPointer<AnsweredSystem> system = startSystem(session);
    // linkCloseAccepts is true because a restarting device may drop the link before or instead of
    // acknowledging.
    if (!requestAnswered(
            session, *system, cmd::Restart, QStringLiteral("the restart"), [&] { system->restartDevice(); },
            true, error))
        return fail(error);
    // The link is closed before reporting, so reportRestart and any wait for the gateway go on
    // without this session.
    session.close();
    return reportRestart(parser, QStringLiteral("The device is restarting."), waitSeconds, QJsonObject {});
}

// The capabilities are needed here only for the number of recorded buses. The stats arrive as a
// sysStatsReceived signal after the request, and waitForSystem waits for it with its default
// time-out of 5000 ms.
int runStats(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption json = jsonOption();
    parser.addOption(json);
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode))
        return exitCode;
    DeviceSession session;
    QString error;
    DeviceCapabilities capabilities;
    const QSharedPointer<AnsweredSystem> system = openWithCapabilities(session, parser, capabilities, error);
    if (!system)
        return fail(error);
    if (!waitForSystem(
            session, *system, &act::System::sysStatsReceived, [&] { system->requestSystemStats(); }, error))
        return fail(error);
    const SystemStats stats = system->lastSystemStats();
    // This count limits how many bus records are printed in both the JSON and the text form.
    const int buses = capabilities.recordedBusCount();
    if (parser.isSet(json))
        printJson(QJsonDocument(toJson(stats, buses)));
    else
        printLine(toText(stats, buses));
    return Success;
}

// Every option is checked before connecting, so a usage error never reaches the device. The
// changes are then sent one by one, and each must be acknowledged before the next.
int runSet(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    DeviceSession::addOptions(parser);
    const QCommandLineOption bus(
        QStringLiteral("bus"), QStringLiteral("The bus, from 1."), QStringLiteral("N"));
    // Describes one on/off option. number is the setting code sent to the device, label is used in
    // the printed text, and key is the name used in the JSON "applied" object.
    struct Setting {
        QCommandLineOption option;
        quint8 number;
        const char *label;
        const char *key;
    };
    const Setting switches[] = {
        { { QStringLiteral("termination"), QStringLiteral("Bus termination."), QStringLiteral("on|off") },
            act::System::SettingTermination, "termination", "termination" },
        { { QStringLiteral("send-stats"), QStringLiteral("Sending of bus statistics."),
              QStringLiteral("on|off") },
            act::System::SettingSendStats, "send statistics", "sendStats" },
        { { QStringLiteral("tx-enable"), QStringLiteral("Transmission on the bus."),
              QStringLiteral("on|off") },
            act::System::SettingTxEnable, "transmit enable", "txEnable" },
        { { QStringLiteral("bus-load"), QStringLiteral("Bus load reporting."), QStringLiteral("on|off") },
            act::System::SettingBusLoad, "bus load", "busLoad" },
    };
    const QCommandLineOption statsId(QStringLiteral("stats-id"),
        QStringLiteral("The statistics CAN ID (hexadecimal, at most 7FF)."), QStringLiteral("HEX"));
    parser.addOption(bus);
    for (const Setting &s : switches)
        parser.addOption(s.option);
    parser.addOption(statsId);
    parser.addOption(jsonOption());
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode)
        || !DeviceSession::checkOptions(parser, exitCode))
        return exitCode;

    bool ok = false;
    const uint busNumber = parser.value(bus).toUInt(&ok);
    // The bus must be given and lie between 1 and SystemStats::BusRecords. Whether the device
    // really has that bus can only be checked after connecting.
    if (!parser.isSet(bus) || !ok || busNumber < 1 || busNumber > SystemStats::BusRecords)
        return usageError(QStringLiteral("--bus must be a bus number from 1 to 8"));
    struct Change {
        quint8 number;
        QVariant value;
        QString text;
        QString key;
    };
    QList<Change> changes;
    // Changes are collected in table order (termination, send-stats, tx-enable, bus-load) and then
    // stats-id, whatever their order on the command line. For example, "--bus 2 --termination on"
    // yields number SettingTermination, value true, text "termination on" and key "termination".
    for (const Setting &s : switches) {
        if (!parser.isSet(s.option))
            continue;
        bool on = false;
        if (!parseSwitch(parser.value(s.option), on))
            return usageError(QStringLiteral("--%1 takes on or off").arg(s.option.names().constFirst()));
        changes.append(
            { s.number, on, QStringLiteral("%1 %2").arg(QLatin1String(s.label), parser.value(s.option)),
                QLatin1String(s.key) });
    }
    if (parser.isSet(statsId)) {
        QString text = parser.value(statsId);
        // An optional "0x" or "0X" prefix is removed before the text is parsed as hexadecimal, so
        // "0x1A0" and "1a0" both give 416.
        if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            text = text.mid(2);
        const uint id = text.toUInt(&ok, 16);
        if (!ok || id > act::System::MaxStatsId)
            return usageError(QStringLiteral("--stats-id must be a hexadecimal CAN ID from 0 to 7FF"));
        // The text pads the id to three lowercase hex digits, so an id of 26 prints as "statistics
        // CAN ID 0x01a".
        changes.append({ act::System::SettingStatsId, id,
            QStringLiteral("statistics CAN ID 0x%1").arg(id, 3, 16, QLatin1Char('0')),
            QStringLiteral("statsId") });
    }
    if (changes.isEmpty())
        return usageError(QStringLiteral("nothing to set"));

    DeviceSession session;
    QString error;
    DeviceCapabilities capabilities;
    const QSharedPointer<AnsweredSystem> system = openWithCapabilities(session, parser, capabilities, error);
    if (!system)
        return fail(error);
    // capabilities.busCount is known only after connecting. For example, --bus 3 on a two-bus
    // device fails here with noBusText before anything is sent.
    if (busNumber > capabilities.busCount)
        return fail(noBusText(busNumber, capabilities.busCount));
    // One at a time, each answered before the next goes: a refused setting stops the rest.
    QJsonObject applied;
    for (const Change &change : std::as_const(changes)) {
        const QString what = QStringLiteral("bus %1 %2").arg(busNumber).arg(change.text);
        if (!requestAnswered(
                session, *system, cmd::BusSetting, what,
                [&] { system->setBusSetting(quint8(busNumber - 1), change.number, change.value); }, false,
                error))
            return fail(error);
        // The variant holds a bool for switches and a uint for the stats id, so the JSON value is
        // true/false or a number.
        applied.insert(change.key, QJsonValue::fromVariant(change.value));
        // The option object was not kept, so it is looked up by name. In text mode each line is
        // printed as soon as it is acknowledged, so a later refusal still leaves the earlier lines
        // printed. In JSON mode nothing is printed unless every change is applied.
        if (!parser.isSet(QStringLiteral("json")))
            printLine(QStringLiteral("Bus %1: %2").arg(busNumber).arg(change.text));
    }
    if (parser.isSet(QStringLiteral("json")))
        printJson(QJsonDocument(QJsonObject {
            { QStringLiteral("bus"), int(busNumber) }, { QStringLiteral("applied"), applied } }));
    return Success;
}

} // namespace vx::cli
