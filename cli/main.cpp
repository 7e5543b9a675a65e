/*
 * Entry point of vxgw. It first consumes the global options that may come before a command name.
 * It then looks the name up in a table built from cli/commandlist.h and hands the remaining
 * arguments to that command's run function. Help and usage text are printed before the network
 * layer is started, so they still work when startup fails. The exit code comes from the command,
 * or is a usage error for an unknown name or option.
 */
#include "cli/clicommon.h"
#include "cli/commands.h"
#include "link/networkmessage.h"
#include "link/socketapi.h"

#include <QCoreApplication>

using namespace vx::cli;

namespace {

// Each VX_COMMAND line of the included list expands to one brace-initialised CommandEntry, so a
// command added there is also listed in the usage text.
const CommandEntry commands[] = {
#define VX_COMMAND(name, synopsis, summary, function) { name, synopsis, summary, function },
#include "cli/commandlist.h"
#undef VX_COMMAND
};

int printUsage(int exitCode)
{
    QString text = QStringLiteral("Usage: vxgw COMMAND [OPTIONS]\n\n"
                                  "Configuration and maintenance of RU VER Ureridi CAN gateways.\n\n"
                                  "Commands:\n");
    for (const CommandEntry &c : commands)
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QLatin1String(c.name), QLatin1String(c.synopsis), QLatin1String(c.summary));
    text
        += QStringLiteral("\nEvery command takes -v (trace to standard error), -q (no progress) and --help,\n"
                          "before or after the command name; --version prints the version.\n"
                          "Exit status: 0 success, 1 failure, 2 usage error.");
    // Help that was asked for goes to standard output with Success; help shown after a usage
    // mistake goes to standard error with that exit code.
    if (exitCode == Success)
        printLine(text);
    else
        printError(text);
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    vx::registerNetworkTypes();
    QCoreApplication::setApplicationName(QStringLiteral("vxgw"));
    QStringList arguments = app.arguments().mid(1);
    // The options every command takes may also come before the command name.
    while (!arguments.isEmpty() && arguments.constFirst().startsWith(QLatin1Char('-'))) {
        const QString option = arguments.takeFirst();
        // For example "vxgw -v --version" sets verbose and then prepends "version"; that word has
        // no leading dash, so the loop ends and the version command runs.
        if (option == QLatin1String("-v") || option == QLatin1String("--verbose"))
            setVerbose();
        else if (option == QLatin1String("-q") || option == QLatin1String("--quiet"))
            setQuiet();
        else if (option == QLatin1String("-h") || option == QLatin1String("--help"))
            return printUsage(Success);
        else if (option == QLatin1String("--version"))
            arguments.prepend(QStringLiteral("version"));
        else
            return usageError(QStringLiteral("unknown option \"%1\" before the command").arg(option));
    }
    if (arguments.isEmpty())
        return printUsage(UsageError);
    const QString name = arguments.takeFirst();
    if (name == QLatin1String("help"))
        return printUsage(Success);
    QString error;
    if (!vx::net::startup(&error))
        return fail(error);
    for (const CommandEntry &c : commands) {
        if (name == QLatin1String(c.name))
            return c.run(c, arguments);
    }
    return usageError(QStringLiteral("unknown command \"%1\"").arg(name));
}
