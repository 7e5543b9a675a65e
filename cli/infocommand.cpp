/*
 * Runs the info command. It parses the shared session options and --json, opens a device session
 * and queries the gateway's capabilities. It then prints them either as the JSON object built by
 * toJson or as the capabilities' own description text. A failure to open or to query returns
 * through fail with the error text.
 */
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "cli/onlinesupport.h"
#include "cli/resultjson.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vx::cli {

namespace {

QJsonObject toJson(const DeviceCapabilities &c)
{
    return QJsonObject {
        { QStringLiteral("version"), versionJson(c.version) },
        { QStringLiteral("buses"), int(c.busCount) },
        { QStringLiteral("maxTx"), int(c.maxTx) },
        { QStringLiteral("maxRx"), int(c.maxRx) },
        { QStringLiteral("maxSignals"), int(c.maxSignals) },
        { QStringLiteral("hasLogging"), c.hasLogging },
        { QStringLiteral("hasConfig"), c.hasConfig },
        { QStringLiteral("provisioned"), c.provisioned },
    };
}

} // namespace

int runInfo(const CommandEntry &entry, const QStringList &arguments)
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
    if (!session.open(parser, error))
        return fail(error);
    DeviceCapabilities capabilities;
    // Both the open and the query write their message into the same error string, so one fail call
    // reports either of them.
    if (!queryCapabilities(session, capabilities, error))
        return fail(error);
    if (parser.isSet(json))
        printJson(QJsonDocument(toJson(capabilities)));
    else
        printLine(capabilities.description().chopped(1));
    return Success;
}

} // namespace vx::cli
