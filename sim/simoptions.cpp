/*
 * Turns the simulator's command line into a SimOptions value. parse() declares every option and
 * groups them for the help text, then lets QCommandLineParser check them. It fills a local
 * SimOptions in this order: flags, numeric options checked against per-option maxima, version,
 * corrupt kinds, rejections, ignored codes, capture options, name and address. The caller's
 * options are assigned only after every step succeeds, so a failure leaves them untouched. Help
 * and version requests return false with an empty error and the text to print in helpText.
 */
#include "sim/simoptions.h"

#include "link/commandcodes.h"
#include "link/errorcodes.h"
#include "link/ipv6address.h"

#include <QCommandLineParser>
#include <QNetworkInterface>

#include <functional>

namespace vx::sim {

namespace {

bool parseNumber(const QString &text, quint64 maximum, quint64 &value)
{
    bool ok = false;
    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "0x20" and "32" both give
    // 32; value is written even when the range check then fails.
    value = text.toULongLong(&ok, 0);
    return ok && value <= maximum;
}

QHostAddress firstHostAddress()
{
    // Takes the first address, in the order QNetworkInterface lists them, that passes isIPv6 and
    // is not loopback. It returns a null address when none qualifies, which parse then reports as
    // having nothing to listen on.
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (isIPv6(a) && !a.isLoopback())
            return a;
    }
    return {};
}

// The command codes by the names --reject and --ignore also take.
struct CommandName {
    const char *name;
    quint32 code;
};
// Searched in this order by parseCommandCode and printed in this order at the end of the help
// text.
constexpr CommandName CommandNames[] = {
    { "capabilities", cmd::GetCapabilities },
    { "capture-start", cmd::CaptureStart },
    { "capture-stop", cmd::CaptureStop },
    { "system-stats", cmd::GetSystemStats },
    { "config-open", cmd::ConfigOpen },
    { "config-announce", cmd::ConfigAnnounce },
    { "config-block-begin", cmd::ConfigBlockBegin },
    { "config-blocks-sent", cmd::ConfigBlocksSent },
    { "config-details", cmd::ConfigDetails },
    { "config-packet", cmd::ConfigPacket },
    { "config-end", cmd::ConfigEnd },
    { "config-erase", cmd::ConfigErase },
    { "log-status", cmd::LogStatus },
    { "log-begin", cmd::LogBegin },
    { "log-packets", cmd::LogPackets },
    { "log-end", cmd::LogEnd },
    { "log-erase", cmd::LogErase },
    { "led-colour", cmd::SetLedColour },
    { "message-preview", cmd::MessagePreview },
    { "bus-stats", cmd::BusStats },
    { "bus-setting", cmd::BusSetting },
    { "firmware-begin", cmd::FirmwareBegin },
    { "firmware-validate", cmd::FirmwareValidate },
    { "firmware-end", cmd::FirmwareEnd },
    { "restart", cmd::Restart },
    { "apply-config", cmd::ApplyConfig },
};

// A command code as a number (decimal or 0x-hexadecimal) or by its name.
bool parseCommandCode(const QString &text, quint32 &code)
{
    for (const CommandName &entry : CommandNames) {
        // Names match exactly, case included: "Restart" is neither a name nor a number and fails.
        if (text == QLatin1String(entry.name)) {
            code = entry.code;
            return true;
        }
    }
    quint64 value = 0;
    // Any 32-bit value is accepted, named or not; "0x12" gives code 18.
    if (!parseNumber(text, 0xFFFFFFFFu, value))
        return false;
    code = quint32(value);
    return true;
}

// A device error as a signed decimal number or by its name ("err_nw_bad_data").
bool parseDeviceError(const QString &text, qint32 &error)
{
    // Tries every code from -10 to 71 by name, the same range the help text announces, before
    // falling back to a number; an empty text never matches by name.
    for (qint32 code = -10; code <= 71; ++code) {
        if (!text.isEmpty() && text == errorName(code)) {
            error = code;
            return true;
        }
    }
    bool ok = false;
    // Decimal only with an optional sign, so "-3" works and "0x10" fails; numbers outside the
    // named range are accepted as well.
    error = text.toInt(&ok, 10);
    return ok;
}

// CODE:ERR, the code a number or a name, the error a signed decimal number or a name.
bool parseRejection(const QString &text, quint32 &code, qint32 &error)
{
    // Splits at the first colon: "config-open:-5" gives ConfigOpen and error -5. A text with no
    // colon fails, and so does one where either half fails to parse.
    const int colon = text.indexOf(QLatin1Char(':'));
    return colon >= 0 && parseCommandCode(text.left(colon), code)
        && parseDeviceError(text.mid(colon + 1), error);
}

struct OptionGroup {
    const char *title;
    QList<QCommandLineOption> options;
};

// The help text: the options by group, then the command codes by name.
QString groupedHelp(const QList<OptionGroup> &groups)
{
    QString text = QStringLiteral("Usage: vxgw-sim [OPTIONS]\n\n"
                                  "Gateway simulator: the device side of the protocol.\n");
    for (const OptionGroup &group : groups) {
        text += QStringLiteral("\n%1:\n").arg(QLatin1String(group.title));
        for (const QCommandLineOption &option : group.options) {
            QStringList names;
            for (const QString &name : option.names())
                names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
            QString left = names.join(QStringLiteral(", "));
            if (!option.valueName().isEmpty())
                left += QStringLiteral(" <%1>").arg(option.valueName());
            // The negative width left-aligns the option column in 28 characters so descriptions
            // line up; a longer column simply pushes its description right.
            text += QStringLiteral("  %1  %2\n").arg(left, -28).arg(option.description());
        }
    }
    text += QStringLiteral("\nCommand codes --reject and --ignore take by name (or as numbers):\n");
    for (const CommandName &entry : CommandNames)
        text += QStringLiteral("  %1  0x%2\n").arg(QLatin1String(entry.name), -20).arg(entry.code, 0, 16);
    text += QStringLiteral("Device errors --reject takes by name (or as numbers): %1 (-10) to %2 (71).")
                .arg(errorName(-10), errorName(71));
    return text;
}

} // namespace

bool SimOptions::parse(const QStringList &arguments, SimOptions &options, QString &error, QString &helpText)
{
    auto option = [](const char *name, const char *description, const char *value = nullptr) {
        // Options given a value name take a value; the others are flags tested with isSet.
        return value
            ? QCommandLineOption(QLatin1String(name), QLatin1String(description), QLatin1String(value))
            : QCommandLineOption(QLatin1String(name), QLatin1String(description));
    };
    const QCommandLineOption serial
        = option("serial", "Serial number (default 1234; 0xFFFFFFFF: none).", "N");
    const QCommandLineOption version = option(
        "firmware-version", "Firmware version A.B.CbD (default: the firmware the program carries).", "V");
    const QCommandLineOption buses = option("buses", "CAN buses: 3 (Lumo) or 8 (Varo, default).", "N");
    const QCommandLineOption name = option("name", "Host name (default gw-<serial>).", "NAME");
    const QCommandLineOption address
        = option("address", "Address to listen on and announce (default: first non-loopback IPv6).", "ADDR");
    const QCommandLineOption port = option("port", "TCP port (default 31415; 0 picks a free one).", "P");
    const QCommandLineOption maxTx = option("max-tx", "Transmit messages per bus (default 256).", "N");
    const QCommandLineOption maxRx = option("max-rx", "Receive messages per bus (default 256).", "N");
    const QCommandLineOption maxSignals
        = option("max-signals", "Signals in a configuration (default 4096).", "N");
    const QCommandLineOption bootloader
        = option("bootloader", "Run as the boot loader waiting for firmware.");
    const QCommandLineOption logging = option("logging", "Report diagnostic logging.");
    const QCommandLineOption dropAfter
        = option("drop-after", "Close the connection after N received messages.", "N");
    const QCommandLineOption stallAfter
        = option("stall-after", "Stop answering after N received messages.", "N");
    const QCommandLineOption corruptCrc = option("corrupt-crc",
        "Send replies of KIND (keepalive, command, capabilities, data, or a number) with a wrong CRC.",
        "KIND");
    const QCommandLineOption garbageHeader = option("garbage-header", "Send 20 bad bytes before each reply.");
    const QCommandLineOption duplicate = option("duplicate", "Send each reply twice.");
    const QCommandLineOption trickle = option("trickle", "Write replies one byte at a time, flushing each.");
    const QCommandLineOption reject = option(
        "reject", "Reject command CODE (number or name) with device error ERR (number or name).", "CODE:ERR");
    const QCommandLineOption ignore = option("ignore", "Never answer command CODE (number or name).", "CODE");
    const QCommandLineOption dropInputOnReset = option("drop-input-on-reset",
        "Work as a small TCP stack: process one received message per 20 ms and drop those not yet processed "
        "when the program resets the connection.");
    const QCommandLineOption config = option("config", "Start with this configuration file stored.", "FILE");
    const QCommandLineOption storeDir = option("store-dir",
        "Write the stored blocks to DIR/software.bin and DIR/image.bin when they change.", "DIR");
    const QCommandLineOption shortAck
        = option("short-ack", "Acknowledge configuration and firmware packets with one byte less.");
    const QCommandLineOption retrieveTotal
        = option("retrieve-total", "Report this padded size for the stored configuration.", "N");
    const QCommandLineOption verbose(QStringList { QStringLiteral("v"), QStringLiteral("verbose") },
        QStringLiteral("Print one line per message received and sent."));
    const QCommandLineOption help(
        QStringList { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help."));
    const QCommandLineOption programVersion(
        QStringLiteral("version"), QStringLiteral("Print the simulator's own version."));

    QList<QCommandLineOption> traffic;
    QList<QCommandLineOption> logOptions;
    for (const QCommandLineOption &o : CaptureOptions::options())
        (o.names().constFirst().startsWith(QLatin1String("log")) ? logOptions : traffic) << o;
    const QList<OptionGroup> groups {
        { "Identity", { serial, version, buses, name, address, port, maxTx, maxRx, maxSignals, bootloader } },
        { "Stored state", QList<QCommandLineOption> { logging, config, storeDir } + logOptions },
        { "Traffic", traffic },
        { "Faults",
            { dropAfter, stallAfter, corruptCrc, garbageHeader, duplicate, trickle, reject, ignore, shortAck,
                retrieveTotal, dropInputOnReset } },
        { "Other", { verbose, programVersion, help } },
    };
    QCommandLineParser parser;
    // The parser knows only the options placed in groups, so an option left out of every group
    // would be rejected as unknown.
    for (const OptionGroup &group : groups)
        parser.addOptions(group.options);
    if (!parser.parse(arguments)) {
        // Unknown options and missing values fail here with the parser's own message.
        error = parser.errorText();
        return false;
    }
    // Help is checked before version and before positional arguments, so "-h extra" still prints
    // the help.
    if (parser.isSet(help)) {
        error.clear();
        helpText = groupedHelp(groups);
        return false;
    }
    if (parser.isSet(programVersion)) {
        error.clear();
        helpText
            = QStringLiteral("vxgw-sim 1.0 (gateway firmware %1 unless --firmware-version says otherwise)")
                  .arg(DeviceVersion::fromFirmware(CarriedFirmwareVersion).toString());
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }

    SimOptions o;
    // The carried firmware's version is the default; a valid --firmware-version overwrites it
    // further down.
    o.identity.version = DeviceVersion::fromFirmware(CarriedFirmwareVersion);
    o.verbose = parser.isSet(verbose);
    o.identity.bootloader = parser.isSet(bootloader);
    o.identity.logging = parser.isSet(logging);
    o.faults.setGarbageHeader(parser.isSet(garbageHeader));
    o.faults.setDuplicate(parser.isSet(duplicate));
    o.faults.setTrickle(parser.isSet(trickle));
    o.shortAck = parser.isSet(shortAck);
    o.dropInputOnReset = parser.isSet(dropInputOnReset);
    o.configFile = parser.value(config);
    o.storeDir = parser.value(storeDir);

    struct NumberOption {
        const QCommandLineOption &option;
        quint64 maximum;
        std::function<void(quint64)> store;
    };
    // Each maximum is the range of the field that stores the value, so --buses 300 fails instead
    // of wrapping to 44 in a quint8. The drop and stall thresholds stop at the largest int.
    const NumberOption numbers[] = {
        { serial, 0xFFFFFFFFu, [&](quint64 v) { o.identity.serial = quint32(v); } },
        { buses, 255, [&](quint64 v) { o.identity.buses = quint8(v); } },
        { port, 65535, [&](quint64 v) { o.port = quint16(v); } },
        { maxTx, 65535, [&](quint64 v) { o.identity.maxTx = quint16(v); } },
        { maxRx, 65535, [&](quint64 v) { o.identity.maxRx = quint16(v); } },
        { maxSignals, 65535, [&](quint64 v) { o.identity.maxSignals = quint16(v); } },
        { dropAfter, 0x7FFFFFFF, [&](quint64 v) { o.faults.setDropAfter(int(v)); } },
        { stallAfter, 0x7FFFFFFF, [&](quint64 v) { o.faults.setStallAfter(int(v)); } },
        { retrieveTotal, 0xFFFFFFFFu, [&](quint64 v) { o.retrieveTotal = qint64(v); } },
    };
    for (const NumberOption &n : numbers) {
        if (!parser.isSet(n.option))
            continue;
        quint64 value = 0;
        if (!parseNumber(parser.value(n.option), n.maximum, value)) {
            // The message names the option by its first name, e.g. bad value "x" for --port.
            error = QStringLiteral("bad value \"%1\" for --%2")
                        .arg(parser.value(n.option), n.option.names().constFirst());
            return false;
        }
        n.store(value);
    }

    if (parser.isSet(version) && !DeviceVersion::parse(parser.value(version), o.identity.version)) {
        error = QStringLiteral("bad version \"%1\" (expected A.B.CbD)").arg(parser.value(version));
        return false;
    }
    // values() returns every occurrence, so --corrupt-crc may be repeated to corrupt several
    // kinds; the first bad kind stops parsing.
    for (const QString &kind : parser.values(corruptCrc)) {
        if (!o.faults.addCorruptKind(kind)) {
            error = QStringLiteral("bad message kind \"%1\" for --corrupt-crc").arg(kind);
            return false;
        }
    }
    for (const QString &text : parser.values(reject)) {
        quint32 code = 0;
        qint32 deviceError = 0;
        if (!parseRejection(text, code, deviceError)) {
            error = QStringLiteral("bad rejection \"%1\" (expected CODE:ERR)").arg(text);
            return false;
        }
        // insert replaces, so when a code is rejected twice the error given last is the one kept.
        o.rejections.insert(code, deviceError);
    }
    for (const QString &text : parser.values(ignore)) {
        quint32 code = 0;
        if (!parseCommandCode(text, code)) {
            error = QStringLiteral("bad command code \"%1\" for --ignore").arg(text);
            return false;
        }
        // Repeated codes are appended again as given.
        o.ignored.append(code);
    }
    // On failure read() has already set error.
    if (!o.capture.read(parser, error))
        return false;
    o.identity.name
        = parser.isSet(name) ? parser.value(name) : QStringLiteral("gw-%1").arg(o.identity.serial);

    // An unparsable --address yields a null QHostAddress. Either way the address must pass isIPv6,
    // and the error text says whether the given text or the automatic choice failed.
    o.address = parser.isSet(address) ? QHostAddress(parser.value(address)) : firstHostAddress();
    if (!isIPv6(o.address)) {
        error = parser.isSet(address)
            ? QStringLiteral("not an IPv6 address: \"%1\"").arg(parser.value(address))
            : QStringLiteral("no IPv6 address to listen on (use --address)");
        return false;
    }
    options = o;
    return true;
}

} // namespace vx::sim
