#pragma once

#include <QString>
#include <QStringList>

namespace vx::test {

// One run of the command-line program ($VX_CLI), with its outputs and exit status.
struct CliResult {
    bool finished = false; // false: could not start, or still running at the time limit (killed)
    int exitCode = -1;
    QString out;
    QString err;

    // Everything about the run, for QVERIFY2 messages.
    QString describe() const;
};

// Runs vxgw with the arguments and waits for it to end (at most timeoutMs).
CliResult runCli(const QStringList &arguments, int timeoutMs = 60000);

} // namespace vx::test
