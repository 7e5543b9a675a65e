/*
 * Exercises DiscoveryService without any network. The Fixture builds it with no interfaces, so no
 * socket opens, gives it a clock the tests move, and feeds datagrams built with dnsbuilder.h
 * straight into processDatagram as if received on lo at fd10::1. An answer needs SRV, TXT and AAAA
 * records for the application or boot-loader service; it yields a Device whose serial, version and
 * build come from the TXT entries, and deviceDiscovered fires once per new name. Devices age by
 * the clock: aliveDevices filters out stale ones, and expire() removes them with a single
 * deviceExpired per call.
 */
#include "app/trace.h"
#include "dnsbuilder.h"
#include "link/discoveryservice.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx::test::dns;
using vx::Device;
using vx::DiscoveryService;

namespace {

// Answers are accepted only for these two service names. A Boot answer can mark the device as
// needing firmware.
const QByteArray App = "_vx_gateway._udp.local";
const QByteArray Boot = "_vx_gateway_bl._udp.local";

// A service that opens no socket, with a clock the test sets (milliseconds).
struct Fixture {
    Fixture()
        : service(QList<QNetworkInterface> {})
    {
        // The clock counts milliseconds while lastSeen is kept in whole seconds, so the starting
        // value 100000 shows up as lastSeen 100.
        service.setClock([this] { return now; });
    }
    void feed(const QByteArray &datagram)
    {
        // Every datagram appears to arrive on interface lo with fd10::1 as the local address,
        // which become the device's networkInterface and localAddress.
        service.processDatagram(datagram, QNetworkInterface::interfaceFromName(QStringLiteral("lo")),
            QHostAddress(QStringLiteral("fd10::1")));
    }
    qint64 now = 100000;
    DiscoveryService service;
};

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void queryDatagrams();
    void answerFields_data();
    void answerFields();
    void ignoredDatagrams_data();
    void ignoredDatagrams();
    void recordFromAnswer();
    void knownNameIsOnlyRefreshed();
    void expiryAtFiveSeconds_data();
    void expiryAtFiveSeconds();
    void oneExpirySignalPerTick();
    void serialComparesAll32Bits();
    void listIsSortedAndAliveOnly();
    void noInterfacesNoSockets();
};

void TestDiscovery::queryDatagrams()
{
    // A query is a 12-byte header holding one question, then the service name as DNS labels, then
    // type PTR (12) and class IN (1). The labels take 1+11, 1+4 and 1+5 bytes plus a closing zero,
    // 24 in all, and the boot-loader name is 3 bytes longer.
    QCOMPARE(DiscoveryService::query(DiscoveryService::ApplicationService),
        QByteArray("\0\0\0\0\0\x01\0\0\0\0\0\0"
                   "\x0b_vx_gateway\x04_udp\x05local\0"
                   "\0\x0c\0\x01",
            12 + 24 + 4));
    QCOMPARE(DiscoveryService::query(DiscoveryService::BootLoaderService),
        QByteArray("\0\0\0\0\0\x01\0\0\0\0\0\0"
                   "\x0e_vx_gateway_bl\x04_udp\x05local\0"
                   "\0\x0c\0\x01",
            12 + 27 + 4));
}

// Only the first two TXT entries count, and an application needs both. s is a decimal 32-bit
// serial that stays 0xFFFF when missing or not a number. v must split on b into exactly one
// version and one build once empty parts are dropped; otherwise 0.0 and 0 stay. A boot-loader
// answer is marked as needing firmware only when its TXT is a lone s entry; with v present it gets
// the application defaults instead.
void TestDiscovery::answerFields_data()
{
    QTest::addColumn<QByteArray>("service");
    QTest::addColumn<QList<QByteArray>>("txt");
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("build");
    QTest::addColumn<bool>("needsFirmware");
    QTest::addColumn<QString>("label");

    using L = QList<QByteArray>;
    QTest::newRow("s=1234 v=1.2.3b45") << App << L { "s=1234", "v=1.2.3b45" } << 1234u << "1.2.3" << 45
                                       << false << "Serial: 1234 [1.2.3 Build 45]";
    QTest::newRow("v before s") << App << L { "v=2.0.1b7", "s=99" } << 99u << "2.0.1" << 7 << false
                                << "Serial: 99 [2.0.1 Build 7]";
    QTest::newRow("v without b") << App << L { "s=7", "v=1.2.3" } << 7u << "0.0" << 0 << false
                                 << "Serial: 7 [0.0 Build 0]";
    QTest::newRow("v with two b") << App << L { "s=7", "v=1b2b3" } << 7u << "0.0" << 0 << false
                                  << "Serial: 7 [0.0 Build 0]";
    QTest::newRow("v with empty parts skipped")
        << App << L { "s=7", "v=b1.0bb12b" } << 7u << "1.0" << 12 << false << "Serial: 7 [1.0 Build 12]";
    QTest::newRow("only s: fewer than two entries")
        << App << L { "s=5" } << 0xFFFFu << "0.0" << 0 << false << "Serial: 65535 [0.0 Build 0]";
    QTest::newRow("only the first two entries count")
        << App << L { "s=5", "x=1", "v=1.0b2" } << 5u << "0.0" << 0 << false << "Serial: 5 [0.0 Build 0]";
    QTest::newRow("serial above 16 bits") << App << L { "s=70000", "v=1.0b1" } << 70000u << "1.0" << 1
                                          << false << "Serial: 70000 [1.0 Build 1]";
    QTest::newRow("serial that is not a number keeps the default")
        << App << L { "s=12ab", "v=1.0b1" } << 0xFFFFu << "1.0" << 1 << false
        << "Serial: 65535 [1.0 Build 1]";
    QTest::newRow("boot loader with s")
        << Boot << L { "s=1234" } << 1234u << "0.0" << 0 << true << "Serial: 1234 [Needs Firmware]";
    QTest::newRow("boot loader without serial") << Boot << L { "s=4294967295" } << 0xFFFFFFFFu << "0.0" << 0
                                                << true << "[No Serial] [Needs Firmware]";
    QTest::newRow("boot loader with s and v") << Boot << L { "s=1234", "v=1.2.3b45" } << 0xFFFFu << "0.0" << 0
                                              << false << "Serial: 65535 [0.0 Build 0]";
    QTest::newRow("boot loader with v only")
        << Boot << L { "v=1.2.3b45" } << 0xFFFFu << "0.0" << 0 << false << "Serial: 65535 [0.0 Build 0]";
}

void TestDiscovery::answerFields()
{
    QFETCH(QByteArray, service);
    QFETCH(QList<QByteArray>, txt);
    QFETCH(quint32, serial);
    QFETCH(QString, version);
    QFETCH(int, build);
    QFETCH(bool, needsFirmware);
    QFETCH(QString, label);

    Fixture f;
    QSignalSpy discovered(&f.service, &DiscoveryService::deviceDiscovered);
    // The device name is the SRV target with .local removed, so gw-12.local is found as gw-12.
    f.feed(answer(service, "gw-12.local", 7000, txt));
    QCOMPARE(discovered.size(), 1);
    Device d;
    QVERIFY(f.service.findByName(QStringLiteral("gw-12"), &d));
    QCOMPARE(d.serialNumber, serial);
    QCOMPARE(d.versionText, version);
    QCOMPARE(int(d.build), build);
    QCOMPARE(d.needsFirmware, needsFirmware);
    QCOMPARE(d.label(), label);
}

// Each datagram must leave the list empty and emit nothing: a query (flags 0), another service, a
// PTR owner that differs only in letter case, a missing SRV or AAAA, an AAAA of 8 bytes instead of
// 16, no TXT entries, or an empty SRV target.
void TestDiscovery::ignoredDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    const QList<QByteArray> txt { "s=1", "v=1.0b1" };
    const QByteArray srv = record(name("gw." + App), SRV, srvData(7000, "gw.local"));
    const QByteArray aaaa = record(name("gw.local"), AAAA, aaaaData("fd10::2"));
    const QByteArray text = record(name("gw." + App), TXT, txtData(txt));

    QTest::newRow("a query") << header(1, 0, 0, 0, 0) + question(name(App));
    QTest::newRow("another service") << answer("_http._tcp.local", "gw.local", 80, txt);
    QTest::newRow("PTR owner in capitals")
        << header(0, 3) + record(name("_VX_GATEWAY._udp.local"), PTR, name("gw")) + text + aaaa;
    QTest::newRow("missing AAAA") << header(0, 2) + srv + text;
    QTest::newRow("AAAA of the wrong size")
        << header(0, 3) + srv + text + record(name("gw.local"), AAAA, aaaaData("fd10::2").left(8));
    QTest::newRow("missing SRV") << header(0, 3) + record(name(App), PTR, name("gw." + App)) + text + aaaa;
    QTest::newRow("no TXT entries") << answer(App, "gw.local", 7000, {});
    QTest::newRow("SRV target that leaves no name") << answer(App, "", 7000, txt);
}

void TestDiscovery::ignoredDatagrams()
{
    QFETCH(QByteArray, datagram);
    Fixture f;
    QSignalSpy discovered(&f.service, &DiscoveryService::deviceDiscovered);
    f.feed(datagram);
    QCOMPARE(discovered.size(), 0);
    QVERIFY(f.service.aliveDevices().isEmpty());
}

void TestDiscovery::recordFromAnswer()
{
    Fixture f;
    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    // Found through the SRV owner alone, and every ".local" goes from the name.
    const QByteArray datagram = header(0, 3)
        + record(name("gw._vx_gateway._udp.local"), SRV, srvData(7010, "gw-12.local"))
        + record(name("gw._vx_gateway._udp.local"), TXT, txtData({ "s=1", "v=1.0b1" }))
        + record(name("gw-12.local"), AAAA, aaaaData("fe80::1:2"));
    f.feed(datagram);
    Device d;
    QVERIFY(f.service.findByName(QStringLiteral("gw-12"), &d));
    QCOMPARE(d.name, QStringLiteral("gw-12"));
    QCOMPARE(d.tcpPort, quint16(7010));
    QCOMPARE(d.deviceAddress, QHostAddress(QStringLiteral("fe80::1:2")));
    QCOMPARE(d.localAddress, QHostAddress(QStringLiteral("fd10::1")));
    QCOMPARE(d.networkInterface.name(), QStringLiteral("lo"));
    // The endpoint appends the interface as scope id (fe80::1:2%lo) and carries that interface's
    // index.
    const vx::DeviceEndpoint endpoint = d.endpoint();
    QCOMPARE(endpoint.address.toString(), QStringLiteral("fe80::1:2%lo"));
    QCOMPARE(endpoint.port, quint16(7010));
    QCOMPARE(endpoint.interfaceName, QStringLiteral("lo"));
    QCOMPARE(endpoint.interfaceIndex, QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")));
    // lastSeen is the fixture clock of 100000 ms expressed in whole seconds.
    QCOMPARE(d.lastSeen, qint64(100));
    QVERIFY(debug.contains(QVariantList { QStringLiteral("Discovered: gw-12 on fe80::1:2 using iface lo") }));

    f.feed(answer(App, "a.localb.local", 7000, { "s=2", "v=1.0b1" }));
    QVERIFY(f.service.findByName(QStringLiteral("ab")));
}

// A second answer for a known name only moves lastSeen, to 103 after 3000 ms. Port, serial and
// address stay from the first answer, and deviceDiscovered is not emitted again.
void TestDiscovery::knownNameIsOnlyRefreshed()
{
    Fixture f;
    QSignalSpy discovered(&f.service, &DiscoveryService::deviceDiscovered);
    f.feed(answer(App, "gw.local", 7000, { "s=1", "v=1.0b1" }, "fd10::2"));
    f.now += 3000;
    f.feed(answer(App, "gw.local", 7001, { "s=2", "v=2.0b2" }, "fd10::3"));
    QCOMPARE(discovered.size(), 1);
    Device d;
    QVERIFY(f.service.findByName(QStringLiteral("gw"), &d));
    QCOMPARE(d.lastSeen, qint64(103));
    QCOMPARE(d.tcpPort, quint16(7000));
    QCOMPARE(d.serialNumber, 1u);
    QCOMPARE(d.deviceAddress, QHostAddress(QStringLiteral("fd10::2")));
}

// lastSeen is cut to whole seconds, and a device counts as alive while now is below (lastSeen + 5)
// × 1000 ms. aliveDevices applies this rule even before expire() has removed anything.
void TestDiscovery::expiryAtFiveSeconds_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("alive");
    // Last seen at second 100 (100.999 s is still second 100).
    QTest::newRow("104.999 s") << qint64(104999) << true;
    QTest::newRow("105.000 s") << qint64(105000) << false;
    QTest::newRow("long after") << qint64(900000) << false;
}

void TestDiscovery::expiryAtFiveSeconds()
{
    QFETCH(qint64, now);
    QFETCH(bool, alive);
    Fixture f;
    f.now = 100999;
    f.feed(answer(App, "gw.local", 7000, { "s=1", "v=1.0b1" }));
    QSignalSpy expired(&f.service, &DiscoveryService::deviceExpired);
    f.now = now;
    QCOMPARE(f.service.aliveDevices().size(), alive ? 1 : 0);
    f.service.expire();
    QCOMPARE(f.service.findByName(QStringLiteral("gw")), alive);
    QCOMPARE(expired.size(), alive ? 0 : 1);
}

// one and two are seen at second 100 and three at 102. At 105 the first two are five seconds old
// and leave in the same expire() call, which emits deviceExpired once; a later call that removes
// nothing emits nothing.
void TestDiscovery::oneExpirySignalPerTick()
{
    Fixture f;
    f.feed(answer(App, "one.local", 7000, { "s=1", "v=1.0b1" }));
    f.feed(answer(App, "two.local", 7000, { "s=2", "v=1.0b1" }));
    f.now += 2000;
    f.feed(answer(App, "three.local", 7000, { "s=3", "v=1.0b1" }));
    QSignalSpy expired(&f.service, &DiscoveryService::deviceExpired);
    f.now += 3000;
    f.service.expire();
    QCOMPARE(expired.size(), 1);
    QVERIFY(!f.service.findByName(QStringLiteral("one")));
    QVERIFY(!f.service.findByName(QStringLiteral("two")));
    QVERIFY(f.service.findByName(QStringLiteral("three")));
    f.service.expire();
    QCOMPARE(expired.size(), 1);
}

// 4464 is 70000 cut to 16 bits. Lookups and removal compare the full 32-bit serial, so the two
// devices are never confused and 70000 + 65536 finds nothing.
void TestDiscovery::serialComparesAll32Bits()
{
    Fixture f;
    f.feed(answer(App, "big.local", 7000, { "s=70000", "v=1.0b1" }));
    f.feed(answer(App, "small.local", 7000, { "s=4464", "v=1.0b1" })); // 70000 & 0xFFFF
    Device d;
    QVERIFY(f.service.findBySerial(70000, &d));
    QCOMPARE(d.name, QStringLiteral("big"));
    QVERIFY(f.service.findBySerial(4464, &d));
    QCOMPARE(d.name, QStringLiteral("small"));
    QVERIFY(!f.service.findBySerial(70000 + 65536));
    f.service.removeBySerial(70000);
    QVERIFY(!f.service.findByName(QStringLiteral("big")));
    QVERIFY(f.service.findByName(QStringLiteral("small")));
}

// old is five seconds stale when the list is taken, so it is left out. The rest, boot-loader
// devices included, come back sorted by name.
void TestDiscovery::listIsSortedAndAliveOnly()
{
    Fixture f;
    f.feed(answer(App, "old.local", 7000, { "s=1", "v=1.0b1" }));
    f.now += 5000;
    f.feed(answer(App, "zeta.local", 7000, { "s=2", "v=1.0b1" }));
    f.feed(answer(Boot, "alpha.local", 7000, { "s=3" }));
    QStringList names;
    for (const Device &d : f.service.aliveDevices())
        names << d.name;
    QCOMPARE(names, (QStringList { QStringLiteral("alpha"), QStringLiteral("zeta") }));
}

// With no usable interface, no socket is opened and no local address is kept.
void TestDiscovery::noInterfacesNoSockets()
{
    Fixture f;
    QCOMPARE(f.service.socketCount(), 0);
    QVERIFY(f.service.localAddresses().isEmpty());
    // Only a loopback interface: nothing is opened or remembered either.
    DiscoveryService loopbackOnly(
        QList<QNetworkInterface> { QNetworkInterface::interfaceFromName(QStringLiteral("lo")) });
    QCOMPARE(loopbackOnly.socketCount(), 0);
    QVERIFY(loopbackOnly.localAddresses().isEmpty());
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
