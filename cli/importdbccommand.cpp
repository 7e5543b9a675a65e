// vxgw import-dbc: messages of a DBC file, with all their signals, into one bus of a given
// or a new configuration, as the import dialog does.
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "config/configfile.h"
#include "config/dbcimporter.h"
#include "config/dbcparser.h"
#include "config/dbcselection.h"
#include "config/deviceconfiguration.h"

namespace vx::cli {

namespace {

// The table key of an identifier as the user writes it: decimal as the DBC file writes it
// (bit 31 marks an extended identifier), or the CAN ID text "0x123" / "0x18FEF1E5" (eight
// digits, or a value past 0x7FF, mean extended).
bool parseMessageKey(const QString &text, quint32 &key)
{
    quint32 value = 0;
    if (!parseUnsigned(text, value))
        return false;
    if (!text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // Decimal text goes through fromRaw, so a DBC-style value with bit 31 set becomes an
        // extended identifier.
        key = CANID::fromRaw(value).raw();
        return true;
    }
    // A hexadecimal value above CANID::IdMask is refused.
    if (value > CANID::IdMask)
        return false;
    const qsizetype digits = text.size() - 2;
    // The digit count decides the kind, and leading zeros count. "0x123" has 3 digits and is
    // standard, "0x0123" has 4 and is extended, and "0x18FEF1E5" has 8 and is extended.
    key = CANID(value, digits > 3 ? CANID::Extended : CANID::Standard).raw();
    return true;
}

} // namespace

int runImportDbc(const CommandEntry &entry, const QStringList &arguments)
{
    const QCommandLineOption busOption(
        QStringLiteral("bus"), QStringLiteral("The bus to import into, from 1."), QStringLiteral("N"));
    const QCommandLineOption configOption(
        QStringLiteral("config"), QStringLiteral("The configuration to import into."), QStringLiteral("IN"));
    const QCommandLineOption busesOption(QStringLiteral("buses"),
        QStringLiteral("Import into a new configuration of 3 (Lumo) or 8 (Varo) buses."),
        QStringLiteral("N"));
    const QCommandLineOption outputOption(QStringList { QStringLiteral("o"), QStringLiteral("output") },
        QStringLiteral("The configuration file to write."), QStringLiteral("OUT"));
    const QCommandLineOption idOption(QStringLiteral("id"),
        QStringLiteral("A message to import (all when none is given): decimal as in the DBC file, or "
                       "0x123 / 0x18FEF1E5. Repeatable."),
        QStringLiteral("ID"));
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("DBC"), QStringLiteral("The DBC file."));
    parser.addOptions({ busOption, configOption, busesOption, outputOption, idOption });
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, 1, exitCode, "DBC"))
        return exitCode;
    if (!parser.isSet(busOption))
        return usageError(QStringLiteral("missing --bus"));
    if (!parser.isSet(outputOption))
        return usageError(QStringLiteral("missing --output"));
    // Exactly one of the two options must be given; giving both or neither is a usage error.
    if (parser.isSet(configOption) == parser.isSet(busesOption))
        return usageError(QStringLiteral("give either --config or --buses"));
    quint32 busNumber = 0;
    // Bus numbers start at 1, so 0 is refused; the upper bound is checked once the configuration
    // is known.
    if (!parseUnsigned(parser.value(busOption), busNumber) || busNumber == 0)
        return usageError(
            QStringLiteral("--bus takes a bus number from 1, not \"%1\"").arg(parser.value(busOption)));
    QList<quint32> keys;
    // Every --id is parsed before any file is read, so a malformed identifier fails without
    // touching the disk.
    for (const QString &text : parser.values(idOption)) {
        quint32 key = 0;
        if (!parseMessageKey(text, key))
            return usageError(QStringLiteral("--id takes a message identifier, not \"%1\"").arg(text));
        keys.append(key);
    }

    DeviceConfigurationPtr configuration;
    if (parser.isSet(busesOption)) {
        const QString buses = parser.value(busesOption);
        // The option text must be exactly "3" or "8", so "03" is refused; toInt below is then
        // certain to succeed.
        if (buses != u"3" && buses != u"8")
            return usageError(QStringLiteral("--buses must be 3 or 8, not \"%1\"").arg(buses));
        configuration = DeviceConfigurationPtr::create(buses.toInt());
    } else {
        ConfigFile file(parser.value(configOption));
        configuration = file.read();
        if (!configuration)
            return fail(QStringLiteral("Failed to load configuration: %1").arg(file.error()));
    }
    if (busNumber > quint32(configuration->busCount()))
        return usageError(QStringLiteral("--bus must be 1 to %1 for this configuration, not %2")
                              .arg(configuration->busCount())
                              .arg(busNumber));

    const QString dbcPath = parser.positionalArguments().constFirst();
    DBCParser dbc;
    if (!dbc.parseFile(dbcPath))
        return fail(QStringLiteral("Failed to read DBC file %1: %2").arg(dbcPath, dbc.error()));
    DBCSelection selection(dbc.takeMessages());
    // Without --id every message in the DBC file is imported.
    if (keys.isEmpty())
        selection.setAllMessages(true);
    for (const quint32 key : std::as_const(keys)) {
        // The first requested identifier missing from the DBC file ends the command before
        // anything is imported or written.
        if (!selection.messages().contains(key))
            return fail(QStringLiteral("The DBC file has no message %1.").arg(CANID::fromRaw(key).text()));
        selection.setMessageChecked(key, true);
    }

    // The user's 1-based bus number becomes the configuration's 0-based index.
    const int bus = int(busNumber) - 1;
    // The receive-message count before the import is the baseline for deciding whether anything
    // was added.
    const qsizetype before = configuration->bus(bus)->receiveMessages().size();
    const QStringList report = importDBCMessages(selection.messages(), *configuration, bus);
    for (const QString &line : report)
        printLine(line);
    // The report lines are printed first. If the receive list did not grow, no output file is
    // written.
    if (configuration->bus(bus)->receiveMessages().size() == before)
        return fail(QStringLiteral("Nothing was imported."));

    const QString outputPath = parser.value(outputOption);
    // The configuration's file path is set to the output before it is saved.
    configuration->setFilePath(outputPath);
    ConfigFile out(outputPath);
    if (!out.save(configuration))
        return fail(QStringLiteral("Failed to save configuration: %1").arg(out.error()));
    return Success;
}

} // namespace vx::cli
