/*
 * Runs the version command. It parses the arguments, where the only option is --json. It then
 * prints the program version and the firmware version the program carries, either as a JSON object
 * with program and carriedFirmware keys or as one line of text.
 */
#include "app/version.h"
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/resultjson.h"
#include "link/deviceversion.h"

#include <QJsonDocument>

namespace vx::cli {

namespace {
constexpr char ProgramVersion[] = "1.0";
} // namespace

int runVersion(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print the versions as JSON."));
    parser.addOption(json);
    int exitCode = Success;
    // A false result ends the command with the exit code that parseCommandLine left in exitCode.
    if (!parseCommandLine(parser, entry, arguments, 0, exitCode))
        return exitCode;
    const DeviceVersion firmware = DeviceVersion::fromFirmware(CarriedFirmwareVersion);
    if (parser.isSet(json)) {
        printJson(QJsonDocument(QJsonObject { { QStringLiteral("program"), QLatin1String(ProgramVersion) },
            { QStringLiteral("carriedFirmware"), versionJson(firmware) } }));
        return Success;
    }
    printLine(QStringLiteral("vxgw %1, carried firmware %2")
                  .arg(QLatin1String(ProgramVersion), firmware.toString()));
    return Success;
}

} // namespace vx::cli
