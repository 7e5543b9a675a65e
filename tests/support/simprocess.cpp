/*
 * Runs the gateway simulator as a child process and keeps everything it prints in m_output, which
 * collect fills from the merged channel. start builds the command line and launches the simulator,
 * directly or through ip netns exec. It then polls the output until the ready line yields the
 * listening address and port. output and waitForOutput poll the same buffer. stop, which the
 * destructor also calls, terminates or kills the child and then collects its final output.
 */
#include "support/simprocess.h"

#include "support/netns.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace vx::test {

SimProcess::SimProcess(const QStringList &arguments)
    : m_arguments(arguments)
{
    // Merging puts standard error into the same buffer, so the ready line and any error text are
    // searched in one place.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(int timeoutMs)
{
    const QString sim = QString::fromLocal8Bit(qgetenv("VX_SIM"));
    if (sim.isEmpty()) {
        m_error = QStringLiteral("VX_SIM is not set");
        return false;
    }
    QStringList arguments = m_arguments;
    // The default address is prepended only when the caller's arguments have no --address of their
    // own.
    if (!arguments.contains(QLatin1String("--address"))) {
        const QString address = NetNs::active() ? NetNs::peerAddress() : QStringLiteral("::1");
        arguments = QStringList { QStringLiteral("--address"), address } + arguments;
    }
    if (NetNs::active()) {
        // Inside the namespace the command becomes: ip netns exec <peer> <sim> <arguments>, with
        // the address already in the arguments.
        arguments = QStringList { QStringLiteral("netns"), QStringLiteral("exec"), NetNs::peerName(), sim }
            + arguments;
        m_process.start(QStringLiteral("ip"), arguments);
    } else {
        m_process.start(sim, arguments);
    }
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start the simulator: ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("vxgw-sim listening on \\[([^\\]]+)\\]:(\\d+)"));
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        collect();
        // The whole buffer is matched each round, so a ready line split across two reads matches
        // once it is complete. For example, "vxgw-sim listening on [::1]:5000" gives address "::1"
        // and port 5000.
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(m_output));
        if (match.hasMatch()) {
            m_address = match.captured(1);
            m_port = quint16(match.captured(2).toUInt());
            return true;
        }
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            break;
        // Clamped to at least 1 ms so the call never receives 0 or -1, and -1 would wait without
        // limit.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // The output captured so far goes into the error text before the child is stopped.
    m_error = QStringLiteral("the simulator did not get ready; its output:\n") + QString::fromUtf8(m_output);
    stop();
    return false;
}

void SimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // If the child is still running 3000 ms after terminate, it is killed and given another 3000
    // ms to finish.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // Collects what the child wrote while stopping, so output() still shows it afterwards.
    collect();
}

bool SimProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

QString SimProcess::device() const
{
    // For address "::1" and port 5000 this gives "[::1]:5000".
    return QStringLiteral("[%1]:%2").arg(m_address).arg(m_port);
}

QString SimProcess::output()
{
    collect();
    return QString::fromUtf8(m_output);
}

bool SimProcess::waitForOutput(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (output().contains(text))
            return true;
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void SimProcess::collect()
{
    m_output += m_process.readAll();
}

} // namespace vx::test
