/*
 * Extracts the first sh block under the README's "Command line" heading and runs it unchanged in
 * bash against a simulated gateway, so the documented session fails this test as soon as it stops
 * working. The slot needs a network namespace and a Python with python-can. It starts the
 * simulator with a fixed serial, puts the installed CLI and that Python first on PATH, and gives
 * the shell a temporary working directory and HOME. When the session ends it checks the exit
 * status, then looks for a listing line with the simulator's address and port, the firmware
 * message and a frame count above zero.
 */
#include "support/externaltool.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using vx::test::SimProcess;

// The command-line session of the README, run as it is written against the simulator, so
// that it never goes stale.
class TestCliReadme : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before each test slot, so every slot must first pass the network-namespace
    // requirement.
    void init() { VX_REQUIRE_NETNS(); }

    void sessionRunsAsWritten()
    {
        const QString python = vx::test::pythonWithCan();
        VX_REQUIRE_TOOL(python, "python-can");
        QFile readme(QFINDTESTDATA("../../README.md"));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // The first shell block of the "Command line" section.
        static const QRegularExpression block(
            QStringLiteral("\\n## Command line\\n.*?\\n```sh\\n(.*?)\\n```\\n"),
            QRegularExpression::DotMatchesEverythingOption);
        // The lazy patterns take the first sh fence after the heading and end at its first closing
        // fence. The heading and both fences must each sit on a line of their own.
        const QRegularExpressionMatch match = block.match(text);
        QVERIFY2(match.hasMatch(), "README.md has no shell block under \"Command line\"");
        const QString session = match.captured(1);
        QVERIFY(session.contains(QLatin1String("vxgw build")));

        // Serial 1234 is what the listing line checked at the end must show, as gw-1234 followed
        // by 1234.
        SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--logging") });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        QTemporaryDir work;
        QProcess shell;
        shell.setWorkingDirectory(work.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // vxgw as installed, and the Python that has python-can.
        const QString cli = QFileInfo(QString::fromLocal8Bit(qgetenv("VX_CLI"))).absolutePath();
        // VX_CLI names the installed binary, so its directory goes first on PATH, then the
        // Python's directory. The parts are joined with a colon, the POSIX separator.
        environment.insert(QStringLiteral("PATH"),
            QStringList { cli, QFileInfo(python).absolutePath(), environment.value(QStringLiteral("PATH")) }
                .join(u':'));
        // A temporary HOME keeps anything the session writes under home inside the work directory.
        environment.insert(QStringLiteral("HOME"), work.path());
        shell.setProcessEnvironment(environment);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        // -e, -u and pipefail stop at the first failing command, unset variable or failing pipe
        // stage. -x echoes each command into the merged output, which a failure message shows
        // together with the simulator's log.
        shell.start(QStringLiteral("bash"),
            { QStringLiteral("-c"), QStringLiteral("set -euo pipefail -x\n") + session });
        QVERIFY(shell.waitForStarted());
        // 240000 ms is four minutes; a timeout leaves finished false and fails the check below.
        const bool finished = shell.waitForFinished(240000);
        const QString output = QString::fromUtf8(shell.readAll());
        QVERIFY2(finished && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
            qPrintable(output + QStringLiteral("\n--- simulator:\n") + sim.output()));
        // What the session shows along the way.
        QVERIFY2(
            output.contains(QStringLiteral("[%1]:%2\tgw-1234\t1234\t").arg(sim.address()).arg(sim.port())),
            qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("The gateway is back with firmware")), qPrintable(output));
        // The count must stand alone on its own line, as in "42 frames", and must be above zero.
        static const QRegularExpression frames(QStringLiteral("\\n([0-9]+) frames\\n"));
        const QRegularExpressionMatch counted = frames.match(output);
        QVERIFY2(counted.hasMatch() && counted.captured(1).toInt() > 0, qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestCliReadme)
#include "tst_cli_readme.moc"
