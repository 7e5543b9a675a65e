/*
 * Finds and runs the external tools that check capture files: a PATH lookup, a probe for a Python
 * that can import the can module, and a runner that folds the details of a failure into its
 * output.
 */
#include "support/externaltool.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace vx::test {

QString findTool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

QString pythonWithCan()
{
    // /usr/bin/python3 is tried before the one on PATH, which may be the same file and then is
    // probed twice; the first that imports can and exits 0 wins.
    QStringList candidates { QStringLiteral("/usr/bin/python3") };
    const QString onPath = findTool(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString &python : std::as_const(candidates)) {
        if (!QFileInfo(python).isExecutable())
            continue;
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(python, { QStringLiteral("-c"), QStringLiteral("import can") });
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0)
            return python;
    }
    return QString();
}

bool toolsRequired()
{
    // Tools are required when CI is exactly "true" or when the process runs as root.
    return qgetenv("CI") == "true" || ::getuid() == 0;
}

bool runTool(const QString &program, const QStringList &arguments, QString &output, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    // A start or finish timeout also counts as failure; on failure the standard output already
    // read is kept in the message, beside the exit code and standard error.
    const bool finished = process.waitForStarted(timeoutMs) && process.waitForFinished(timeoutMs);
    output = QString::fromUtf8(process.readAllStandardOutput());
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    output = QStringLiteral("%1 %2: exit %3\n%4\n%5")
                 .arg(program, arguments.join(u' '))
                 .arg(process.exitCode())
                 .arg(output, QString::fromUtf8(process.readAllStandardError()));
    return false;
}

} // namespace vx::test
