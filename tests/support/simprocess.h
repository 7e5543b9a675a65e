#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vx::test {

// The gateway simulator ($VX_SIM) as a child process of a test. Inside netns-run it runs in the
// peer namespace (ip netns exec $VX_NETNS_PEER) bound to $VX_PEER_ADDR; elsewhere it runs here
// on ::1. Extra simulator options go to the constructor; --address given there wins.
// start() waits for the ready line ("vxgw-sim listening on [ADDR]:PORT ...") and takes the
// address and port from it. The destructor stops the process (terminate, then kill).
class SimProcess
{
public:
    explicit SimProcess(const QStringList &arguments = {});
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    bool start(int timeoutMs = 15000);
    void stop();
    bool isRunning() const;

    // The address the simulator listens on, as text (no brackets, no scope).
    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    // The --device argument of vxgw for this simulator: "[ADDR]:PORT".
    QString device() const;

    // Everything the simulator wrote so far (standard output and error merged).
    QString output();
    // Waits (without an event loop) until the output contains text.
    bool waitForOutput(const QString &text, int timeoutMs = 5000);
    // Why start() failed, with the captured output.
    QString errorString() const { return m_error; }

    QProcess &process() { return m_process; }

private:
    void collect();

    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_output;
    QString m_address;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace vx::test
