#include "sim/simoptions.h"

#include "link/ipv6address.h"

#include <QCommandLineParser>
#include <QNetworkInterface>

#include <functional>

namespace vx::sim {

namespace {

bool parseNumber(const QString &text, quint64 maximum, quint64 &value)
{
    bool ok = false;
    value = text.toULongLong(&ok, 0);
    return ok && value <= maximum;
}

QHostAddress firstHostAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (isIPv6(a) && !a.isLoopback())
            return a;
    }
    return {};
}

// CODE:ERR, the code decimal or 0x-hexadecimal, the error a signed decimal number.
bool parseRejection(const QString &text, quint32 &code, qint32 &error)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    quint64 value = 0;
    if (colon < 0 || !parseNumber(text.left(colon), 0xFFFFFFFFu, value))
        return false;
    code = quint32(value);
    bool ok = false;
    error = text.mid(colon + 1).toInt(&ok, 10);
    return ok;
}

} // namespace

bool SimOptions::parse(const QStringList &arguments, SimOptions &options, QString &error, QString &helpText)
{
    auto option = [](const char *name, const char *description, const char *value = nullptr) {
        return value
            ? QCommandLineOption(QLatin1String(name), QLatin1String(description), QLatin1String(value))
            : QCommandLineOption(QLatin1String(name), QLatin1String(description));
    };
    const QCommandLineOption serial
        = option("serial", "Serial number (default 1234; 0xFFFFFFFF: none).", "N");
    const QCommandLineOption version
        = option("version", "Firmware version A.B.CbD (default: the firmware the program carries).", "V");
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
    const QCommandLineOption reject
        = option("reject", "Reject command CODE with device error ERR.", "CODE:ERR");
    const QCommandLineOption ignore = option("ignore", "Never answer command CODE.", "CODE");
    const QCommandLineOption config = option("config", "Start with this configuration file stored.", "FILE");
    const QCommandLineOption storeDir = option("store-dir",
        "Write the stored blocks to DIR/software.bin and DIR/image.bin when they change.", "DIR");
    const QCommandLineOption shortAck
        = option("short-ack", "Acknowledge configuration and firmware packets with one byte less.");
    const QCommandLineOption retrieveTotal
        = option("retrieve-total", "Report this padded size for the stored configuration.", "N");
    const QCommandLineOption verbose(QStringList { QStringLiteral("v"), QStringLiteral("verbose") },
        QStringLiteral("Print one line per message received and sent."));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gateway simulator: the device side of the protocol."));
    parser.addHelpOption();
    parser.addOptions({ serial, version, buses, name, address, port, maxTx, maxRx, maxSignals, bootloader,
        logging, dropAfter, stallAfter, corruptCrc, garbageHeader, reject, verbose });
    parser.addOptions({ ignore, config, storeDir, shortAck, retrieveTotal, duplicate, trickle });
    parser.addOptions(CaptureOptions::options());
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        error.clear();
        helpText = parser.helpText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }

    SimOptions o;
    o.identity.version = DeviceVersion::fromFirmware(CarriedFirmwareVersion);
    o.verbose = parser.isSet(verbose);
    o.identity.bootloader = parser.isSet(bootloader);
    o.identity.logging = parser.isSet(logging);
    o.faults.setGarbageHeader(parser.isSet(garbageHeader));
    o.faults.setDuplicate(parser.isSet(duplicate));
    o.faults.setTrickle(parser.isSet(trickle));
    o.shortAck = parser.isSet(shortAck);
    o.configFile = parser.value(config);
    o.storeDir = parser.value(storeDir);

    struct NumberOption {
        const QCommandLineOption &option;
        quint64 maximum;
        std::function<void(quint64)> store;
    };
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
        o.rejections.insert(code, deviceError);
    }
    for (const QString &text : parser.values(ignore)) {
        quint64 code = 0;
        if (!parseNumber(text, 0xFFFFFFFFu, code)) {
            error = QStringLiteral("bad command code \"%1\" for --ignore").arg(text);
            return false;
        }
        o.ignored.append(quint32(code));
    }
    if (!o.capture.read(parser, error))
        return false;
    o.identity.name
        = parser.isSet(name) ? parser.value(name) : QStringLiteral("gw-%1").arg(o.identity.serial);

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
