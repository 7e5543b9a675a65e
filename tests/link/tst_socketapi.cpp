/*
 * Checks the thin socket layer in net:: against Qt's own sockets on loopback. scopeIdFor() is
 * tested on its own. The other tests create raw sockets with createSocket(), drive them through
 * bindTo(), setNonBlocking(), connectTo() and the wait functions, and read the outcomes as
 * Connect, Wait and Io values rather than error codes. Holder closes each raw socket when its test
 * returns.
 */
#include "link/socketapi.h"

#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>

using namespace vx;

namespace {

// Returns the port the socket was bound to, read as an IPv6 address, or 0 when getsockname fails.
quint16 boundPort(net::Socket socket)
{
    sockaddr_in6 sa {};
    socklen_t length = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&sa), &length) != 0)
        return 0;
    return ntohs(sa.sin6_port);
}

// Closes the socket at the end of a scope.
struct Holder {
    net::Socket socket;
    ~Holder() { net::closeSocket(socket); }
};

} // namespace

class TestSocketApi : public QObject
{
    Q_OBJECT
private slots:
    void scopeId_data();
    void scopeId();
    void streamOutcomes();
    void sendToClosedPeerIsLostNotFatal();
    void datagramSourceAndInterface();
};

// The rows show the order of precedence. A scope in the address text, by name or number, wins over
// the record; after that comes the record's nonzero index, then its interface name. An unknown
// name, or nothing at all, gives 0, and a global address gets 0 whatever is given.
void TestSocketApi::scopeId_data()
{
    // The index of lo depends on the system, so the rows that name lo compare against the
    // looked-up value.
    const int lo = QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo"));
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<int>("interfaceIndex");
    QTest::addColumn<uint>("scope");
    QTest::newRow("scope named in the address") << "fe80::1%lo"
                                                << "" << 0 << uint(lo);
    QTest::newRow("scope number in the address") << "fe80::1%7"
                                                 << "lo" << 3 << 7u;
    QTest::newRow("the address's scope wins") << "fe80::1%lo"
                                              << "" << 9 << uint(lo);
    QTest::newRow("index of the record") << "fe80::1"
                                         << "lo" << 5 << 5u;
    QTest::newRow("name of the record") << "fe80::1"
                                        << "lo" << 0 << uint(lo);
    QTest::newRow("unknown interface") << "fe80::1"
                                       << "nosuch0" << 0 << 0u;
    QTest::newRow("nothing to go by") << "fe80::1"
                                      << "" << 0 << 0u;
    QTest::newRow("global addresses need none") << "fd10::2"
                                                << "lo" << 4 << 0u;
}

void TestSocketApi::scopeId()
{
    QFETCH(QString, address);
    QFETCH(QString, interfaceName);
    QFETCH(int, interfaceIndex);
    QFETCH(uint, scope);
    QCOMPARE(net::scopeIdFor(QHostAddress(address), interfaceName, interfaceIndex), scope);
}

void TestSocketApi::streamOutcomes()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHostIPv6, 0));
    Holder client { net::createSocket(SOCK_STREAM) };
    QVERIFY(client.socket != net::InvalidSocket);
    QVERIFY(net::bindTo(client.socket, QHostAddress::LocalHostIPv6, 0, 0));
    QVERIFY(net::setNonBlocking(client.socket));
    // A nonblocking connect may finish at once or still be pending; only Failed is treated as an
    // error.
    const net::Connect started
        = net::connectTo(client.socket, QHostAddress::LocalHostIPv6, server.serverPort(), 0);
    QVERIFY(started != net::Connect::Failed);
    // Becoming writable marks the end of the connect, and connectResult() returning 0 means it
    // succeeded.
    QCOMPARE(net::waitWritable(client.socket, 5000), net::Wait::Ready);
    QCOMPARE(net::connectResult(client.socket), 0);
    QVERIFY(server.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    char buffer[16];
    int count = -1;
    // A wait of 0 ms just polls. With nothing sent yet, receive() reports WouldBlock and sets
    // count to 0.
    QCOMPARE(net::waitReadable(client.socket, 0), net::Wait::TimedOut);
    QCOMPARE(net::receive(client.socket, buffer, sizeof buffer, &count), net::Io::WouldBlock);
    QCOMPARE(count, 0);

    peer->write("abc");
    QVERIFY(peer->waitForBytesWritten(5000));
    QCOMPARE(net::waitReadable(client.socket, 5000), net::Wait::Ready);
    QCOMPARE(net::receive(client.socket, buffer, sizeof buffer, &count), net::Io::Done);
    QCOMPARE(QByteArray(buffer, count), QByteArrayLiteral("abc"));

    QCOMPARE(net::send(client.socket, "xyz", 3, &count), net::Io::Done);
    QCOMPARE(count, 3);
    QVERIFY(peer->waitForReadyRead(5000));
    QCOMPARE(peer->readAll(), QByteArrayLiteral("xyz"));

    peer->close();
    // A hang-up counts as readable, and the receive then tells it.
    QCOMPARE(net::waitReadable(client.socket, 5000), net::Wait::Ready);
    // An orderly shutdown by the peer is reported as Closed, not as zero bytes received.
    QCOMPARE(net::receive(client.socket, buffer, sizeof buffer, &count), net::Io::Closed);
}

void TestSocketApi::sendToClosedPeerIsLostNotFatal()
{
    // No net::startup() here: the send itself must not raise SIGPIPE.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHostIPv6, 0));
    Holder client { net::createSocket(SOCK_STREAM) };
    QCOMPARE(net::connectTo(client.socket, QHostAddress::LocalHostIPv6, server.serverPort(), 0),
        net::Connect::Connected);
    QVERIFY(server.waitForNewConnection(5000));
    // Deleting the accepted socket closes the peer end; the client only learns of it through later
    // sends.
    delete server.nextPendingConnection();

    const QByteArray block(4096, 'b');
    net::Io io = net::Io::Done;
    // The first sends may still succeed. Up to 100 sends of 4096 bytes, with short pauses, give
    // the peer time to reset the connection, after which send() must report Closed without ending
    // the process.
    for (int i = 0; i < 100 && io == net::Io::Done; ++i) {
        int sent = 0;
        io = net::send(client.socket, block.constData(), int(block.size()), &sent);
        if (io == net::Io::Done)
            QTest::qWait(5);
    }
    QCOMPARE(io, net::Io::Closed);
}

void TestSocketApi::datagramSourceAndInterface()
{
    Holder receiver { net::createSocket(SOCK_DGRAM) };
    // IPV6_RECVPKTINFO has to be on before a datagram arrives for receiveFrom() to report the
    // arriving interface.
    QVERIFY(net::setOption(receiver.socket, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1));
    QVERIFY(net::bindTo(receiver.socket, QHostAddress::LocalHostIPv6, 0, 0));
    QVERIFY(net::setNonBlocking(receiver.socket));
    int size = 0;
    QVERIFY(net::getOption(receiver.socket, SOL_SOCKET, SO_RCVBUF, &size));
    QVERIFY(size > 0);

    char buffer[64];
    int count = -1;
    QHostAddress source;
    int interfaceIndex = -1;
    // Before anything has been sent, the nonblocking receive reports WouldBlock.
    QCOMPARE(net::receiveFrom(receiver.socket, buffer, sizeof buffer, &count, &source, &interfaceIndex),
        net::Io::WouldBlock);

    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress::LocalHostIPv6, 0));
    QCOMPARE(sender.writeDatagram("frame", QHostAddress::LocalHostIPv6, boundPort(receiver.socket)), 5);
    QCOMPARE(net::waitReadable(receiver.socket, 5000), net::Wait::Ready);
    QCOMPARE(net::receiveFrom(receiver.socket, buffer, sizeof buffer, &count, &source, &interfaceIndex),
        net::Io::Done);
    QCOMPARE(QByteArray(buffer, count), QByteArrayLiteral("frame"));
    QCOMPARE(source, QHostAddress(QHostAddress::LocalHostIPv6));
    // The datagram arrives on lo, so the reported index is lo's index.
    QCOMPARE(interfaceIndex, QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")));
}

QTEST_GUILESS_MAIN(TestSocketApi)
#include "tst_socketapi.moc"
