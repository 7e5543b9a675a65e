/*
 * Parses the program's arguments into at most one absolute configuration path, or into an error
 * message that stops at the first bad argument.
 */
#include "ui/commandline.h"

#include <QFileInfo>

namespace vx {

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    QStringList files;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        // Only the first "--" ends the options; a later one is taken as a file name.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Any argument that begins with a dash before "--" is refused as an unknown option,
        // including a lone "-".
        if (!optionsEnded && argument.startsWith(QLatin1Char('-'))) {
            line.error = QStringLiteral("unknown option %1").arg(argument);
            return line;
        }
        if (argument.isEmpty()) {
            line.error = QStringLiteral("the file name is empty");
            return line;
        }
        files.append(argument);
    }
    if (files.size() > 1) {
        // For example, "a.cfg b.cfg" gives "one configuration file at a time: a.cfg, b.cfg were
        // given".
        line.error = QStringLiteral("one configuration file at a time: %1 were given")
                         .arg(files.join(QStringLiteral(", ")));
        return line;
    }
    if (!files.isEmpty())
        line.configPath = QFileInfo(files.constFirst()).absoluteFilePath();
    return line;
}

QString commandLineUsage()
{
    return QStringLiteral("usage: vxcangw [FILE]");
}

} // namespace vx
