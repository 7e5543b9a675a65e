/*
 * Exercises the simulated mDNS responder by feeding it DNS queries built with the dnsbuilder
 * helpers. Its replies are checked two ways: record by record through MdnsPacket, and end to end
 * through the program's own DiscoveryService parser. responder() builds one fixed gateway identity
 * that the expected record lists below repeat: name gw-1234, version 1.2.3b45, port 31415 and
 * address fd10::2. reply() takes a query and its source port, and writes to the unicast flag
 * passed to it. announcement() builds unsolicited datagrams, and start() is checked on its own for
 * the error text it gives on names and addresses it cannot serve.
 */
#include "dnsbuilder.h"
#include "link/discoveryservice.h"
#include "link/mdnspacket.h"
#include "sim/mdnsresponder.h"

#include <QTest>

using namespace vx::test::dns;
using vx::Device;
using vx::DiscoveryService;
using vx::MdnsPacket;
using vx::sim::MdnsResponder;

namespace {

// The address the responder advertises; discovered devices must report exactly this as
// deviceAddress.
const QHostAddress GatewayAddress(QStringLiteral("fd10::2"));

// The default serial 1234 is what the "TXT s=1234" entries and the "Serial: 1234" labels below
// expect.
MdnsResponder *responder(bool bootLoader, quint32 serial = 1234)
{
    return new MdnsResponder(
        QStringLiteral("gw-1234"), serial, QStringLiteral("1.2.3b45"), 31415, GatewayAddress, bootLoader);
}

// What the program's discovery makes of a datagram.
bool discovered(const QByteArray &datagram, Device &device)
{
    // No interfaces are given; the datagram is handed straight to processDatagram as if it came
    // from fd10::1, so only its contents decide what is found.
    DiscoveryService service(QList<QNetworkInterface> {});
    service.processDatagram(datagram, QNetworkInterface(), QHostAddress(QStringLiteral("fd10::1")));
    const QList<Device> devices = service.aliveDevices();
    // Exactly one alive device counts as discovered; zero or several return false and leave device
    // as it was.
    if (devices.size() != 1)
        return false;
    device = devices.first();
    return true;
}

// Reads a big-endian 32-bit value starting at offset at, with no bounds check, so at + 3 must lie
// inside d. For example, bytes 00 00 11 94 give 4500.
quint32 answerTtl(const QByteArray &d, int at)
{
    return (quint32(uchar(d[at])) << 24) | (quint32(uchar(d[at + 1])) << 16)
        | (quint32(uchar(d[at + 2])) << 8) | uchar(d[at + 3]);
}

// Flattens the records to text grouped as PTR, SRV, AAAA, TXT whatever their order in the packet,
// so every expected list below follows that order; AAAA shows only its name, not the address.
QStringList recordNames(const MdnsPacket &p)
{
    QStringList out;
    for (const auto &r : p.ptrRecords())
        out << QStringLiteral("PTR ") + r.name + QStringLiteral(" -> ") + r.target;
    for (const auto &r : p.srvRecords())
        out << QStringLiteral("SRV %1 %2 -> %3").arg(r.name).arg(r.port).arg(r.target);
    for (const auto &r : p.aaaaRecords())
        out << QStringLiteral("AAAA ") + r.name;
    for (const auto &e : p.txtEntries())
        out << QStringLiteral("TXT ") + e.key + QLatin1Char('=') + e.value;
    return out;
}

} // namespace

class TestMdnsResponder : public QObject
{
    Q_OBJECT
private slots:
    void answersTheProgramsQueries_data();
    void answersTheProgramsQueries();
    void answersByQuestion_data();
    void answersByQuestion();
    void unicastWhenAsked();
    void legacyQueryGetsItsIdentifierBack();
    void announcementAndGoodbye();
    void startRefusesWhatItCannotServe_data();
    void startRefusesWhatItCannotServe();
};

void TestMdnsResponder::answersTheProgramsQueries_data()
{
    QTest::addColumn<bool>("bootLoader");
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QString>("label");
    // In application mode the version 1.2.3b45 is shown as "1.2.3 Build 45"; boot loader mode
    // shows "Needs Firmware" instead, and serial 0xFFFFFFFF shows as "[No Serial]".
    QTest::newRow("application") << false << 1234u << "Serial: 1234 [1.2.3 Build 45]";
    QTest::newRow("boot loader") << true << 1234u << "Serial: 1234 [Needs Firmware]";
    QTest::newRow("boot loader without serial") << true << 0xFFFFFFFFu << "[No Serial] [Needs Firmware]";
}

void TestMdnsResponder::answersTheProgramsQueries()
{
    QFETCH(bool, bootLoader);
    QFETCH(quint32, serial);
    QFETCH(QString, label);
    QScopedPointer<MdnsResponder> r(responder(bootLoader, serial));
    // Starts true so that the check after the reply proves reply() cleared it for an ordinary
    // query from port 5353.
    bool unicast = true;
    // The question for the other mode's service goes unanswered.
    const char *own = bootLoader ? DiscoveryService::BootLoaderService : DiscoveryService::ApplicationService;
    const char *other
        = bootLoader ? DiscoveryService::ApplicationService : DiscoveryService::BootLoaderService;
    QVERIFY(r->reply(DiscoveryService::query(other), 5353, unicast).isEmpty());
    const QByteArray answer = r->reply(DiscoveryService::query(own), 5353, unicast);
    QVERIFY(!answer.isEmpty());
    QVERIFY(!unicast);

    Device device;
    QVERIFY(discovered(answer, device));
    QCOMPARE(device.name, QStringLiteral("gw-1234"));
    QCOMPARE(device.tcpPort, quint16(31415));
    QCOMPARE(device.deviceAddress, GatewayAddress);
    QCOMPARE(device.label(), label);
}

void TestMdnsResponder::answersByQuestion_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("records");
    // A PTR question for the service gets the PTR as its answer plus the SRV, AAAA and both TXT
    // entries, five records in all.
    const QStringList all { "PTR _vx_gateway._udp.local -> gw-1234._vx_gateway._udp.local",
        "SRV gw-1234._vx_gateway._udp.local 31415 -> gw-1234.local", "AAAA gw-1234.local", "TXT s=1234",
        "TXT v=1.2.3b45" };
    // Names are matched without regard to letter case.
    QTest::newRow("PTR in other capitals")
        << header(1, 0, 0, 0, 0) + question(name("_VX_Gateway._UDP.local")) << all;
    // Type 255 is ANY, which gets the same five records as the PTR question.
    QTest::newRow("ANY for the service")
        << header(1, 0, 0, 0, 0) + question(name("_vx_gateway._udp.local"), 255) << all;
    // An SRV question also brings the AAAA record of the SRV's target host.
    QTest::newRow("SRV of the instance")
        << header(1, 0, 0, 0, 0) + question(name("gw-1234._vx_gateway._udp.local"), SRV)
        << QStringList { "SRV gw-1234._vx_gateway._udp.local 31415 -> gw-1234.local", "AAAA gw-1234.local" };
    QTest::newRow("TXT of the instance")
        << header(1, 0, 0, 0, 0) + question(name("gw-1234._vx_gateway._udp.local"), TXT)
        << QStringList { "TXT s=1234", "TXT v=1.2.3b45" };
    QTest::newRow("AAAA of the host") << header(1, 0, 0, 0, 0) + question(name("gw-1234.local"), AAAA)
                                      << QStringList { "AAAA gw-1234.local" };
    // DNS-SD service enumeration is answered with a single PTR to the service type, and nothing
    // more.
    QTest::newRow("service enumeration")
        << header(1, 0, 0, 0, 0) + question(name("_services._dns-sd._udp.local"))
        << QStringList { "PTR _services._dns-sd._udp.local -> _vx_gateway._udp.local" };
    // Type 1 is A; the responder holds an AAAA record only, so it gives no answer.
    QTest::newRow("A of the host") << header(1, 0, 0, 0, 0) + question(name("gw-1234.local"), 1)
                                   << QStringList {};
    QTest::newRow("another host") << header(1, 0, 0, 0, 0) + question(name("other.local"), AAAA)
                                  << QStringList {};
    // Flags 0x8400 mark the datagram as a response, which the responder never answers.
    QTest::newRow("a response") << header(1, 0, 0, 0, 0x8400) + question(name("_vx_gateway._udp.local"))
                                << QStringList {};
    // pointer(12) points back at offset 12, the start of this same name, so the name never ends;
    // the reply must be empty instead of looping.
    QTest::newRow("question name that loops")
        << header(1, 0, 0, 0, 0) + pointer(12) + u16(PTR) + u16(1) << QStringList {};
    // Dropping the last 3 bytes cuts into the type and class, so the question is incomplete and is
    // not answered.
    QTest::newRow("question cut short")
        << QByteArray(header(1, 0, 0, 0, 0) + question(name("_vx_gateway._udp.local"))).chopped(3)
        << QStringList {};
}

void TestMdnsResponder::answersByQuestion()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, records);
    QScopedPointer<MdnsResponder> r(responder(false));
    bool unicast = false;
    const QByteArray answer = r->reply(query, 5353, unicast);
    // An empty reply parses to no records, and the next check ties an empty datagram to an empty
    // expected list.
    QCOMPARE(recordNames(MdnsPacket(answer)), records);
    QCOMPARE(answer.isEmpty(), records.isEmpty());
}

void TestMdnsResponder::unicastWhenAsked()
{
    QScopedPointer<MdnsResponder> r(responder(false));
    bool unicast = false;
    // Class 0x8001 is IN with the top bit set, the mDNS request for a unicast response.
    const QByteArray answer = r->reply(
        header(1, 0, 0, 0, 0) + question(name("_vx_gateway._udp.local"), PTR, 0x8001), 5353, unicast);
    QVERIFY(unicast);
    // Identifier 0 and flags 0x8400, a response with the authoritative bit set.
    QCOMPARE(answer.left(4), QByteArray("\0\0\x84\0", 4));
}

void TestMdnsResponder::legacyQueryGetsItsIdentifierBack()
{
    QScopedPointer<MdnsResponder> r(responder(false));
    bool unicast = false;
    QByteArray query = header(1, 0, 0, 0, 0) + question(name("_vx_gateway._udp.local"));
    query[0] = '\x12';
    query[1] = '\x34';
    // A source port other than 5353 makes this a legacy query, answered by unicast with its
    // identifier echoed and its question repeated.
    const QByteArray answer = r->reply(query, 40000, unicast);
    QVERIFY(unicast);
    // Identifier, flags, one question repeated, one answer, three additional records.
    QCOMPARE(answer.left(12), QByteArray("\x12\x34\x84\0\0\x01\0\x01\0\0\0\x03", 12));
    // 28 bytes form the question: the name _vx_gateway._udp.local takes 12 + 5 + 6 + 1 = 24 bytes,
    // plus 2 for type and 2 for class.
    QCOMPARE(answer.mid(12, 28), query.mid(12));
    // Time to live of the PTR answer, at most 10 s, and no cache-flush bits anywhere.
    const int ttlAt = 12 + 28 + 24 + 4;
    QCOMPARE(answer.mid(ttlAt - 2, 6), QByteArray("\0\x01\0\0\0\x0a", 6));
    Device device;
    QVERIFY(discovered(answer, device));
    // The serial reaches the parsed device through the TXT entry s=1234.
    QCOMPARE(device.serialNumber, 1234u);
}

void TestMdnsResponder::announcementAndGoodbye()
{
    QScopedPointer<MdnsResponder> r(responder(false));
    // Both the announcement and the goodbye carry all five records and must still parse as the
    // same device.
    for (const bool goodbye : { false, true }) {
        const QByteArray datagram = r->announcement(goodbye);
        QCOMPARE(recordNames(MdnsPacket(datagram)).size(), 5);
        Device device;
        QVERIFY(discovered(datagram, device));
        QCOMPARE(device.label(), QStringLiteral("Serial: 1234 [1.2.3 Build 45]"));
        // The first record's time to live: 4500 s, or 0 to withdraw it.
        const int ttlAt = 12 + 24 + 4;
        QCOMPARE(answerTtl(datagram, ttlAt), goodbye ? 0u : 4500u);
    }
}

void TestMdnsResponder::startRefusesWhatItCannotServe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    QTest::newRow("loopback") << "gw"
                              << "::1"
                              << "the address ::1 is on lo, which carries no multicast";
    QTest::newRow("address of no interface") << "gw"
                                             << "fd99::99"
                                             << "no interface has the address fd99::99";
    // These rows use ::1, which is refused by the loopback row, yet they expect the name error, so
    // the name is checked before the address.
    QTest::newRow("name with a dot") << "gw.x"
                                     << "::1"
                                     << "the name \"gw.x\" cannot be a DNS label (1 to 63 bytes, no dots)";
    QTest::newRow("empty name") << ""
                                << "::1"
                                << "the name \"\" cannot be a DNS label (1 to 63 bytes, no dots)";
}

void TestMdnsResponder::startRefusesWhatItCannotServe()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, error);
    MdnsResponder r(name, 1, QStringLiteral("1.0.0b1"), 31415, QHostAddress(address), false);
    QString text;
    // start() reports failure by returning false and filling text with the reason.
    QVERIFY(!r.start(text));
    QCOMPARE(text, error);
}

QTEST_GUILESS_MAIN(TestMdnsResponder)
#include "tst_mdnsresponder.moc"
