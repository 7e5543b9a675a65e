/*
 * Checks chooseCaptureListener, which picks the local address, the interface index and the
 * multicast group interfaces for receiving a gateway's capture datagrams. Each row supplies an
 * optional chosen address and the gateway's address and interface index. The rows run against the
 * fixed three-interface list from machine(), and all three results are compared. A second test
 * uses a machine whose only interface has its flag false.
 */
#include "ops/capturelistener.h"

#include <QTest>

using namespace vx;

namespace {

// Builds one address entry for machine() and for the single-interface case; only the IP and the
// prefix length are set.
QNetworkAddressEntry entry(const char *address, int prefix)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(QLatin1String(address)));
    e.setPrefixLength(prefix);
    return e;
}

// lo (1) with ::1, eth0 (2) with a link-local address and fd10::1/64, eth1 (3) with
// fd20::1/64 and fd30::5/64.
QList<LocalInterface> machine()
{
    // The third field of each entry is false only for the loopback, so no row that falls back to
    // some interface expects index 1.
    return {
        { 1, { entry("::1", 128) }, false },
        { 2, { entry("fe80::1", 64), entry("fd10::1", 64) }, true },
        { 3, { entry("fd20::1", 64), entry("fd30::5", 64) }, true },
    };
}

} // namespace

// Where the capture receiver listens for a gateway's datagrams.
class TestCaptureListener : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("deviceInterface");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("interfaceIndex");
        QTest::addColumn<QList<int>>("groupInterfaces");
        QTest::newRow("a given address, on its interface")
            << "fd20::1"
            << "fd10::2" << 0 << "fd20::1" << 3 << QList<int> { 3 };
        // With interface 3 given for the gateway, fd20::1 is expected, even though fd10::2 lies in
        // eth0's prefix; the given interface counts before any prefix match.
        QTest::newRow("the interface the gateway was found on")
            << ""
            << "fd10::2" << 3 << "fd20::1" << 3 << QList<int> { 3 };
        // With interface index 0, the match comes from fd10::1/64 on eth0, which shares fd10::2's
        // /64 prefix.
        QTest::newRow("the interface of the gateway's network")
            << ""
            << "fd10::2" << 0 << "fd10::1" << 2 << QList<int> { 2 };
        // The %2 scope id of the gateway's link-local address names interface 2, so that
        // interface's own link-local address is expected.
        QTest::newRow("a link-local gateway on its interface")
            << ""
            << "fe80::2%2" << 0 << "fe80::1" << 2 << QList<int> { 2 };
        // 2001:db8::9 falls in no local prefix; lo is passed over and eth0's first address, its
        // link-local one, is expected.
        QTest::newRow("another network: the first interface with IPv6")
            << ""
            << "2001:db8::9" << 0 << "fe80::1" << 2 << QList<int> { 2 };
        // A gateway on this machine: never the one interface that holds its address.
        QTest::newRow("a gateway on this machine") << ""
                                                   << "fd10::1" << 2 << "" << 0 << QList<int> { 2, 3 };
        // fd10::1 and fd30::5 are both local addresses, so these rows expect a null address, index
        // 0 and, as the group list, every interface whose flag is true.
        QTest::newRow("a gateway on this machine, by its second address")
            << ""
            << "fd30::5" << 0 << "" << 0 << QList<int> { 2, 3 };
        // A chosen address still wins here: fd10::1 on interface 2 is used while the gateway sits
        // at eth1's fd30::5.
        QTest::newRow("a gateway on this machine, a given address")
            << "fd10::1"
            << "fd30::5" << 0 << "fd10::1" << 2 << QList<int> { 2 };
    }

    void choice()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, device);
        QFETCH(int, deviceInterface);
        QFETCH(QString, address);
        QFETCH(int, interfaceIndex);
        QFETCH(QList<int>, groupInterfaces);
        DeviceEndpoint endpoint;
        endpoint.address = QHostAddress(device);
        endpoint.interfaceIndex = deviceInterface;
        const CaptureListener listener = chooseCaptureListener(chosen, endpoint, machine());
        // An empty address column stands for a default-constructed, null QHostAddress.
        QCOMPARE(listener.address, address.isEmpty() ? QHostAddress() : QHostAddress(address));
        QCOMPARE(listener.interfaceIndex, interfaceIndex);
        QCOMPARE(listener.groupInterfaces, groupInterfaces);
    }

    void kernelsChoiceWhenNothingTakesMulticast()
    {
        DeviceEndpoint endpoint;
        endpoint.address = QHostAddress(QStringLiteral("fd10::1"));
        const CaptureListener listener
            = chooseCaptureListener(QString(), endpoint, { { 2, { entry("fd10::1", 64) }, false } });
        QVERIFY(listener.address.isNull());
        QCOMPARE(listener.interfaceIndex, 0);
        // With no interface flagged, the expected group list is { 0 }, not an empty list.
        QCOMPARE(listener.groupInterfaces, QList<int> { 0 });
    }
};

QTEST_GUILESS_MAIN(TestCaptureListener)
#include "tst_capturelistener.moc"
