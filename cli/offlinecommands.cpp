// The commands that work on configuration files without a gateway: new, dump, image,
// digest, check, convert.
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/configjson.h"
#include "config/configfile.h"
#include "config/configimage.h"
#include "config/deviceconfiguration.h"

#include <QJsonDocument>
#include <QSaveFile>

namespace vx::cli {

namespace {

const QCommandLineOption outputOption(QStringList { QStringLiteral("o"), QStringLiteral("output") },
    QStringLiteral("The file to write."), QStringLiteral("OUT"));
const QCommandLineOption busesOption(
    QStringLiteral("buses"), QStringLiteral("Number of buses: 3 (Lumo) or 8 (Varo)."), QStringLiteral("N"));

// Parses the command line; on success the positional arguments number exactly
// positionals and every option in required is set.
bool parse(QCommandLineParser &parser, const CommandEntry &entry, const QStringList &arguments,
    int positionals, const QList<QCommandLineOption> &required, int &exitCode)
{
    if (!parseCommandLine(parser, entry, arguments, positionals, exitCode))
        return false;
    for (const QCommandLineOption &option : required) {
        if (!parser.isSet(option)) {
            exitCode = usageError(QStringLiteral("missing --%1").arg(option.names().constLast()));
            return false;
        }
    }
    return true;
}

bool parseBusCount(const QCommandLineParser &parser, int &busCount, int &exitCode)
{
    const QString text = parser.value(busesOption);
    if (text != u"3" && text != u"8") {
        exitCode = usageError(QStringLiteral("--buses must be 3 or 8, not \"%1\"").arg(text));
        return false;
    }
    busCount = text.toInt();
    return true;
}

DeviceConfigurationPtr load(const QString &path)
{
    ConfigFile file(path);
    DeviceConfigurationPtr configuration = file.read();
    if (!configuration)
        fail(QStringLiteral("Failed to load configuration: %1").arg(file.error()));
    return configuration;
}

int save(const DeviceConfigurationPtr &configuration, const QString &path)
{
    // A new file is named after itself, as the program names a configuration saved under a new name.
    configuration->setFilePath(path);
    ConfigFile file(path);
    if (!file.save(configuration))
        return fail(QStringLiteral("Failed to save configuration: %1").arg(file.error()));
    return Success;
}

} // namespace

int runNew(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({ busesOption, outputOption });
    int exitCode = Success;
    int busCount = 0;
    if (!parse(parser, entry, arguments, 0, { busesOption, outputOption }, exitCode)
        || !parseBusCount(parser, busCount, exitCode))
        return exitCode;
    return save(DeviceConfigurationPtr::create(busCount), parser.value(outputOption));
}

int runDump(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The configuration file."));
    int exitCode = Success;
    if (!parse(parser, entry, arguments, 1, {}, exitCode))
        return exitCode;
    const DeviceConfigurationPtr configuration = load(parser.positionalArguments().constFirst());
    if (!configuration)
        return Failure;
    printJson(QJsonDocument(configurationToJson(*configuration)));
    return Success;
}

int runImage(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The configuration file."));
    parser.addOption(outputOption);
    int exitCode = Success;
    if (!parse(parser, entry, arguments, 1, { outputOption }, exitCode))
        return exitCode;
    const DeviceConfigurationPtr configuration = load(parser.positionalArguments().constFirst());
    if (!configuration)
        return Failure;
    ConfigImage image(configuration);
    const QByteArray bytes = image.build(false);
    QSaveFile out(parser.value(outputOption));
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Could not open file for writing."));
    // Flushed first: Qt 6.4's commit() misses a failed flush and keeps a truncated file.
    if (out.write(bytes) != bytes.size() || !out.flush() || !out.commit())
        return fail(QStringLiteral("Could not write file: %1").arg(out.errorString()));
    return Success;
}

int runDigest(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The configuration file."));
    int exitCode = Success;
    if (!parse(parser, entry, arguments, 1, {}, exitCode))
        return exitCode;
    ConfigFile file(parser.positionalArguments().constFirst());
    const QByteArray digest = file.digest();
    if (digest.isEmpty()) {
        return fail(file.error().isEmpty()
                ? QStringLiteral("The file is too short to hold an integrity block.")
                : file.error());
    }
    printLine(QString::fromLatin1(digest.toHex()));
    return Success;
}

int runCheck(const CommandEntry &entry, const QStringList &arguments)
{
    const QCommandLineOption maxTx(QStringLiteral("max-tx"),
        QStringLiteral("Transmit messages per bus the device takes (65535)."), QStringLiteral("N"),
        QStringLiteral("65535"));
    const QCommandLineOption maxRx(QStringLiteral("max-rx"),
        QStringLiteral("Receive messages per bus the device takes (65535)."), QStringLiteral("N"),
        QStringLiteral("65535"));
    const QCommandLineOption maxSignals(QStringLiteral("max-signals"),
        QStringLiteral("Receive signals the device takes (65535)."), QStringLiteral("N"),
        QStringLiteral("65535"));
    const QCommandLineOption buses(QStringLiteral("buses"),
        QStringLiteral("Number of buses of the device (the file's by default)."), QStringLiteral("N"));
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The configuration file."));
    parser.addOptions({ buses, maxTx, maxRx, maxSignals });
    int exitCode = Success;
    if (!parse(parser, entry, arguments, 1, {}, exitCode))
        return exitCode;
    DeviceLimits limits;
    const QList<std::pair<QCommandLineOption, int *>> numbers { { maxTx, &limits.maxTransmit },
        { maxRx, &limits.maxReceive }, { maxSignals, &limits.maxSignals }, { buses, &limits.busCount } };
    for (const auto &[option, target] : numbers) {
        if (!parser.isSet(option) && option.defaultValues().isEmpty())
            continue;
        quint32 value = 0;
        if (!parseUnsigned(parser.value(option), value) || value > quint32(std::numeric_limits<int>::max()))
            return usageError(QStringLiteral("--%1 takes a number, not \"%2\"")
                                  .arg(option.names().constFirst(), parser.value(option)));
        *target = int(value);
    }
    const DeviceConfigurationPtr configuration = load(parser.positionalArguments().constFirst());
    if (!configuration)
        return Failure;
    if (!parser.isSet(buses))
        limits.busCount = configuration->busCount();
    QStringList problems;
    if (configuration->checkAgainstDevice(limits, problems))
        return Success;
    for (const QString &problem : std::as_const(problems))
        printLine(problem);
    return Failure;
}

int runConvert(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The configuration file."));
    parser.addOptions({ busesOption, outputOption });
    int exitCode = Success;
    int busCount = 0;
    if (!parse(parser, entry, arguments, 1, { busesOption, outputOption }, exitCode)
        || !parseBusCount(parser, busCount, exitCode))
        return exitCode;
    const DeviceConfigurationPtr configuration = load(parser.positionalArguments().constFirst());
    if (!configuration)
        return Failure;
    if (configuration->busCount() != busCount && !configuration->convertEdition())
        return fail(configuration->error());
    return save(configuration, parser.value(outputOption));
}

} // namespace vx::cli
