// The commands that work on configuration files without a gateway: new, dump, build,
// image, digest, check, convert.
#include "app/paths.h"
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/configbuilder.h"
#include "cli/configjson.h"
#include "config/configfile.h"
#include "config/configimage.h"
#include "config/deviceconfiguration.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace vx::cli {

namespace {

// Shared by new, build, image and convert; each lists it as required, so parse rejects a call
// without it.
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
            // The option is named by its last name, e.g. "missing --output" for outputOption.
            exitCode = usageError(QStringLiteral("missing --%1").arg(option.names().constLast()));
            return false;
        }
    }
    return true;
}

// Compares the raw text, so " 8" or "08" is refused even though toInt would read them; after the
// check, toInt cannot fail.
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

// Reports a read failure itself through fail and returns a null pointer, so callers only return
// Failure without printing again.
DeviceConfigurationPtr load(const QString &path)
{
    ConfigFile file(path);
    DeviceConfigurationPtr configuration = file.read();
    if (!configuration)
        fail(loadFailureText(path, file.error()));
    return configuration;
}

// Writes the configuration under its own name.
int write(const DeviceConfigurationPtr &configuration, const QString &path)
{
    // writeProblem is checked before ConfigFile is created; both failures use the same message
    // prefix.
    const QString problem = writeProblem(path);
    if (!problem.isEmpty())
        return fail(QStringLiteral("Failed to save configuration '%1': %2").arg(path, problem));
    ConfigFile file(path);
    if (!file.save(configuration))
        return fail(QStringLiteral("Failed to save configuration '%1': %2").arg(path, file.error()));
    return Success;
}

// Used by new and convert. Unlike write, it first renames the configuration after the output path.
int save(const DeviceConfigurationPtr &configuration, const QString &path)
{
    // A new file is named after itself, as the program names a configuration saved under a new name.
    configuration->setFilePath(path);
    return write(configuration, path);
}

// --enable-bus N (repeated), --mode and --rate of "new": the buses to enable and how.
bool enableBuses(const QCommandLineParser &parser, DeviceConfiguration &configuration, int &exitCode)
{
    const QStringList buses = parser.values(QStringLiteral("enable-bus"));
    const bool modeGiven = parser.isSet(QStringLiteral("mode"));
    const bool rateGiven = parser.isSet(QStringLiteral("rate"));
    // Without --enable-bus nothing is enabled, and --mode or --rate on their own are usage errors
    // because they would apply to no bus.
    if (buses.isEmpty()) {
        if (modeGiven || rateGiven) {
            exitCode = usageError(QStringLiteral("--mode and --rate need --enable-bus"));
            return false;
        }
        return true;
    }
    // The default mode is the CAN20B text, so a missing --mode is looked up the same way as a
    // given one.
    const QString mode
        = modeGiven ? parser.value(QStringLiteral("mode")) : BusSettings::modeTexts().at(BusSettings::CAN20B);
    const int modeIndex = int(BusSettings::modeTexts().indexOf(mode));
    // indexOf gives -1 for an unknown text. Both -1 and the Disabled entry itself are refused, so
    // only modes above Disabled can be enabled.
    if (modeIndex <= BusSettings::Disabled) {
        exitCode = usageError(QStringLiteral("--mode must be \"%1\" or \"%2\"")
                                  .arg(BusSettings::modeTexts().at(BusSettings::CAN20B),
                                      BusSettings::modeTexts().at(BusSettings::ISOCANFD)));
        return false;
    }
    // rateIndex is -1 when --rate is absent, but it is used only when rateGiven is true.
    const QString rate = parser.value(QStringLiteral("rate"));
    const int rateIndex = int(BusSettings::rateTexts().indexOf(rate));
    if (rateGiven && rateIndex < 0) {
        exitCode = usageError(QStringLiteral("--rate must be one of \"%1\"")
                                  .arg(BusSettings::rateTexts().join(QStringLiteral("\", \""))));
        return false;
    }
    for (const QString &text : buses) {
        quint32 number = 0;
        // Bus numbers count from 1 on the command line and from 0 in the configuration:
        // --enable-bus 3 on an eight-bus file sets bus(2).
        if (!parseUnsigned(text, number) || number < 1 || number > quint32(configuration.busCount())) {
            exitCode = usageError(QStringLiteral("--enable-bus must be a bus number from 1 to %1")
                                      .arg(configuration.busCount()));
            return false;
        }
        BusSettings &settings = configuration.bus(int(number) - 1)->settings();
        settings.setMode(modeIndex);
        // Without --rate only setMode is called. Setting a rate can leave the bus in a mode other
        // than modeIndex. That is refused only when --mode was given; otherwise the rate's mode
        // stands.
        if (rateGiven)
            settings.setRate(rateIndex);
        // A rate belongs to one mode: a rate of the other one is a contradiction, not a choice.
        if (modeGiven && settings.mode() != modeIndex) {
            exitCode
                = usageError(QStringLiteral("--rate \"%1\" does not go with --mode \"%2\"").arg(rate, mode));
            return false;
        }
    }
    return true;
}

} // namespace

// Creates a configuration with the given bus count, optionally enables buses and saves it. --buses
// and --output are both required and are checked before any option value is used.
int runNew(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOptions({ busesOption, outputOption,
        QCommandLineOption(QStringLiteral("enable-bus"),
            QStringLiteral("Enable bus N (from 1); may be repeated."), QStringLiteral("N")),
        QCommandLineOption(QStringLiteral("mode"),
            QStringLiteral("The mode of the enabled buses: \"CAN 2.0B\" (default) or \"ISO CANFD\"."),
            QStringLiteral("MODE")),
        QCommandLineOption(QStringLiteral("rate"),
            QStringLiteral("The rate of the enabled buses: %1 (default: the mode's).")
                .arg(BusSettings::rateTexts().join(QStringLiteral(", "))),
            QStringLiteral("RATE")) });
    int exitCode = Success;
    int busCount = 0;
    if (!parse(parser, entry, arguments, 0, { busesOption, outputOption }, exitCode)
        || !parseBusCount(parser, busCount, exitCode))
        return exitCode;
    const auto configuration = DeviceConfigurationPtr::create(busCount);
    if (!enableBuses(parser, *configuration, exitCode))
        return exitCode;
    return save(configuration, parser.value(outputOption));
}

// Builds a configuration file from a JSON description. The file is read, parsed as a JSON object
// and handed to ConfigBuilder; when the builder returns null, every one of its problems is printed
// to standard error.
int runBuild(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE.json"), QStringLiteral("The configuration as JSON."));
    parser.addOption(outputOption);
    int exitCode = Success;
    if (!parse(parser, entry, arguments, 1, { outputOption }, exitCode))
        return exitCode;
    const QString path = parser.positionalArguments().constFirst();
    const QString problem = readProblem(path);
    if (!problem.isEmpty())
        return fail(QStringLiteral("Failed to read '%1': %2").arg(path, problem));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Failed to read '%1': %2").arg(path, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("Failed to read '%1': %2 at character %3")
                        .arg(path, parseError.errorString())
                        .arg(parseError.offset));
    // Valid JSON whose top level is an array or a plain value is refused here, before
    // ConfigBuilder sees it.
    if (!document.isObject())
        return fail(QStringLiteral("Failed to read '%1': not a configuration object").arg(path));
    ConfigBuilder builder;
    const DeviceConfigurationPtr configuration = builder.build(document.object());
    if (!configuration) {
        for (const QString &text : builder.problems())
            printError(text);
        return Failure;
    }
    const QString out = parser.value(outputOption);
    // Without a name of its own the configuration is named after its file, as "new" does.
    if (!document.object().contains(QLatin1String("name")))
        configuration->setName(baseName(out));
    return write(configuration, out);
}

// Loads a configuration file and prints it as JSON; load has already reported any read failure.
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

// Writes the bytes ConfigImage::build returns for a loaded configuration to --output through
// QSaveFile, so a failed write leaves any existing file in place.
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
    const QString path = parser.value(outputOption);
    const QString problem = writeProblem(path);
    if (!problem.isEmpty())
        return fail(QStringLiteral("Cannot write '%1': %2").arg(path, problem));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write '%1': %2").arg(path, out.errorString()));
    // Flushed first: Qt 6.4's commit() misses a failed flush and keeps a truncated file.
    if (out.write(bytes) != bytes.size() || !out.flush() || !out.commit())
        return fail(QStringLiteral("Cannot write '%1': %2").arg(path, out.errorString()));
    return Success;
}

// Prints the file's digest as lowercase hex.
int runDigest(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The configuration file."));
    int exitCode = Success;
    if (!parse(parser, entry, arguments, 1, {}, exitCode))
        return exitCode;
    // Only a configuration has a digest worth comparing.
    const QString path = parser.positionalArguments().constFirst();
    // The loaded configuration is only a check and is discarded; the digest is then read by a
    // second ConfigFile on the same path.
    if (!load(path))
        return Failure;
    ConfigFile file(path);
    const QByteArray digest = file.digest();
    // An empty digest with no error text is taken to mean that the file is shorter than its
    // integrity block.
    if (digest.isEmpty()) {
        return fail(file.error().isEmpty()
                ? QStringLiteral("The file is too short to hold an integrity block.")
                : file.error());
    }
    printLine(QString::fromLatin1(digest.toHex()));
    return Success;
}

// Checks a configuration against device limits. Each problem is printed on standard output, and
// the result is Failure whenever checkAgainstDevice returns false.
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
    // Each pair ties an option to the DeviceLimits field it fills, so one loop parses all four
    // numbers.
    const QList<std::pair<QCommandLineOption, int *>> numbers { { maxTx, &limits.maxTransmit },
        { maxRx, &limits.maxReceive }, { maxSignals, &limits.maxSignals }, { buses, &limits.busCount } };
    for (const auto &[option, target] : numbers) {
        // The three limit options carry a default of 65535 and are always parsed; only --buses has
        // no default and is skipped when not given.
        if (!parser.isSet(option) && option.defaultValues().isEmpty())
            continue;
        quint32 value = 0;
        // parseUnsigned gives a quint32, which is then bounded to int: --max-tx 70000 is kept,
        // while 3000000000 is above the int maximum and is refused.
        if (!parseUnsigned(parser.value(option), value) || value > quint32(std::numeric_limits<int>::max()))
            return usageError(QStringLiteral("--%1 takes a number, not \"%2\"")
                                  .arg(option.names().constFirst(), parser.value(option)));
        *target = int(value);
    }
    const DeviceConfigurationPtr configuration = load(parser.positionalArguments().constFirst());
    if (!configuration)
        return Failure;
    // Without --buses, the file's own bus count is used as the device's.
    if (!parser.isSet(buses))
        limits.busCount = configuration->busCount();
    QStringList problems;
    if (configuration->checkAgainstDevice(limits, problems))
        return Success;
    for (const QString &problem : std::as_const(problems))
        printLine(problem);
    return Failure;
}

// Converts a configuration to the bus count given by --buses. convertEdition runs only when that
// count differs from the file's, and the result is saved under --output with its name taken from
// that path.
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
    // With an equal count, the file is only saved again under the new name.
    if (configuration->busCount() != busCount && !configuration->convertEdition())
        return fail(configuration->error());
    return save(configuration, parser.value(outputOption));
}

} // namespace vx::cli
