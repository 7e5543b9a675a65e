/*
 * Drives a TCPClient against a simulated device that runs in a separate network namespace, and
 * checks connecting, exchanging messages and shutting down. The data-driven exchange test starts
 * SimProcess on an address built from placeholder text and fills a DeviceEndpoint from the row. It
 * then connects, and attaches a Probe activity whose start() sends a capabilities query and a
 * keep-alive. The probe's handle() records the replies, and a list filled from the client's
 * signals records the order of connect and disconnect. The second test fills a listener's accept
 * queue so the client's connect stays pending, then checks that destroying the client returns
 * quickly and never emits connected. init() makes every test require the namespace first.
 */
#include "link/commandcodes.h"
#include "link/iactivity.h"
#include "link/ipv6address.h"
#include "link/msg_capabilities.h"
#include "link/msg_command.h"
#include "link/msg_keepalive.h"
#include "link/tcpclient.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vx;
using vx::test::NetNs;
using vx::test::SimProcess;

namespace {

// Asks for the capabilities and keeps an echo of a keep-alive; records what comes back.
class Probe : public IActivity
{
    Q_OBJECT
public:
    using IActivity::IActivity;

    // Only keep-alives, on any route, and messages whose routing id falls under the capabilities
    // route reach handle().
    bool accepts(const INetworkMessage &message) override
    {
        return qobject_cast<const msg::KeepAlive *>(&message)
            || route::belongsTo(message.routingId(), route::Capabilities);
    }
    void handle(const INetworkMessage &message) override
    {
        // The same mutex guards m_seen in start(), handle() and seen(), so polling seen() while
        // replies arrive never races with handle().
        std::lock_guard lock(mutex());
        // Keep-alives are recorded with their sequence number so the echo of the 41 sent in
        // start() can be recognised; every other accepted message is recorded by its type name
        // alone.
        if (auto *keepAlive = qobject_cast<const msg::KeepAlive *>(&message))
            m_seen << QStringLiteral("KeepAlive %1").arg(keepAlive->sequenceNumber());
        else
            m_seen << message.typeName();
    }
    // Acknowledgements and rejections are ignored, so only handle() adds to m_seen.
    void ack(const msg::Command &) override { }
    void rejected(const msg::Command &) override { }

    void start()
    {
        std::lock_guard lock(mutex());
        // The query goes out before the keep-alive, and the test expects the replies to arrive in
        // that same order.
        auto *query = new msg::Command;
        query->setCode(cmd::GetCapabilities);
        query->setRoutingId(route::Capabilities);
        send(query);
        auto *keepAlive = new msg::KeepAlive;
        keepAlive->setSequenceNumber(41);
        keepAlive->setRoutingId(route::System);
        send(keepAlive);
    }
    QStringList seen()
    {
        std::lock_guard lock(mutex());
        return m_seen;
    }

private:
    QStringList m_seen;
};

// The link-local address of an interface in the peer namespace.
QString peerLinkLocal()
{
    // Runs the ip tool inside the peer namespace with one-line output, limited to link-scope IPv6
    // addresses on the peer interface.
    QProcess ip;
    ip.start(QStringLiteral("ip"),
        { "-n", NetNs::peerName(), "-6", "-o", "addr", "show", "dev", NetNs::peerInterface(), "scope",
            "link" });
    ip.waitForFinished();
    const QString line = QString::fromLatin1(ip.readAllStandardOutput());
    // Takes the text after the first "inet6 " and cuts it at '/' to drop the prefix length, so
    // "inet6 fe80::2/64 scope link" yields "fe80::2". When there is no such address, or ip prints
    // nothing, the result is empty.
    const qsizetype at = line.indexOf(QLatin1String("inet6 "));
    if (at < 0)
        return QString();
    return line.mid(at + 6).section(QLatin1Char('/'), 0, 0);
}

// Returns the first IPv6 link-local address of the host interface with any "%scope" suffix cut
// off, so the caller can attach its own scope. The result is empty when the interface has no such
// address.
QString hostLinkLocal()
{
    const QNetworkInterface interface = QNetworkInterface::interfaceFromName(NetNs::hostInterface());
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
        if (entry.ip().isLinkLocal() && vx::isIPv6(entry.ip()))
            return entry.ip().toString().section(QLatin1Char('%'), 0, 0);
    }
    return QString();
}

} // namespace

class TestLinkGateway : public QObject
{
    Q_OBJECT
private slots:
    void init() { VX_REQUIRE_NETNS(); }
    void exchange_data();
    void exchange();
    void giveUpConnectingWhenDestroyed();
};

// Each row gives the simulator's listen address, the device address as typed, the interface name
// and the local address; an empty string leaves that field unset. The rows cover global addresses
// and the three places a link-local address can take its scope from: the interface field, a suffix
// on the device address, or a suffix on the local address.
void TestLinkGateway::exchange_data()
{
    QTest::addColumn<QString>("simAddress");
    QTest::addColumn<QString>("deviceAddress");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QString>("localAddress");

    // %P: the peer's link-local address, %H: ours.
    QTest::newRow("global address, local address chosen on the interface") << "fd10::2"
                                                                           << "fd10::2"
                                                                           << "vxh0"
                                                                           << "";
    QTest::newRow("global address, local address given") << "fd10::2"
                                                         << "fd10::2"
                                                         << ""
                                                         << "fd10::1";
    QTest::newRow("link-local, scope from the device's interface") << "%P%vxd0"
                                                                   << "%P"
                                                                   << "vxh0"
                                                                   << "";
    QTest::newRow("link-local, scope in the typed device address") << "%P%vxd0"
                                                                   << "%P%vxh0"
                                                                   << ""
                                                                   << "";
    QTest::newRow("link-local, scope in the typed local address") << "%P%vxd0"
                                                                  << "%P"
                                                                  << ""
                                                                  << "%H%vxh0";
}

void TestLinkGateway::exchange()
{
    QFETCH(QString, simAddress);
    QFETCH(QString, deviceAddress);
    QFETCH(QString, interfaceName);
    QFETCH(QString, localAddress);

    // Both link-local addresses must exist, or the placeholder rows would turn into unusable
    // addresses.
    const QString peer = peerLinkLocal();
    const QString host = hostLinkLocal();
    QVERIFY(!peer.isEmpty() && !host.isEmpty());
    // Replaces every %P and %H; with peer "fe80::2", the text "%P%vxd0" becomes "fe80::2%vxd0".
    auto fill = [&](QString text) {
        return text.replace(QLatin1String("%P"), peer).replace(QLatin1String("%H"), host);
    };

    // Port 0 lets the simulator choose its port, which sim.port() reads back.
    SimProcess sim(
        { QStringLiteral("--address"), fill(simAddress), QStringLiteral("--port"), QStringLiteral("0") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    DeviceEndpoint device;
    QVERIFY(device.address.setAddress(fill(deviceAddress)));
    device.port = sim.port();
    device.interfaceName = interfaceName;

    TCPClient client;
    QStringList events;
    connect(&client, &TCPClient::connected, this, [&] { events << QStringLiteral("connected"); });
    connect(&client, &TCPClient::connectionFailed, this, [&](const QString &e) { events << e; });
    connect(&client, &TCPClient::disconnected, this, [&] { events << QStringLiteral("disconnected"); });
    QVERIFY(client.connectToDevice(device, fill(localAddress)));
    // QTRY_COMPARE keeps processing events until the list matches or times out, so exactly one
    // "connected" and no failure text must arrive.
    QTRY_COMPARE(events, QStringList { "connected" });

    auto probe = makeActivity<Probe>(&client);
    client.addActivity(probe);
    probe->start();
    // Both replies must arrive, capabilities first; seen() copies the list under the lock, so it
    // can be polled while messages come in.
    QTRY_COMPARE(probe->seen(), (QStringList { "vx::msg::Capabilities", "KeepAlive 41" }));

    // After stop(), the only further event allowed is a single "disconnected".
    client.stop();
    QTRY_COMPARE(events, (QStringList { "connected", "disconnected" }));
}

void TestLinkGateway::giveUpConnectingWhenDestroyed()
{
    // A listener whose accept queue is full drops further connection requests, so a
    // connect to it stays pending.
    QString error;
    // The listener is created inside the peer namespace, which is where the peer address lives.
    const int listener = NetNs::peerSocket(AF_INET6, SOCK_STREAM, 0, &error);
    QVERIFY2(listener >= 0, qPrintable(error));
    sockaddr_in6 sa {};
    sa.sin6_family = AF_INET6;
    const Q_IPV6ADDR peer = QHostAddress(NetNs::peerAddress()).toIPv6Address();
    std::memcpy(&sa.sin6_addr, peer.c, sizeof sa.sin6_addr);
    socklen_t length = sizeof sa;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0);
    // A backlog of 0 plus the filler connection leaves no room in the accept queue, so the
    // client's later connect gets no answer.
    QVERIFY(::listen(listener, 0) == 0);
    // sin6_port was left at 0, so bind picked a port; getsockname reads it back.
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &length) == 0);
    const quint16 port = ntohs(sa.sin6_port);

    QTcpSocket filler;
    filler.connectToHost(QHostAddress(NetNs::peerAddress()), port);
    QVERIFY(filler.waitForConnected(5000));

    DeviceEndpoint device;
    device.address = QHostAddress(NetNs::peerAddress());
    device.port = port;
    device.interfaceName = NetNs::hostInterface();
    auto client = std::make_unique<TCPClient>();
    bool connected = false;
    connect(client.get(), &TCPClient::connected, this, [&] { connected = true; });
    QVERIFY(client->connectToDevice(device, QString()));
    // Waiting 200 ms gives the client's connect attempt time to start before stop() is called.
    QTest::qWait(200);
    // stop() leaves a connection that is still being set up alone.
    client->stop();
    // isRunning() stays true because stop() does not end a connect that is still pending.
    QVERIFY(client->isRunning());

    QElapsedTimer elapsed;
    elapsed.start();
    // Destroying the client must end the pending connect, and the timer measures how long the
    // destruction blocks.
    client.reset();
    // The system's own connect time-out is minutes; giving up takes one wait slice.
    QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    // Delivers any queued connected signal, so the following check also catches one emitted late.
    QCoreApplication::processEvents();
    QVERIFY(!connected);
    ::close(listener);
}

QTEST_GUILESS_MAIN(TestLinkGateway)
#include "tst_linkgateway.moc"
