/*
 * Starts a simulated gateway with SimProcess, passes it options that set its reported capabilities
 * or inject faults, and runs the info command against its address to check the text and JSON
 * reports, link-local and local-address handling, the outcome of each fault, and argument errors.
 * init calls VX_REQUIRE_NETNS() before every test, and the namespace addresses and interfaces come
 * from NetNs. Each data-driven slot pairs a _data table with a runner that compares stdout, stderr
 * and the exit status exactly: 0 for success, 1 for a failure at run time, 2 for a usage error.
 */
#include "app/version.h"
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using vx::test::CliResult;
using vx::test::NetNs;
using vx::test::SimProcess;

namespace {

// Stderr of every row that ends in the capabilities query timing out.
const char TimeoutText[] = "Failed to fetch device status information.\n";

// Text of the firmware version the program carries, in the form major.minor.patch, then b and the
// build: 1, 3, 0 and 0 give 1.3.0b0.
QString carriedVersion()
{
    const vx::FirmwareVersion &v = vx::CarriedFirmwareVersion;
    return QStringLiteral("%1.%2.%3b%4").arg(v.major).arg(v.minor).arg(v.patch).arg(v.build);
}

// The link-local address of the peer's end of the veth pair.
QString peerLinkLocal()
{
    QProcess ip;
    // Runs ip inside the peer namespace to list the IPv6 link-scope addresses of the peer's
    // interface.
    ip.start(QStringLiteral("ip"),
        { QStringLiteral("-n"), NetNs::peerName(), QStringLiteral("-6"), QStringLiteral("addr"),
            QStringLiteral("show"), QStringLiteral("dev"), NetNs::peerInterface(), QStringLiteral("scope"),
            QStringLiteral("link") });
    // Waits up to QProcess's default of 30 seconds; only stdout is read.
    ip.waitForFinished();
    static const QRegularExpression address(QStringLiteral("inet6 (fe80::[0-9a-f:]+)/"));
    // The first fe80:: address before its prefix length; an empty string when ip fails or lists
    // none, which the caller checks.
    return address.match(QString::fromLatin1(ip.readAllStandardOutput())).captured(1);
}

} // namespace

class TestCliInfo : public QObject
{
    Q_OBJECT

private slots:
    void init() { VX_REQUIRE_NETNS(); }

    void describesTheGateway_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("text");
        // With no options the simulator reports 8 buses, 256 transmit and receive messages, no
        // logging, a provisioned serial and the carried firmware version; the text is compared
        // exactly, spacing included.
        QTest::newRow("defaults") << QStringList {}
                                  << QStringLiteral("Capabilities: \n  Version: %1\n  Bus :8\n  Max TX: 256\n"
                                                    "  Max RX: 256\n  Has Logging: no\n  Has Config: no\n"
                                                    "  Provisioned: yes\n")
                                         .arg(carriedVersion());
        // The text report has no line for the signal limit, so --max-signals=300 does not show
        // here; the JSON test shows that value.
        QTest::newRow("Lumo with logging")
            << QStringList { QStringLiteral("--serial=77"), QStringLiteral("--firmware-version=1.3.0b0"),
                   QStringLiteral("--buses=3"), QStringLiteral("--max-tx=10"), QStringLiteral("--max-rx=20"),
                   QStringLiteral("--max-signals=300"), QStringLiteral("--logging") }
            << QStringLiteral("Capabilities: \n  Version: 1.3.0b0\n  Bus :3\n  Max TX: 10\n  Max RX: 20\n"
                              "  Has Logging: yes\n  Has Config: no\n  Provisioned: yes\n");
        // A serial of 0xFFFFFFFF is reported as not provisioned.
        QTest::newRow("no serial: not provisioned")
            << QStringList { QStringLiteral("--serial=0xFFFFFFFF") }
            << QStringLiteral("Capabilities: \n  Version: %1\n  Bus :8\n  Max TX: 256\n  Max RX: 256\n"
                              "  Has Logging: no\n  Has Config: no\n  Provisioned: no\n")
                   .arg(carriedVersion());
    }

    void describesTheGateway()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, text);
        SimProcess sim(simOptions);
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const CliResult r
            = vx::test::runCli({ QStringLiteral("info"), QStringLiteral("--device"), sim.device() });
        // r.finished is checked with the exit code so a command that did not finish is not judged
        // by its status.
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.out, text);
        QCOMPARE(r.err, QString());
    }

    void json()
    {
        SimProcess sim({ QStringLiteral("--firmware-version=1.2.3b4"), QStringLiteral("--buses=3"),
            QStringLiteral("--max-tx=11"), QStringLiteral("--max-rx=22"), QStringLiteral("--max-signals=333"),
            QStringLiteral("--logging") });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const CliResult r = vx::test::runCli(
            { QStringLiteral("info"), QStringLiteral("--device"), sim.device(), QStringLiteral("--json") });
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        // On a parse failure the raw stdout is shown.
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out));
        // The version appears both as text and split into numbers; the other keys mirror the
        // simulator options above.
        const QJsonObject expected {
            { QStringLiteral("version"),
                QJsonObject { { QStringLiteral("text"), QStringLiteral("1.2.3b4") },
                    { QStringLiteral("major"), 1 }, { QStringLiteral("minor"), 2 },
                    { QStringLiteral("patch"), 3 }, { QStringLiteral("build"), 4 } } },
            { QStringLiteral("buses"), 3 },
            { QStringLiteral("maxTx"), 11 },
            { QStringLiteral("maxRx"), 22 },
            { QStringLiteral("maxSignals"), 333 },
            { QStringLiteral("hasLogging"), true },
            { QStringLiteral("hasConfig"), false },
            { QStringLiteral("provisioned"), true },
        };
        // The whole object must match, so any missing or extra key fails the test.
        QCOMPARE(document.object(), expected);
    }

    void linkLocalDeviceWithInterface()
    {
        const QString linkLocal = peerLinkLocal();
        QVERIFY(!linkLocal.isEmpty());
        // The simulator is given the peer's link-local address scoped by the peer's interface.
        SimProcess sim(
            { QStringLiteral("--address"), linkLocal + QLatin1Char('%') + NetNs::peerInterface() });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        // The client names the same address with the host's interface as its scope, since a
        // link-local address is reachable only through a given interface:
        // [ADDRESS%INTERFACE]:PORT.
        const QString device
            = QStringLiteral("[%1%%2]:%3").arg(linkLocal, NetNs::hostInterface()).arg(sim.port());
        const CliResult r = vx::test::runCli({ QStringLiteral("info"), QStringLiteral("--device"), device });
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
        // Only the start of the report is checked; its content is covered by describesTheGateway.
        QVERIFY(r.out.startsWith(QLatin1String("Capabilities: \n")));
    }

    void localAddress_data()
    {
        QTest::addColumn<QString>("localAddress");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // The host's own namespace address is accepted and the query succeeds with nothing on
        // stderr.
        QTest::newRow("the host's address") << NetNs::hostAddress() << 0 << QString();
        // An IPv4 address is a usage error, status 2.
        QTest::newRow("not an IPv6 address")
            << QStringLiteral("10.0.0.1") << 2
            << QStringLiteral("vxgw: --local-address \"10.0.0.1\" is not an IPv6 address (see --help)\n");
        // A valid IPv6 address this host does not hold fails at bind time with status 1 and the
        // system's error text.
        QTest::newRow("an address this host does not have")
            << QStringLiteral("fd10::99") << 1
            << QStringLiteral("Could not bind to interface fd10::99: Cannot assign requested address\n");
    }

    void localAddress()
    {
        QFETCH(QString, localAddress);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const CliResult r = vx::test::runCli({ QStringLiteral("info"), QStringLiteral("--device"),
            sim.device(), QStringLiteral("--local-address"), localAddress });
        QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(r.describe()));
        QCOMPARE(r.err, err);
    }

    void faults_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // The connection closes with no reply before it, so the client reports the connection
        // lost.
        QTest::newRow("drop after 0: connection lost") << QStringList { QStringLiteral("--drop-after=0") }
                                                       << 1 << QStringLiteral("Connection to device lost.\n");
        // One reply is sent before the close, which is enough for info.
        QTest::newRow("drop after 1: answered before the close")
            << QStringList { QStringLiteral("--drop-after=1") } << 0 << QString();
        QTest::newRow("stall after 0: time-out")
            << QStringList { QStringLiteral("--stall-after=0") } << 1 << QString::fromLatin1(TimeoutText);
        // A capabilities reply with a bad CRC is dropped, so the client waits until it times out.
        QTest::newRow("corrupt capabilities CRC: dropped, time-out")
            << QStringList { QStringLiteral("--corrupt-crc=capabilities") } << 1
            << QString::fromLatin1(TimeoutText);
        // Corrupting only command replies leaves the capabilities reply intact.
        QTest::newRow("corrupt command CRC: capabilities unaffected")
            << QStringList { QStringLiteral("--corrupt-crc=command") } << 0 << QString();
        // Bytes before the real reply are skipped and the reply is still read.
        QTest::newRow("garbage header before the reply: skipped")
            << QStringList { QStringLiteral("--garbage-header") } << 0 << QString();
        // The capabilities query takes no rejection (it accepts only a Capabilities reply), so
        // a rejected query ends in its time-out.
        QTest::newRow("rejected query: time-out")
            << QStringList { QStringLiteral("--reject=0x1111:20") } << 1 << QString::fromLatin1(TimeoutText);
    }

    void faults()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        SimProcess sim(simOptions);
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const CliResult r
            = vx::test::runCli({ QStringLiteral("info"), QStringLiteral("--device"), sim.device() });
        QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(r.describe()));
        QCOMPARE(r.err, err);
        // The report appears on stdout exactly when the exit status is 0.
        QCOMPARE(r.out.startsWith(QLatin1String("Capabilities: \n")), exitCode == 0);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // Port 9 on the peer has no listener, so the connection is refused: status 1 with the
        // system's text.
        QTest::newRow("nobody listening")
            << QStringList { QStringLiteral("--device"), QStringLiteral("[%1]:9").arg(NetNs::peerAddress()) }
            << 1
            << QStringLiteral("Could not connect to device [%1]:9: Connection refused\n")
                   .arg(NetNs::peerAddress());
        QTest::newRow("no device") << QStringList {} << 2
                                   << QStringLiteral("vxgw: missing --device (see --help)\n");
        // A bracketed address without :PORT is refused as malformed.
        QTest::newRow("malformed device")
            << QStringList { QStringLiteral("--device"), QStringLiteral("[fd10::2]") } << 2
            << QStringLiteral(
                   "vxgw: bad device address \"[fd10::2]\" (expected [ADDRESS]:PORT) (see --help)\n");
        // An address without brackets is told so at once, not looked up as a name.
        QTest::newRow("address without brackets")
            << QStringList { QStringLiteral("--device"), QStringLiteral("fd10::2:31415") } << 2
            << QStringLiteral("vxgw: --device \"fd10::2:31415\" looks like an address: write [ADDRESS]:PORT "
                              "(see --help)\n");
        QTest::newRow("stray argument") << QStringList {
            QStringLiteral("--device"), QStringLiteral("[fd10::2]:31415"), QStringLiteral("extra")
        } << 2 << QStringLiteral("vxgw: unexpected argument \"extra\" (see --help)\n");
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // No simulator runs here: each row fails before any device answers.
        const CliResult r = vx::test::runCli(QStringList { QStringLiteral("info") } + arguments);
        QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(r.describe()));
        QCOMPARE(r.err, err);
        QCOMPARE(r.out, QString());
    }
};

QTEST_GUILESS_MAIN(TestCliInfo)
#include "tst_cli_info.moc"
