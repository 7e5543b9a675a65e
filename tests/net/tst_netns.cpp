/*
 * Checks the network namespace the tests run in. On the host side it expects only loopback and a
 * veth end with a /64 unique local address and a link-local address. An address can be bound only
 * on its own side, and a sender in the peer namespace can reach the host by link-local multicast.
 * Sockets on the host side come from plain socket(), and peer-side sockets come from
 * NetNs::peerSocket. Each test passes through VX_REQUIRE_NETNS in init() before it runs.
 */
#include "support/netns.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

using vx::test::NetNs;

namespace {

// Closes a plain descriptor at the end of a scope.
struct Fd {
    // Negative means there is nothing to close, so a failed socket() (-1) reaches the destructor
    // without a close.
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The zeroed port lets the kernel pick one. bind() fails unless the address is assigned in the
// socket's own namespace, which is how the tests tell which side owns an address.
bool bindTo(int fd, const QString &address, unsigned scope = 0)
{
    sockaddr_in6 sa {};
    sa.sin6_family = AF_INET6;
    sa.sin6_scope_id = scope;
    inet_pton(AF_INET6, address.toLatin1().constData(), &sa.sin6_addr);
    return ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
}

} // namespace

class TestNetNs : public QObject
{
    Q_OBJECT

private slots:
    void init() { VX_REQUIRE_NETNS(); }

    void environment()
    {
        QCOMPARE(NetNs::hostAddress(), QStringLiteral("fd10::1"));
        QCOMPARE(NetNs::peerAddress(), QStringLiteral("fd10::2"));
        QCOMPARE(NetNs::hostInterface(), QStringLiteral("vxh0"));
        QCOMPARE(NetNs::peerInterface(), QStringLiteral("vxd0"));
        QVERIFY(!NetNs::peerName().isEmpty());
    }

    // The sorted list must equal exactly these two names, so any extra interface visible on the
    // host side fails the test.
    void hostSideHasOnlyTheVethAndLoopback()
    {
        QStringList names;
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
            names << i.name();
        names.sort();
        QCOMPARE(names, (QStringList { QStringLiteral("lo"), QStringLiteral("vxh0") }));

        const QNetworkInterface host = QNetworkInterface::interfaceFromName(NetNs::hostInterface());
        bool hasUla = false;
        bool hasLinkLocal = false;
        for (const QNetworkAddressEntry &e : host.addressEntries()) {
            // The flags accumulate over all entries. The unique local address counts only with
            // prefix length 64.
            hasUla |= e.ip() == QHostAddress(NetNs::hostAddress()) && e.prefixLength() == 64;
            hasLinkLocal |= e.ip().isLinkLocal();
        }
        QVERIFY(hasUla);
        QVERIFY(hasLinkLocal);
        QVERIFY(host.flags().testFlag(QNetworkInterface::IsUp));
        QVERIFY(host.flags().testFlag(QNetworkInterface::CanMulticast));
    }

    // Each address must be bindable on its own side and refused on the other, giving four rows.
    void addressesBelongToTheirSide_data()
    {
        QTest::addColumn<bool>("peer");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("bindable");
        QTest::newRow("host address on the host side") << false << NetNs::hostAddress() << true;
        QTest::newRow("peer address not on the host side") << false << NetNs::peerAddress() << false;
        QTest::newRow("peer address on the peer side") << true << NetNs::peerAddress() << true;
        QTest::newRow("host address not on the peer side") << true << NetNs::hostAddress() << false;
    }

    void addressesBelongToTheirSide()
    {
        QFETCH(bool, peer);
        QFETCH(QString, address);
        QFETCH(bool, bindable);
        QString error;
        // Only peerSocket fills error. On the host branch it stays empty, so a failure message
        // there would be blank.
        const Fd s { peer ? NetNs::peerSocket(AF_INET6, SOCK_DGRAM, 0, &error)
                          : ::socket(AF_INET6, SOCK_DGRAM, 0) };
        QVERIFY2(s.fd >= 0, qPrintable(error));
        QCOMPARE(bindTo(s.fd, address), bindable);
    }

    void multicastFromThePeerReachesTheHost()
    {
        // ff02::1 is the link-local all-nodes group, so the datagram needs no routing across the
        // veth.
        const QHostAddress group(QStringLiteral("ff02::1"));
        const quint16 port = 31214;
        const QNetworkInterface host = QNetworkInterface::interfaceFromName(NetNs::hostInterface());
        QUdpSocket receiver;
        // ShareAddress lets other sockets bind the same port alongside this receiver.
        QVERIFY(receiver.bind(QHostAddress::AnyIPv6, port, QUdpSocket::ShareAddress));
        QVERIFY(receiver.joinMulticastGroup(group, host));

        QString error;
        const Fd sender { NetNs::peerSocket(AF_INET6, SOCK_DGRAM, 0, &error) };
        QVERIFY2(sender.fd >= 0, qPrintable(error));
        // The interface index must come from the peer namespace: ask through the peer's socket.
        ifreq request {};
        std::strncpy(request.ifr_name, NetNs::peerInterface().toLatin1().constData(), IFNAMSIZ - 1);
        // SIOCGIFINDEX resolves the name in the namespace of the socket it is issued on, so this
        // yields the peer's index, not the host's.
        QVERIFY(::ioctl(sender.fd, SIOCGIFINDEX, &request) == 0);
        const unsigned peerIndex = unsigned(request.ifr_ifindex);
        // Binding the peer address fixes the source address that the check on the received
        // datagram compares against.
        QVERIFY(bindTo(sender.fd, NetNs::peerAddress()));
        QVERIFY(::setsockopt(sender.fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &peerIndex, sizeof peerIndex) == 0);

        sockaddr_in6 to {};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(port);
        // A link-local multicast destination needs a scope id to choose the outgoing interface.
        to.sin6_scope_id = peerIndex;
        inet_pton(AF_INET6, "ff02::1", &to.sin6_addr);
        const QByteArray payload("hello from the peer");
        QVERIFY(::sendto(sender.fd, payload.constData(), size_t(payload.size()), 0,
                    reinterpret_cast<sockaddr *>(&to), sizeof to)
            == payload.size());

        QTRY_VERIFY(receiver.hasPendingDatagrams());
        const QNetworkDatagram datagram = receiver.receiveDatagram();
        QCOMPARE(datagram.data(), payload);
        QCOMPARE(datagram.senderAddress().toString(), NetNs::peerAddress());
        // Arrival on the host veth's index shows the datagram crossed the pair and did not loop
        // back.
        QCOMPARE(datagram.interfaceIndex(), uint(host.index()));
    }
};

QTEST_GUILESS_MAIN(TestNetNs)
#include "tst_netns.moc"
