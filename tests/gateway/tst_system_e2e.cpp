/*
 * Runs the system requests end to end against a simulated gateway that each test starts with its
 * own options. Most tests drive the vxgw command line through runCli and compare its exit code,
 * stdout and stderr. The keep-alive, log status and stream tests instead connect from this process
 * with a TCPClient and call a System activity directly. The run helper appends the simulator's
 * address, and Link starts the simulator, waits for the connection and only then registers the
 * activity. Options such as --ignore, --reject and --stall-after inject faults, and with -v the
 * simulator logs what it receives so the tests can count commands.
 */
#include "link/system.h"
#include "link/tcpclient.h"
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using vx::test::CliResult;
using vx::test::runCli;
using vx::test::SimProcess;

namespace {
// Ticks of the System activity in these tests: twelve of them make a keep-alive time-out.
constexpr int FastTickMs = 50;

// Takes arguments by value and appends --device with this simulator's address, so the caller's
// list stays as it was and every call reaches the simulator of the current test. timeoutMs bounds
// the whole CLI run, 60 seconds unless given.
CliResult run(SimProcess &sim, QStringList arguments, int timeoutMs = 60000)
{
    arguments << QStringLiteral("--device") << sim.device();
    return runCli(arguments, timeoutMs);
}

// A simulator started with arguments and a connection to it from this process, with a
// System activity registered.
struct Link {
    // Only passes the options on to the simulator; nothing starts or connects until open is
    // called.
    explicit Link(const QStringList &arguments = {})
        : sim(arguments)
    {
    }

    SimProcess sim;
    vx::TCPClient client;
    // Stays null until open succeeds, so tests may use it only after a successful open.
    QSharedPointer<vx::act::System> system;

    // False with the simulator's or the connection's failure text in error.
    bool open(QString &error)
    {
        // The simulator has to be running before the client can connect, and its own error text is
        // the more useful failure here.
        if (!sim.start()) {
            error = sim.errorString();
            return false;
        }
        // The spies are attached before connectToDevice so that a signal emitted during or just
        // after the call is still recorded.
        QSignalSpy connected(&client, &vx::TCPClient::connected);
        QSignalSpy failed(&client, &vx::TCPClient::connectionFailed);
        vx::DeviceEndpoint endpoint;
        endpoint.address = QHostAddress(sim.address());
        endpoint.port = sim.port();
        if (!client.connectToDevice(endpoint, QString())) {
            error = QStringLiteral("already connecting");
            return false;
        }
        // qWaitFor keeps the event loop turning, which lets the socket make progress. It gives up
        // after 10 seconds if neither signal has come.
        const bool answered
            = QTest::qWaitFor([&] { return !connected.isEmpty() || !failed.isEmpty(); }, 10000);
        // A time-out with no signal yields "no answer". Otherwise a failure takes the text from
        // the first argument of the first connectionFailed emission.
        if (!answered || connected.isEmpty()) {
            error = failed.isEmpty() ? QStringLiteral("no answer") : failed.first().first().toString();
            return false;
        }
        // The activity is built only after the link is up and ticks every FastTickMs. A
        // twelve-tick keep-alive time-out therefore lasts 12 × 50 = 600 ms instead of running at
        // the activity's normal pace.
        system = vx::makeActivity<vx::act::System>(&client, 0, FastTickMs);
        client.addActivity(system);
        return true;
    }
};
} // namespace

// The System requests against the simulator in the private namespace: through vxgw and
// through the activity itself.
class TestSystemE2E : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so each one checks for the private network namespace before
    // any simulator is started.
    void init() { VX_REQUIRE_NETNS(); }
    void statsAsTheStatusWindowShowsThem();
    void statsAsJson();
    void failures_data();
    void failures();
    void refusedCommands_data();
    void refusedCommands();
    void erase();
    void setBusSettings();
    void setReachesASmallTCPStack();
    void setAsJson();
    void setUsageErrors_data();
    void setUsageErrors();
    void setOnABusTheDeviceLacks();
    void restart();
    void restartAndWait();
    void keepAliveTimesOutOnceWhenTheDeviceStalls();
    void keepAliveAnsweredNeverTimesOut();
    void logStatusAnswered();
    void logStatusTimesOut();
    void previewAndBusStatisticsStreams();
};

void TestSystemE2E::statsAsTheStatusWindowShowsThem()
{
    SimProcess sim({ QStringLiteral("--buses=3") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult r = run(sim, { QStringLiteral("stats") });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    const QStringList lines = r.out.split(u'\n');
    // The output ends with a newline, so splitting it leaves an empty last element. With three
    // buses that gives 7 header lines + 3 × 9 bus lines + 1 = 35.
    QCOMPARE(lines.size(), 7 + 3 * 9 + 1);
    QVERIFY(lines[0].startsWith("CPU Load: ") && lines[0].endsWith("%"));
    QVERIFY(lines[1].startsWith("Uptime: 0 h 0 m "));
    QVERIFY(lines[2].contains(" °C [") && lines[2].endsWith(" °F]"));
    QVERIFY2(lines[3].startsWith("Thread Heap: ") && lines[3].contains(" KiB / 256.0 KiB ("),
        qPrintable(lines[3]));
    QVERIFY2(lines[6].startsWith("RAM: ") && lines[6].contains(" MiB / 8.0 MiB ("), qPrintable(lines[6]));
    QCOMPARE(lines[7], "Bus 1");
    // Each bus takes nine lines, so the header of bus 3 is at 7 + 2 × 9 = 25. The next line holds
    // its RX error counter, which is expected to be 3.
    QCOMPARE(lines[7 + 18], "Bus 3");
    QCOMPARE(lines[7 + 18 + 1], "  RX Error Counter: 3");
    // The bus load in percent, with its unit.
    QVERIFY2(lines[7 + 6].startsWith("  Bus Load: ") && lines[7 + 6].endsWith("%"), qPrintable(lines[7 + 6]));
    // --buses=3 must limit the report, so no fourth bus block may appear.
    QVERIFY(!r.out.contains("Bus 4"));
}

void TestSystemE2E::statsAsJson()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult r = run(sim, { QStringLiteral("stats"), QStringLiteral("--json") });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject stats = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // With no --buses option the simulator reports eight buses, and its RAM total is 8 × 1024 ×
    // 1024 = 8388608 bytes.
    QCOMPARE(stats.value("buses").toArray().size(), 8);
    QCOMPARE(stats.value("ram").toObject().value("total").toInteger(), 8 * 1024 * 1024);
    QVERIFY(stats.value("uptime").toInteger() >= 12);
    // The array is ordered from bus 1, so index 2 is bus 3, the one whose rxErrors are expected to
    // be 3.
    const QJsonObject bus = stats.value("buses").toArray().at(2).toObject();
    QCOMPARE(bus.value("bus").toInt(), 3);
    QCOMPARE(bus.value("rxErrors").toInt(), 3);
    QVERIFY(bus.value("loadPercent").toDouble() > 1.0 && bus.value("loadPercent").toDouble() < 100.0);
    QVERIFY(bus.contains("busOff") && bus.contains("lostCycles"));
}

// Each row gives the simulator options, one command word and the exact stderr expected.
void TestSystemE2E::failures_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("error");
    QTest::newRow("stats without answer") << QStringList { QStringLiteral("--ignore=0x1115") } << "stats"
                                          << "Device unresponsive.\n";
    // The refusal code given with --reject shows up in the message as the named error.
    QTest::newRow("erase refused") << QStringList { QStringLiteral("--reject=0x111E:5") } << "erase"
                                   << "Failed to erase configuration: err_flash_busy.\n";
}

// Each row holds the simulator options, the full argument list, the expected stdout and the exact
// stderr. The unanswered rows each take the five seconds the message names.
void TestSystemE2E::refusedCommands_data()
{
    // Each command waits for the gateway's answer and fails with its refusal, or with the
    // text of no answer at all.
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("error");
    // QFINDTESTDATA finds the bench configuration relative to the test sources, so the apply row
    // does not depend on the working directory.
    const QString config = QFINDTESTDATA("data/lumo-bench.vxwcfg");
    QTest::newRow("set refused")
        << QStringList { "--reject=bus-setting:err_nw_bad_data" }
        << QStringList { "set", "--bus=1", "--termination=on", "--bus-load=off" } << ""
        << "The device refused bus 1 termination on: Fatal error: err_nw_bad_data 4392 0\n";
    QTest::newRow("set unanswered")
        << QStringList { "--ignore=0x1128" } << QStringList { "set", "--bus=1", "--termination=on" } << ""
        << "No answer from the device to bus 1 termination on within 5 seconds.\n";
    QTest::newRow("restart refused")
        << QStringList { "--reject=0x2225:2" } << QStringList { "restart" } << ""
        << "The device refused the restart: Fatal error: err_flash_transmit_failed 8741 0\n";
    QTest::newRow("restart unanswered")
        << QStringList { "--ignore=restart" } << QStringList { "restart" } << ""
        << "No answer from the device to the restart within 5 seconds.\n";
    QTest::newRow("erase refused") << QStringList { "--reject=0x111E:24" } << QStringList { "erase" } << ""
                                   << "Failed to erase configuration: err_flash_cfg_none.\n";
    QTest::newRow("erase unanswered")
        << QStringList { "--ignore=config-erase" } << QStringList { "erase" } << ""
        << "No answer from the device to the erase of the configuration within 5 seconds.\n";
    // Here the send itself succeeds and prints its line to stdout. Only the reset that follows for
    // --apply is refused, which is why this row expects stdout text as well as stderr.
    QTest::newRow("apply refused")
        << QStringList { "--buses=3", "--reject=apply-config:E_INVALID" }
        << QStringList { "send", config, "--apply", "-q" } << "Configuration has been sent to the device.\n"
        << "The device refused the reset to apply the new settings: Fatal error: E_INVALID "
           "8742 0\n";
}

void TestSystemE2E::refusedCommands()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, command);
    QFETCH(QString, out);
    QFETCH(QString, error);
    SimProcess sim(simulator);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult r = run(sim, command);
    // A refusal or missing answer must give exit code 1. Exit code 2 is reserved for usage errors.
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, error);
    // Comparing stdout as well proves that nothing was reported as done before the failure, apart
    // from the successful send in the apply row.
    QCOMPARE(r.out, out);
}

void TestSystemE2E::failures()
{
    QFETCH(QStringList, simulator);
    QFETCH(QString, command);
    QFETCH(QString, error);
    SimProcess sim(simulator);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The row's command is a single word that is passed on its own.
    const CliResult r = run(sim, { command });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, error);
}

void TestSystemE2E::erase()
{
    SimProcess sim({ QStringLiteral("--config"), QFINDTESTDATA("data/lumo-bench.vxwcfg") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The info check before and after shows that the erase changed the device's state and did not
    // just print success.
    QVERIFY(run(sim, { QStringLiteral("info") }).out.contains("Has Config: yes"));
    const CliResult r = run(sim, { QStringLiteral("erase") });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.out, "Configuration erased.\n");
    QVERIFY(run(sim, { QStringLiteral("info") }).out.contains("Has Config: no"));
}

void TestSystemE2E::setBusSettings()
{
    SimProcess sim({ QStringLiteral("--buses=3"), QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult r = run(sim,
        { QStringLiteral("set"), QStringLiteral("--bus=3"), QStringLiteral("--termination=on"),
            QStringLiteral("--tx-enable=off"), QStringLiteral("--stats-id=0x1A0") });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // Each setting gives its own stdout line, here in the same order as the options.
    QCOMPARE(r.out, "Bus 3: termination on\nBus 3: transmit enable off\nBus 3: statistics CAN ID 0x1a0\n");
    // The log is read only after the simulator has seen the connection close, so all commands and
    // replies are in it before counting. The two counts show one receipt and one reply for each of
    // the three settings.
    QVERIFY2(sim.waitForOutput("connection closed"), qPrintable(sim.output()));
    QCOMPARE(sim.output().count("recv Command 0x1128"), 3);
    QCOMPARE(sim.output().count("send Command 0x22222 word0 0x1128"), 3);
}

void TestSystemE2E::setReachesASmallTCPStack()
{
    // A gateway that drops what it has not processed when the link is reset: every setting
    // is answered before the next goes, and the link ends without a reset.
    SimProcess sim({ "--buses=3", "-v", "--drop-input-on-reset" });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult r = run(sim,
        { "set", "--bus=3", "--termination=on", "--send-stats=on", "--tx-enable=off", "--bus-load=off",
            "--stats-id=0x1A0" });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // There are five settings, so five lines are expected, one per setting.
    QCOMPARE(r.out.count(u'\n'), 5);
    QVERIFY2(sim.waitForOutput("connection closed"), qPrintable(sim.output()));
    QCOMPARE(sim.output().count("recv Command 0x1128"), 5);
    // The absence of "connection reset" in the log shows that the CLI ended the link without a
    // reset after the last answer.
    QVERIFY2(!sim.output().contains("connection reset"), qPrintable(sim.output()));
}

void TestSystemE2E::setAsJson()
{
    SimProcess sim({ QStringLiteral("--buses=3") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The statistics ID is given without 0x and is still read as hexadecimal: 7FF becomes 2047,
    // the value compared below.
    const CliResult r = run(sim, { "set", "--bus=2", "--termination=on", "--stats-id=7FF", "--json" });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(result.value("bus").toInt(), 2);
    QCOMPARE(
        result.value("applied").toObject(), (QJsonObject { { "termination", true }, { "statsId", 0x7FF } }));
}

// Each row holds the arguments after "set" and the exact usage message. Bus numbers must lie from
// 1 to 8, and a statistics ID must be hexadecimal up to 7FF, so 800 is refused.
void TestSystemE2E::setUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("no bus") << QStringList { QStringLiteral("--termination=on") }
                            << "vxgw: --bus must be a bus number from 1 to 8 (see --help)\n";
    QTest::newRow("bus 0") << QStringList { QStringLiteral("--bus=0"), QStringLiteral("--termination=on") }
                           << "vxgw: --bus must be a bus number from 1 to 8 (see --help)\n";
    QTest::newRow("nothing to set") << QStringList { QStringLiteral("--bus=1") }
                                    << "vxgw: nothing to set (see --help)\n";
    QTest::newRow("not on or off") << QStringList { QStringLiteral("--bus=1"),
        QStringLiteral("--bus-load=yes") }
                                   << "vxgw: --bus-load takes on or off (see --help)\n";
    QTest::newRow("statistics id above 7FF")
        << QStringList { QStringLiteral("--bus=1"), QStringLiteral("--stats-id=800") }
        << "vxgw: --stats-id must be a hexadecimal CAN ID from 0 to 7FF (see --help)\n";
}

void TestSystemE2E::setUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // No simulator is started. The address only lets the command line parse, so the expected
    // messages must come from the checks on the arguments alone.
    const CliResult r = runCli(
        QStringList { QStringLiteral("set"), QStringLiteral("--device"), QStringLiteral("[fd10::2]:1") }
        + arguments);
    // Usage errors end with exit code 2, unlike device failures, which end with 1.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err, error);
}

void TestSystemE2E::setOnABusTheDeviceLacks()
{
    SimProcess sim({ QStringLiteral("--buses=3") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult r
        = run(sim, { QStringLiteral("set"), QStringLiteral("--bus=4"), QStringLiteral("--bus-load=off") });
    // Bus 4 passes the 1-to-8 range check, so the failure comes from comparing with the three
    // buses the device reports. That gives exit code 1 and a message naming both numbers.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "The device has no bus 4 (it has 3).\n");
}

void TestSystemE2E::restart()
{
    SimProcess sim({ QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult r = run(sim, { QStringLiteral("restart") });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // Without --wait the CLI only reports that the restart has begun. The rest of the test follows
    // the simulator's log to see it go down and come back within 10 seconds.
    QCOMPARE(r.out, "The device is restarting.\n");
    QVERIFY2(sim.waitForOutput("recv Command 0x2225"), qPrintable(sim.output()));
    QVERIFY(sim.waitForOutput("vxgw-sim restarting"));
    QVERIFY2(sim.waitForOutput("vxgw-sim back on", 10000), qPrintable(sim.output()));
    // A successful info after the restart shows that the device serves requests again.
    QCOMPARE(run(sim, { QStringLiteral("info") }).exitCode, 0);
}

void TestSystemE2E::restartAndWait()
{
    SimProcess sim({ QStringLiteral("--firmware-version=2.4.9b1") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    CliResult r = run(sim, { "restart", "--wait", "15" });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // With --wait the CLI also reports the firmware version the gateway comes back with, taken
    // from --firmware-version.
    QCOMPARE(r.out, "The device is restarting.\nThe gateway is back with firmware 2.4.9b1.\n");
    r = run(sim, { "restart", "--wait", "15", "--json", "-q" });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // -q leaves stderr empty, so the JSON on stdout is all the output.
    QCOMPARE(r.err, QString());
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(result.value("restarting").toBool(), true);
    QCOMPARE(result.value("back").toBool(), true);
    QCOMPARE(result.value("version").toObject().value("text").toString(), "2.4.9b1");
}

void TestSystemE2E::keepAliveTimesOutOnceWhenTheDeviceStalls()
{
    // The first two keep-alives are echoed, then the gateway goes silent.
    Link link({ QStringLiteral("--stall-after=2") });
    QString error;
    QVERIFY2(link.open(error), qPrintable(error));
    QSignalSpy timedOut(link.system.data(), &vx::act::System::timedOut);
    // The timedOut signal must come within 8 × TimeoutTicks × 50 ms. With twelve ticks that is
    // 4800 ms.
    QTRY_COMPARE_WITH_TIMEOUT(timedOut.count(), 1, 8 * vx::act::System::TimeoutTicks * FastTickMs);
    // Waiting 20 more ticks (1000 ms) and finding the count still at 1 shows the signal does not
    // repeat while the device stays silent.
    QTest::qWait(20 * FastTickMs);
    QCOMPARE(timedOut.count(), 1);
    // The activity's timer is stopped before link goes out of scope and takes the client and
    // simulator with it.
    link.system->stopTimer();
}

void TestSystemE2E::keepAliveAnsweredNeverTimesOut()
{
    Link link;
    QString error;
    QVERIFY2(link.open(error), qPrintable(error));
    QSignalSpy timedOut(link.system.data(), &vx::act::System::timedOut);
    // Four time-out periods, 2400 ms with twelve ticks, pass with every keep-alive echoed, so
    // timedOut must never fire.
    QTest::qWait(4 * vx::act::System::TimeoutTicks * FastTickMs);
    QCOMPARE(timedOut.count(), 0);
    link.system->stopTimer();
}

void TestSystemE2E::logStatusAnswered()
{
    Link link({ QStringLiteral("--logging") });
    QString error;
    QVERIFY2(link.open(error), qPrintable(error));
    QSignalSpy status(link.system.data(), &vx::act::System::logStatus);
    link.system->requestLogStatus();
    QTRY_COMPARE(status.count(), 1);
    // An answered request emits false as the first argument. The time-out case below emits true
    // there.
    QCOMPARE(status.at(0).at(0).toBool(), false);
    // Waiting two full log status time-outs shows that an answered request is not followed by a
    // late time-out emission.
    QTest::qWait(2 * vx::act::System::LogStatusTimeoutTicks * FastTickMs);
    QCOMPARE(status.count(), 1);
    link.system->stopTimer();
}

void TestSystemE2E::logStatusTimesOut()
{
    Link link({ QStringLiteral("--ignore=0x111F") });
    QString error;
    QVERIFY2(link.open(error), qPrintable(error));
    QSignalSpy status(link.system.data(), &vx::act::System::logStatus);
    link.system->requestLogStatus();
    // The simulator ignores the command that requestLogStatus sends, so only the activity's own
    // time-out can produce the signal.
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, 8 * vx::act::System::LogStatusTimeoutTicks * FastTickMs);
    // On time-out the signal carries true followed by false, false and 0.
    QCOMPARE(status.at(0), (QVariantList { true, false, false, 0u }));
    link.system->stopTimer();
}

void TestSystemE2E::previewAndBusStatisticsStreams()
{
    Link link;
    QString error;
    QVERIFY2(link.open(error), qPrintable(error));
    QSignalSpy previews(link.system.data(), &vx::act::System::msgPrevReceived);
    QSignalSpy busStats(link.system.data(), &vx::act::System::busStatsReceived);
    link.system->previewMessage(1, 0x3A0, false, false);
    link.system->enableBusStats(1);
    // At least two of each are awaited, which shows that both are ongoing streams and not single
    // replies. QTRY_VERIFY polls for up to five seconds.
    QTRY_VERIFY(previews.count() >= 2 && busStats.count() >= 2);
    const vx::MessagePreview preview = link.system->lastMessagePreview();
    QCOMPARE(preview.lengthCode(), quint8(8));
    // The four bytes at offset 4 read as a little-endian value must equal the ID passed to
    // previewMessage. Byte 15 must hold 1, the first argument passed to it.
    QCOMPARE(qFromLittleEndian<quint32>(preview.bytes.constData() + 4), 0x3A0u);
    QCOMPARE(quint8(preview.bytes.at(15)), quint8(1));
    const QList<vx::BusStatsEntry> entries = link.system->takeBusStats();
    QVERIFY(!entries.isEmpty());
    // The simulator's first statistics entry carries raw ID 0x100.
    QCOMPARE(entries.first().rawId, 0x100u);

    link.system->disablePreview();
    link.system->disableBusStats();
    // The first 300 ms lets messages already on their way arrive. The counts are then taken, and a
    // further 500 ms with no growth shows that both streams stopped.
    QTest::qWait(300);
    const int previewCount = int(previews.count());
    const int busStatsCount = int(busStats.count());
    QTest::qWait(500);
    QCOMPARE(previews.count(), previewCount);
    QCOMPARE(busStats.count(), busStatsCount);
    link.system->stopTimer();
}

// Creates a QCoreApplication with no GUI and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSystemE2E)
#include "tst_system_e2e.moc"
