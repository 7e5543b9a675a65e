#include "link/commandcodes.h"
#include "link/msg_command.h"
#include "link/system.h"
#include "link/tcpclient.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QRegularExpression>

#include <QSignalSpy>
#include <QTest>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vx;
using vx::test::SimProcess;

namespace {

constexpr int Settings = 5;

// Five live bus settings for bus 1, framed as the program sends them.
QByteArray fiveSettings()
{
    QByteArray bytes;
    for (int i = 0; i < Settings; ++i) {
        msg::Command command;
        command.setCode(cmd::BusSetting);
        command.setRoutingId(route::System);
        command.setByte(0, 0);
        command.setByte(1, act::System::SettingTermination);
        command.setByte(2, quint8(i % 2));
        command.finalize();
        bytes.append(command.data(), command.length());
    }
    return bytes;
}

// A plain TCP connection to the simulator, to end as a program would.
class RawLink
{
public:
    ~RawLink()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    bool open(const SimProcess &sim)
    {
        m_socket = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(sim.port());
        const Q_IPV6ADDR ip = QHostAddress(sim.address()).toIPv6Address();
        std::memcpy(&address.sin6_addr, ip.c, sizeof ip.c);
        return m_socket >= 0
            && ::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    bool send(const QByteArray &bytes)
    {
        return ::send(m_socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Ends as vxgw once did: closed at once after sending, whatever the gateway still sends.
    void closeAtOnce()
    {
        ::close(m_socket);
        m_socket = -1;
    }
    // Ends as the connection thread now does: our side closed, the rest read until the
    // gateway closes too. The bytes read.
    qsizetype closeGracefully()
    {
        ::shutdown(m_socket, SHUT_WR);
        qsizetype total = 0;
        char buffer[4096];
        pollfd wait { m_socket, POLLIN, 0 };
        while (::poll(&wait, 1, 10000) > 0) {
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            total += n;
        }
        ::close(m_socket);
        m_socket = -1;
        return total;
    }

private:
    int m_socket = -1;
};

int dropped(const QString &output)
{
    static const QRegularExpression line(
        QStringLiteral("connection reset: (\\d+) unprocessed messages dropped"));
    const QRegularExpressionMatch match = line.match(output);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

// The simulator as a small TCP stack (--drop-input-on-reset): requests it has received
// but not yet processed are lost when the program resets the link, and only then.
class TestSimReset : public QObject
{
    Q_OBJECT

private slots:
    void init() { VX_REQUIRE_NETNS(); }

    void aResetDropsWhatIsNotProcessed()
    {
        SimProcess sim({ QStringLiteral("--drop-input-on-reset"), QStringLiteral("-v") });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        RawLink link;
        QVERIFY(link.open(sim));
        QVERIFY(link.send(fiveSettings()));
        // The first answer reaches a closed socket, whose reset ends the link.
        link.closeAtOnce();
        QVERIFY2(sim.waitForOutput(QStringLiteral("connection closed")), qPrintable(sim.output()));
        const QString output = sim.output();
        const int processed = int(output.count(QLatin1String("recv Command 0x1128")));
        QVERIFY2(processed >= 1 && processed < Settings, qPrintable(output));
        QCOMPARE(dropped(output), Settings - processed);
    }

    void aCloseGetsEverythingProcessed()
    {
        SimProcess sim({ QStringLiteral("--drop-input-on-reset"), QStringLiteral("-v") });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        RawLink link;
        QVERIFY(link.open(sim));
        QVERIFY(link.send(fiveSettings()));
        // Every answer read: five acknowledgements.
        QCOMPARE(link.closeGracefully(), Settings * msg::Command::Length);
        QVERIFY2(sim.waitForOutput(QStringLiteral("connection closed")), qPrintable(sim.output()));
        const QString output = sim.output();
        QCOMPARE(output.count(QLatin1String("recv Command 0x1128")), Settings);
        QCOMPARE(dropped(output), -1);
    }

    // The program's own road: settings and the reset request queued, then the connection
    // stopped at once, as the main window does after a send.
    void theConnectionThreadEndsWithoutAReset()
    {
        SimProcess sim({ QStringLiteral("--drop-input-on-reset"), QStringLiteral("-v") });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        TCPClient client;
        QSignalSpy connected(&client, &TCPClient::connected);
        DeviceEndpoint endpoint;
        endpoint.address = QHostAddress(sim.address());
        endpoint.port = sim.port();
        QVERIFY(client.connectToDevice(endpoint, QString()));
        QTRY_COMPARE(connected.size(), 1);
        auto system = makeActivity<act::System>(&client);
        client.addActivity(system);
        for (int i = 0; i < Settings; ++i)
            QVERIFY(system->setBusSetting(0, act::System::SettingBusLoad, i % 2 == 0));
        system->applyConfiguration();
        system->stopTimer();
        client.stop();
        QVERIFY2(sim.waitForOutput(QStringLiteral("recv Command 0x2226")), qPrintable(sim.output()));
        const QString output = sim.output();
        QCOMPARE(output.count(QLatin1String("recv Command 0x1128")), Settings);
        QCOMPARE(dropped(output), -1);
    }
};

QTEST_GUILESS_MAIN(TestSimReset)
#include "tst_simreset.moc"
