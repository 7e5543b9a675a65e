#include "app/version.h"
#include "cli/clicommon.h"
#include "cli/commands.h"

namespace vx::cli {

int runVersion(const CommandEntry &entry, const QStringList &arguments)
{
    QCommandLineParser parser;
    int exitCode = Success;
    if (!parseCommandLine(parser, entry, arguments, exitCode))
        return exitCode;
    const FirmwareVersion &fw = CarriedFirmwareVersion;
    printLine(QStringLiteral("vxgw 1.0, carried firmware %1.%2.%3b%4")
                  .arg(fw.major)
                  .arg(fw.minor)
                  .arg(fw.patch)
                  .arg(fw.build));
    return Success;
}

} // namespace vx::cli
