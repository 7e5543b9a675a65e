/*
 * Tests DiscoveryService on a real link inside a network namespace: its per-address multicast
 * sockets, the queries it sends, how it attributes, throttles and expires answers, and the
 * discover command of the CLI. PeerMdns is a multicast DNS socket on the peer side of the link,
 * joined to the ff02::fb group on port 5353. It collects every datagram it receives, so repeated
 * take() calls return one growing list, and QTRY loops can poll it. Answers are either crafted
 * with the dns builder and sent through PeerMdns, or come from a simulator process. init()
 * requires the namespace before every test.
 */
#include "app/trace.h"
#include "dnsbuilder.h"
#include "link/discoveryservice.h"
#include "link/ipv6address.h"
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace vx::test::dns;
using vx::Device;
using vx::DiscoveryService;
using vx::test::NetNs;
using vx::test::SimProcess;

namespace {

// A plain multicast DNS socket on the peer's side of the link, standing in for a gateway.
class PeerMdns
{
public:
    // Sets up the socket in four steps: create it in the peer namespace, look up the interface
    // index and bind to port 5353 on any address, join the group on that index, then hand the
    // descriptor to the QUdpSocket. On any failure it fills error, closes the descriptor and
    // returns false.
    bool open(QString &error)
    {
        // A negative descriptor means peerSocket has already written its reason into error.
        const int fd = NetNs::peerSocket(AF_INET6, SOCK_DGRAM, 0, &error);
        if (fd < 0)
            return false;
        // Value-initialised, so the strncpy below, limited to IFNAMSIZ - 1 bytes, always leaves a
        // terminating zero in the name.
        ifreq request {};
        std::strncpy(request.ifr_name, NetNs::peerInterface().toLatin1().constData(), IFNAMSIZ - 1);
        const int one = 1;
        const int hops = 255;
        sockaddr_in6 any {};
        any.sin6_family = AF_INET6;
        any.sin6_port = htons(5353);
        ipv6_mreq group {};
        inet_pton(AF_INET6, "ff02::fb", &group.ipv6mr_multiaddr);
        // SO_REUSEADDR only matters at bind time, so it must be set before the bind.
        if (::ioctl(fd, SIOCGIFINDEX, &request) != 0
            || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0
            || ::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
            error
                = QStringLiteral("peer socket set-up: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return false;
        }
        // The index is kept because the group join, the outgoing multicast interface and
        // sendToGroup's scope id all need it.
        m_index = unsigned(request.ifr_ifindex);
        group.ipv6mr_interface = m_index;
        // IPV6_RECVHOPLIMIT makes the kernel report each datagram's hop limit, which
        // queriesOnTheLink reads through hopLimit().
        if (::setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group) != 0
            || ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &m_index, sizeof m_index) != 0
            || ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops) != 0
            || ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &one, sizeof one) != 0) {
            error = QStringLiteral("peer group set-up: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return false;
        }
        // If this succeeds, the QUdpSocket takes over the descriptor. Only on failure is it closed
        // here.
        if (!socket.setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
            error = socket.errorString();
            ::close(fd);
            return false;
        }
        return true;
    }

    // ff02::fb is link-local, so the scope id picks the interface to send on. A failed QCOMPARE
    // records the failure and returns from this helper only.
    void sendToGroup(const QByteArray &datagram)
    {
        QHostAddress group(QStringLiteral("ff02::fb"));
        group.setScopeId(QString::number(m_index));
        QCOMPARE(socket.writeDatagram(datagram, group, 5353), qint64(datagram.size()));
    }

    // Every datagram received so far.
    QList<QNetworkDatagram> take()
    {
        // Pending datagrams are appended and never cleared, so each call returns everything seen
        // since open().
        while (socket.hasPendingDatagrams())
            m_received.append(socket.receiveDatagram());
        return m_received;
    }

    QUdpSocket socket;

private:
    unsigned m_index = 0;
    QList<QNetworkDatagram> m_received;
};

// Counts only datagrams that match, byte for byte, one of the two query payloads DiscoveryService
// builds. Answers and anything else are ignored.
int countQueries(const QList<QNetworkDatagram> &datagrams)
{
    int count = 0;
    for (const QNetworkDatagram &d : datagrams) {
        if (d.data() == DiscoveryService::query(DiscoveryService::ApplicationService)
            || d.data() == DiscoveryService::query(DiscoveryService::BootLoaderService))
            ++count;
    }
    return count;
}

// Keeps the order of addressEntries(), because tests compare this list directly with
// DiscoveryService::localAddresses().
QStringList hostIPv6Addresses()
{
    QStringList out;
    for (const QNetworkAddressEntry &e :
        QNetworkInterface::interfaceFromName(NetNs::hostInterface()).addressEntries()) {
        if (vx::isIPv6(e.ip()))
            out << e.ip().toString();
    }
    return out;
}

} // namespace

class TestDiscoveryNet : public QObject
{
    Q_OBJECT
private slots:
    void init() { VX_REQUIRE_NETNS(); }
    void socketPerAddress();
    void portTakenIsTraced();
    void queriesOnTheLink();
    void answerAttributedToItsInterface();
    void answersWithoutTxtDoNotStorm();
    void simulatorAppearsAndExpires();
    void simulatorModes_data();
    void simulatorModes();
    void cliListsTheSimulator();
    void cliFindsNothing();
};

void TestDiscoveryNet::socketPerAddress()
{
    // The spy must exist before the service, because the join messages are traced while the
    // service is being constructed.
    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    DiscoveryService service;
    const QStringList addresses = hostIPv6Addresses();
    QCOMPARE(addresses.size(), 2); // fd10::1 and the link-local address
    QCOMPARE(service.localAddresses(), addresses);
    QCOMPARE(service.socketCount(), 2);
    for (const QString &address : addresses) {
        const QString line = QStringLiteral("Joined multicast group on iface [vxh0] addr: ") + address;
        QVERIFY2(debug.contains(QVariantList { line }), qPrintable(line));
    }
}

void TestDiscoveryNet::portTakenIsTraced()
{
    // A socket that does not share the port keeps everyone else off it.
    QUdpSocket blocker;
    QVERIFY(blocker.bind(QHostAddress::AnyIPv6, 5353, QUdpSocket::DontShareAddress));
    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    DiscoveryService service;
    // Every bind fails, so there are no sockets, yet localAddresses() still lists every address
    // that was tried.
    QCOMPARE(service.socketCount(), 0);
    QCOMPARE(service.localAddresses(), hostIPv6Addresses());
    for (const QString &address : hostIPv6Addresses()) {
        const QString line
            = QStringLiteral("Failed to bind to IPV6 socket: %1 (The bound address is already in use)")
                  .arg(address);
        QVERIFY2(debug.contains(QVariantList { line }), qPrintable(line));
    }
}

void TestDiscoveryNet::queriesOnTheLink()
{
    PeerMdns peer;
    QString error;
    QVERIFY2(peer.open(error), qPrintable(error));
    DiscoveryService service;
    // Two datagrams per socket at once.
    QTRY_COMPARE(peer.take().size(), 4);
    // take() returns the list it has accumulated, so this is the same set of datagrams the loop
    // above waited for.
    const QList<QNetworkDatagram> received = peer.take();
    QCOMPARE(countQueries(received), 4);
    for (const QNetworkDatagram &d : received) {
        QCOMPARE(d.senderPort(), 5353);
        QCOMPARE(d.hopLimit(), 255);
        QVERIFY(d.senderAddress().isLinkLocal());
    }
    // The first two datagrams come from one socket, and that socket sends the application query
    // before the boot loader query.
    QCOMPARE(received[0].data(), DiscoveryService::query(DiscoveryService::ApplicationService));
    QCOMPARE(received[1].data(), DiscoveryService::query(DiscoveryService::BootLoaderService));
}

void TestDiscoveryNet::answerAttributedToItsInterface()
{
    PeerMdns peer;
    QString error;
    QVERIFY2(peer.open(error), qPrintable(error));
    DiscoveryService service;
    QSignalSpy discovered(&service, &DiscoveryService::deviceDiscovered);
    // An answer carrying serial 7 and version 1.0.2b3. Sending it to the group lets whichever host
    // socket receives it attribute the device.
    peer.sendToGroup(answer("_vx_gateway._udp.local", "gw-7.local", 7000, { "s=7", "v=1.0.2b3" }, "fd10::2"));
    QTRY_COMPARE(discovered.size(), 1);
    Device d;
    QVERIFY(service.findByName(QStringLiteral("gw-7"), &d));
    QCOMPARE(d.networkInterface.name(), NetNs::hostInterface());
    QVERIFY(hostIPv6Addresses().contains(d.localAddress.toString()));
    QCOMPARE(d.deviceAddress, QHostAddress(NetNs::peerAddress()));
    QCOMPARE(d.endpoint().interfaceName, NetNs::hostInterface());
    // The TXT entries become the label: "s=7" gives "Serial: 7", and "v=1.0.2b3" is split at "b"
    // into "1.0.2 Build 3".
    QCOMPARE(d.label(), QStringLiteral("Serial: 7 [1.0.2 Build 3]"));
}

void TestDiscoveryNet::answersWithoutTxtDoNotStorm()
{
    PeerMdns peer;
    QString error;
    QVERIFY2(peer.open(error), qPrintable(error));
    // An injected clock that moves only when the test advances it. Any extra queries triggered by
    // answers are therefore limited by this clock, not by real time.
    qint64 now = 1000000;
    DiscoveryService service;
    service.setClock([&now] { return now; });
    QSignalSpy discovered(&service, &DiscoveryService::deviceDiscovered);
    QTRY_COMPARE(countQueries(peer.take()), 4);
    QElapsedTimer elapsed;
    elapsed.start();

    for (int i = 0; i < 20; ++i)
        peer.sendToGroup(answer("_vx_gateway._udp.local", "gw-7.local", 7000, {}));
    // The marker has TXT entries, so its deviceDiscovered signal shows that the twenty answers
    // sent before it have been handled.
    peer.sendToGroup(answer("_vx_gateway._udp.local", "marker.local", 7000, { "s=1", "v=1.0b1" }));
    QTRY_COMPARE(discovered.size(), 1);
    // One extra round of queries (two sockets, two datagrams each); the 2500 ms timer may
    // have added its own rounds meanwhile.
    QTRY_VERIFY(countQueries(peer.take()) >= 8);
    // This is an allowance for periodic rounds, which are driven by real time. For example, with
    // 3000 ms elapsed and a 2500 ms interval: 3000 / 2500 + 1 = 2 rounds, or 8 datagrams, giving a
    // limit of 16.
    const int periodic = 4 * int(elapsed.elapsed() / DiscoveryService::QueryIntervalMs + 1);
    QVERIFY2(
        countQueries(peer.take()) <= 8 + periodic, qPrintable(QString::number(countQueries(peer.take()))));

    // A second later another answer without TXT entries may ask again.
    const int before = countQueries(peer.take());
    // Moving the fake clock on by the extra-query interval lets the next answer without TXT
    // entries send one more round of 4 datagrams.
    now += DiscoveryService::ExtraQueryIntervalMs;
    peer.sendToGroup(answer("_vx_gateway._udp.local", "gw-7.local", 7000, {}));
    QTRY_VERIFY(countQueries(peer.take()) >= before + 4);
}

void TestDiscoveryNet::simulatorAppearsAndExpires()
{
    DiscoveryService service;
    QSignalSpy expired(&service, &DiscoveryService::deviceExpired);
    SimProcess sim({ QStringLiteral("--name"), QStringLiteral("gw-sim"), QStringLiteral("--serial"),
        QStringLiteral("4321"), QStringLiteral("--firmware-version"), QStringLiteral("1.2.3b45") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTRY_VERIFY(service.findByName(QStringLiteral("gw-sim")));
    Device d;
    QVERIFY(service.findBySerial(4321, &d));
    QCOMPARE(d.label(), QStringLiteral("Serial: 4321 [1.2.3 Build 45]"));
    QCOMPARE(d.deviceAddress, QHostAddress(sim.address()));
    QCOMPARE(d.tcpPort, sim.port());
    QCOMPARE(d.networkInterface.name(), NetNs::hostInterface());

    sim.stop();
    // Five seconds after the last answer, at the next 3500 ms expiry tick.
    QTRY_VERIFY_WITH_TIMEOUT(!service.findByName(QStringLiteral("gw-sim")), 12000);
    QCOMPARE(expired.size(), 1);
}

void TestDiscoveryNet::simulatorModes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("needsFirmware");
    QTest::newRow("application") << QStringList { "--serial", "70000", "--firmware-version", "2.0.1b9" }
                                 << "Serial: 70000 [2.0.1 Build 9]" << false;
    QTest::newRow("boot loader") << QStringList { "--serial", "4321", "--bootloader" }
                                 << "Serial: 4321 [Needs Firmware]" << true;
    // Serial 0xFFFFFFFF is shown as "[No Serial]" rather than as a number.
    QTest::newRow("boot loader without serial")
        << QStringList { "--serial", "0xFFFFFFFF", "--bootloader" } << "[No Serial] [Needs Firmware]" << true;
}

void TestDiscoveryNet::simulatorModes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, label);
    QFETCH(bool, needsFirmware);
    DiscoveryService service;
    SimProcess sim(QStringList { QStringLiteral("--name"), QStringLiteral("gw-mode") } + arguments);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTRY_VERIFY(service.findByName(QStringLiteral("gw-mode")));
    Device d;
    QVERIFY(service.findByName(QStringLiteral("gw-mode"), &d));
    QCOMPARE(d.label(), label);
    QCOMPARE(d.needsFirmware, needsFirmware);
}

// The simulator stays up for both CLI runs, so the text and JSON outputs describe the same device.
void TestDiscoveryNet::cliListsTheSimulator()
{
    SimProcess sim({ QStringLiteral("--name"), QStringLiteral("gw-cli"), QStringLiteral("--serial"),
        QStringLiteral("555"), QStringLiteral("--firmware-version"), QStringLiteral("1.4.0b12") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The first column is what --device takes.
    const QString lines
        = QStringLiteral("DEVICE\tNAME\tSERIAL\tVERSION\tSTATE\n[%1]:%2\tgw-cli\t555\t1.4.0b12\trunning")
              .arg(sim.address())
              .arg(sim.port());

    // Within one query period.
    const vx::test::CliResult text = vx::test::runCli(
        { QStringLiteral("discover"), QStringLiteral("--seconds"), QStringLiteral("2.5") });
    // The CLI exits with 0 when at least one gateway is found. cliFindsNothing expects 1 when none
    // is.
    QVERIFY2(text.finished && text.exitCode == 0, qPrintable(text.describe()));
    QCOMPARE(text.out.trimmed(), lines);

    const vx::test::CliResult json = vx::test::runCli({ QStringLiteral("discover"), QStringLiteral("--json"),
        QStringLiteral("--seconds"), QStringLiteral("2.5") });
    QVERIFY2(json.finished && json.exitCode == 0, qPrintable(json.describe()));
    const QJsonArray list = QJsonDocument::fromJson(json.out.toUtf8()).array();
    QCOMPARE(list.size(), 1);
    const QJsonObject gateway = list.first().toObject();
    QCOMPARE(gateway.value(QLatin1String("name")).toString(), QStringLiteral("gw-cli"));
    QCOMPARE(gateway.value(QLatin1String("serial")).toInteger(), 555);
    QCOMPARE(gateway.value(QLatin1String("device")).toString(),
        QStringLiteral("[%1]:%2").arg(sim.address()).arg(sim.port()));
    const QJsonObject version = gateway.value(QLatin1String("version")).toObject();
    QCOMPARE(version.value(QLatin1String("text")).toString(), QStringLiteral("1.4.0b12"));
    // The JSON splits the version text, so "1.4.0b12" yields minor 4 and build 12.
    QCOMPARE(version.value(QLatin1String("minor")).toInteger(), 4);
    QCOMPARE(version.value(QLatin1String("build")).toInteger(), 12);
    QCOMPARE(gateway.value(QLatin1String("address")).toString(), sim.address());
    QCOMPARE(gateway.value(QLatin1String("port")).toInteger(), qint64(sim.port()));
    QCOMPARE(gateway.value(QLatin1String("bootloader")).toBool(), false);
}

void TestDiscoveryNet::cliFindsNothing()
{
    // No simulator is running, so only an empty link is seen for one second.
    const vx::test::CliResult r
        = vx::test::runCli({ QStringLiteral("discover"), QStringLiteral("--seconds"), QStringLiteral("1") });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.out, QString());
    // The error goes to stderr, and stdout stays empty.
    QCOMPARE(r.err, QStringLiteral("no gateway found\n"));
}

// Uses a core application without GUI, since the sockets, signals and QTRY loops need its event
// loop.
QTEST_GUILESS_MAIN(TestDiscoveryNet)
#include "tst_discovery_net.moc"
