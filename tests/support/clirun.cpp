/*
 * Runs the command-line program named by the VX_CLI environment variable as a child process and
 * returns its outputs and exit status as a CliResult.
 */
#include "support/clirun.h"

#include <QProcess>

namespace vx::test {

QString CliResult::describe() const
{
    return QStringLiteral("finished %1, exit code %2\n--- stdout:\n%3\n--- stderr:\n%4")
        .arg(finished ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(exitCode)
        .arg(out, err);
}

CliResult runCli(const QStringList &arguments, int timeoutMs)
{
    CliResult result;
    QProcess process;
    process.start(QString::fromLocal8Bit(qgetenv("VX_CLI")), arguments);
    // A start failure leaves finished false and exitCode -1, with the reason in err.
    if (!process.waitForStarted(timeoutMs)) {
        result.err = QStringLiteral("cannot start vxgw ($VX_CLI): ") + process.errorString();
        return result;
    }
    // With stdin closed, a program that reads it sees end of input instead of waiting.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    // A crash counts as not finished, so exitCode stays -1 unless the program exited normally in
    // time.
    if (result.finished && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    else
        result.finished = false;
    return result;
}

} // namespace vx::test
