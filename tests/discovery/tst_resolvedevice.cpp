// The --device argument of the online commands, through vxgw info against the simulator.
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QTest>

using vx::test::CliResult;
using vx::test::SimProcess;

class TestResolveDevice : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function, so every row of both tests first goes through
    // VX_REQUIRE_NETNS.
    void init() { VX_REQUIRE_NETNS(); }
    void findsTheGateway_data();
    void findsTheGateway();
    void refusesBeforeConnecting_data();
    void refusesBeforeConnecting();
};

void TestResolveDevice::findsTheGateway_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    // The simulator below answers to name gw-res and serial 70000.
    QTest::newRow("by name") << "gw-res" << 0 << QString();
    QTest::newRow("by serial above 16 bits") << "70000" << 0 << QString();
    // 70000 is 0x11170, whose low 16 bits are 0x1170 = 4464; this row fails, so lookup by serial
    // matches all 32 bits.
    QTest::newRow("16-bit part of the serial")
        << "4464" << 1 << "no gateway with serial number 4464 answered within 5 s\n";
    QTest::newRow("unknown name") << "gw-none" << 1 << "no gateway named \"gw-none\" answered within 5 s\n";
}

void TestResolveDevice::findsTheGateway()
{
    QFETCH(QString, device);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // A fresh simulator is started for every row.
    SimProcess sim({ QStringLiteral("--name=gw-res"), QStringLiteral("--serial=70000") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult r = vx::test::runCli({ QStringLiteral("info"), QStringLiteral("--device"), device });
    // Exit code 0 means the gateway was found and queried; 1 means no matching gateway answered
    // within 5 s.
    QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(r.describe()));
    QCOMPARE(r.err, error);
    // Only a successful info prints its "Capabilities: " line first.
    QCOMPARE(r.out.startsWith(QLatin1String("Capabilities: \n")), exitCode == 0);
}

void TestResolveDevice::refusesBeforeConnecting_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("exitCode");
    // 4294967296 is 2^32, one above the largest 32-bit serial; this gives exit code 1, while
    // malformed addresses give 2 with "(see --help)".
    QTest::newRow("serial out of range") << "4294967296"
                                         << "serial number 4294967296 is out of range\n"
                                         << 1;
    QTest::newRow("link-local without interface")
        << "[fe80::1]:31415"
        << "vxgw: the link-local address fe80::1 needs its interface ([fe80::1%IFACE]:PORT) (see --help)\n"
        << 2;
    QTest::newRow("unknown interface") << "[fd10::2%nope0]:31415"
                                       << "vxgw: no interface \"nope0\" (see --help)\n"
                                       << 2;
    QTest::newRow("IPv4") << "[10.0.0.1]:31415"
                          << "vxgw: \"10.0.0.1\" is not an IPv6 address (see --help)\n"
                          << 2;
    QTest::newRow("port 0") << "[fd10::2]:0"
                            << "vxgw: bad port 0 (see --help)\n"
                            << 2;
    QTest::newRow("port above 65535") << "[fd10::2]:65536"
                                      << "vxgw: bad port 65536 (see --help)\n"
                                      << 2;
    QTest::newRow("no port")
        << "[fd10::2]"
        << "vxgw: bad device address \"[fd10::2]\" (expected [ADDRESS]:PORT) (see --help)\n"
        << 2;
}

// No simulator is started here, so every expected error must come from checking the argument
// alone.
void TestResolveDevice::refusesBeforeConnecting()
{
    QFETCH(QString, device);
    QFETCH(QString, error);
    QFETCH(int, exitCode);
    const CliResult r = vx::test::runCli({ QStringLiteral("info"), QStringLiteral("--device"), device });
    QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(r.describe()));
    QCOMPARE(r.err, error);
}

QTEST_GUILESS_MAIN(TestResolveDevice)
#include "tst_resolvedevice.moc"
