#include "config/configfile.h"
#include "config/configimage.h"
#include "config/deviceconfiguration.h"
#include "config/rxsignal.h"
#include "link/capabilities.h"
#include "link/firmwarepackage.h"
#include "link/iactivity.h"
#include "link/msg_data.h"
#include "link/system.h"
#include "link/tcpclient.h"
#include "ops/canforward.h"
#include "ops/firmware.h"
#include "ops/logging.h"
#include "ops/retrieveconfig.h"
#include "ops/sendconfig.h"
#include "support/netns.h"
#include "support/simprocess.h"
#include "support/tempenv.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace vx;
using vx::test::NetNs;
using vx::test::SimProcess;

// Every exchange with the gateway against every fault the simulator can inject: each row
// must end in the outcome the protocol gives that fault, within the exchange's time-out,
// without leaving an activity alive, and the same connection thread must then serve a
// clean gateway from its first message on.
namespace {

// Short time-outs, through the activities' own test parameters, keep the rows quick.
constexpr int TransferTimeoutMs = 1000;
constexpr int QueryTimeoutMs = 1000;
constexpr int KeepAliveTickMs = 50;
// What the log status would have reported; it only sizes the unload buffer.
constexpr quint32 LogSize = 64 * 1024;
// Far above every time-out: a row that has not settled by then hangs.
constexpr int SettleLimitMs = 15000;

enum class Exchange {
    SendConfig,
    RetrieveConfig,
    LogUnload,
    Firmware,
    CaptureStart,
    Capabilities,
    KeepAlive
};

// What an exchange is given to work with.
struct Material {
    QByteArray userConfig;
    QByteArray deviceImage;
    QString storedConfigPath;
    QByteArray firmware;
};

// The owner of one row's activities, as the main window and its dialogs would be: it
// restarts time-outs on progress, stops a transfer when it ends, and releases every
// activity when it ends or when the connection goes.
class Owner : public QObject
{
    Q_OBJECT
public:
    explicit Owner(TCPClient &client)
        : m_client(client)
    {
        connect(&client, &TCPClient::connectionLost, this,
            [this] { outcomes << QStringLiteral("connection lost"); });
        connect(&client, &TCPClient::disconnected, this, &Owner::releaseAll);
    }

    // Registers the activity; end runs when the owner lets it go (a transfer's stop()).
    void adopt(const QSharedPointer<IActivity> &activity, std::function<void()> end = {})
    {
        m_client.addActivity(activity);
        m_held.append({ activity, std::move(end) });
    }

    // An outcome of an activity: the first one counts and lets the activity go; what a
    // released activity still reports is not listened to.
    void report(IActivity *activity, const QString &outcome)
    {
        if (release(activity))
            outcomes << outcome;
    }

    bool release(IActivity *activity)
    {
        for (qsizetype i = 0; i < m_held.size(); ++i) {
            if (m_held.at(i).activity.data() != activity)
                continue;
            const Held held = m_held.takeAt(i);
            m_client.removeActivity(held.activity);
            if (held.end)
                held.end();
            return true;
        }
        return false;
    }

    void releaseAll()
    {
        while (!m_held.isEmpty())
            release(m_held.constFirst().activity.data());
    }

    // Watches the outcomes of a standard activity.
    void watch(IActivity *activity)
    {
        connect(activity, &IActivity::completed, this,
            [this, activity] { report(activity, QStringLiteral("completed")); });
        connect(activity, &IActivity::timedOut, this,
            [this, activity] { report(activity, QStringLiteral("timed out")); });
        connect(activity, &IActivity::error, this,
            [this, activity](const QString &text) { report(activity, QStringLiteral("error: ") + text); });
    }

    QStringList outcomes;

private:
    struct Held {
        QSharedPointer<IActivity> activity;
        std::function<void()> end;
    };

    TCPClient &m_client;
    QList<Held> m_held;
};

// Restarts a transfer's time-out at every progress report, as its dialog does. The
// activity itself is the context, so no call reaches it once it is gone.
template <typename T> void restartOnProgress(T *activity)
{
    QObject::connect(activity, &IActivity::progress, activity, [activity] { activity->restartTimer(); });
}

// Starts the exchange; poll, when set, is asked until the row settles and returns an
// outcome that only the gateway's side shows (a keep-alive kept up, a request left
// unanswered), or an empty text.
std::function<QString()> startExchange(
    Exchange exchange, TCPClient &client, Owner &owner, SimProcess &sim, const Material &material)
{
    switch (exchange) {
    case Exchange::SendConfig: {
        auto send = makeActivity<act::SendConfig>(
            material.userConfig, material.deviceImage, &client, TransferTimeoutMs);
        restartOnProgress(send.data());
        owner.watch(send.data());
        owner.adopt(send, [send] { send->stop(); });
        send->start();
        return {};
    }
    case Exchange::RetrieveConfig: {
        auto retrieve = makeActivity<act::RetrieveConfig>(&client, TransferTimeoutMs);
        restartOnProgress(retrieve.data());
        act::RetrieveConfig *raw = retrieve.data();
        // The fetched bytes are only loaded when their CRC matches what the device reported.
        QObject::connect(raw, &IActivity::completed, &owner, [&owner, raw] {
            const bool intact = ConfigFile(raw->buffer(), raw->size(), raw->crc()).valid();
            owner.report(raw,
                intact
                    ? QStringLiteral("completed")
                    : QStringLiteral("completed: Device configuration is corrupt, will not attemp to load."));
        });
        QObject::connect(raw, &IActivity::timedOut, &owner,
            [&owner, raw] { owner.report(raw, QStringLiteral("timed out")); });
        QObject::connect(raw, &IActivity::error, &owner,
            [&owner, raw](const QString &text) { owner.report(raw, QStringLiteral("error: ") + text); });
        owner.adopt(retrieve, [retrieve] { retrieve->stop(); });
        retrieve->start();
        return {};
    }
    case Exchange::LogUnload: {
        auto unload = makeActivity<act::Logging>(LogSize, &client, TransferTimeoutMs);
        restartOnProgress(unload.data());
        owner.watch(unload.data());
        owner.adopt(unload, [unload] { unload->stopTimer(); });
        unload->start();
        return {};
    }
    case Exchange::Firmware: {
        auto firmware = makeActivity<act::Firmware>(material.firmware, &client, TransferTimeoutMs);
        restartOnProgress(firmware.data());
        owner.watch(firmware.data());
        owner.adopt(firmware, [firmware] { firmware->stop(); });
        firmware->start();
        return {};
    }
    case Exchange::CaptureStart: {
        auto capture = makeActivity<act::CANForward>(&client);
        owner.watch(capture.data());
        // The capture run ends with a stop request of its own; its activity lives until
        // it is answered or the connection goes.
        auto endRun = [&client, &owner] {
            auto stop = makeActivity<act::CANForward>(&client);
            act::CANForward *raw = stop.data();
            QObject::connect(raw, &IActivity::completed, &owner, [&owner, raw] { owner.release(raw); });
            QObject::connect(raw, &IActivity::error, &owner, [&owner, raw] { owner.release(raw); });
            owner.adopt(stop);
            stop->stopCapture();
        };
        owner.adopt(capture, endRun);
        capture->startCapture(1);
        // It has no time-out: a request left unanswered is seen on the gateway's side.
        return [&sim] {
            return sim.output().contains(QLatin1String("recv Command 0x1113"))
                    && sim.output().contains(QLatin1String("stalled, not answered"))
                ? QStringLiteral("no answer")
                : QString();
        };
    }
    case Exchange::Capabilities: {
        auto query = makeActivity<act::Capabilities>(&client, QueryTimeoutMs);
        act::Capabilities *raw = query.data();
        QObject::connect(raw, &IActivity::completed, raw, [raw] { raw->stopTimer(); });
        owner.watch(raw);
        owner.adopt(query);
        query->request();
        return {};
    }
    case Exchange::KeepAlive: {
        auto system = makeActivity<act::System>(&client, 0, KeepAliveTickMs);
        act::System *raw = system.data();
        // Its errors are only shown; it stays until the connection ends or times out.
        QObject::connect(raw, &IActivity::error, &owner,
            [&owner](const QString &text) { owner.outcomes << QStringLiteral("error: ") + text; });
        QObject::connect(raw, &IActivity::timedOut, &owner,
            [&owner, raw] { owner.report(raw, QStringLiteral("timed out")); });
        owner.adopt(system, [system] { system->stopTimer(); });
        raw->eraseConfiguration();
        // The sequence number goes up only with each echo: a fourth keep-alive means three
        // echoes came back.
        return [&sim] {
            return sim.output().contains(QLatin1String("recv KeepAlive seq 3 "))
                ? QStringLiteral("kept alive")
                : QString();
        };
    }
    }
    return {};
}

DeviceEndpoint endpointOf(const SimProcess &sim)
{
    DeviceEndpoint device;
    device.address = QHostAddress(sim.address());
    device.port = sim.port();
    device.interfaceName = NetNs::hostInterface();
    return device;
}

QSharedPointer<DeviceConfiguration> sampleConfiguration()
{
    auto configuration = QSharedPointer<DeviceConfiguration>::create(DeviceConfiguration::VaroBusCount);
    configuration->setName(QStringLiteral("fault matrix"));
    // Enough signals for a file text of several packets.
    for (int i = 0; i < 40; ++i) {
        auto signal = QSharedPointer<RXSignal>::create();
        signal->setName(QStringLiteral("Signal with a long descriptive name %1").arg(i));
        signal->setLength(2);
        signal->setOffset(quint32(i % 8));
        configuration->addRxSignal(signal);
    }
    return configuration;
}

} // namespace

class TestFaultMatrix : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void exchange_data();
    void exchange();

private:
    // One connection to the clean gateway: the capabilities come back, and the request for
    // them is the first thing the gateway hears.
    void checkReusable(TCPClient &client);

    vx::test::TempHome m_home;
    QTemporaryDir m_files;
    Material m_material;
    std::unique_ptr<SimProcess> m_cleanSim;
};

void TestFaultMatrix::initTestCase()
{
    VX_REQUIRE_NETNS();
    QVERIFY(m_files.isValid());
    const QSharedPointer<DeviceConfiguration> configuration = sampleConfiguration();
    ConfigFile file(m_files.filePath(QStringLiteral("stored.vxwcfg")));
    QVERIFY2(file.save(configuration), qPrintable(file.error()));
    m_material.storedConfigPath = file.path();
    m_material.userConfig = file.text().toUtf8();
    QVERIFY(m_material.userConfig.size() > 2 * msg::Data::MaxPayload);
    m_material.deviceImage = ConfigImage(configuration).build(false);
    QByteArray body(20000, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 + 3);
    m_material.firmware = FirmwarePackage::build(DeviceVersion { 9, 9, 9, 9 }, body);

    m_cleanSim = std::make_unique<SimProcess>(
        QStringList { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("-v") });
    QVERIFY2(m_cleanSim->start(), qPrintable(m_cleanSim->errorString()));
}

void TestFaultMatrix::cleanupTestCase()
{
    m_cleanSim.reset();
}

void TestFaultMatrix::exchange_data()
{
    QTest::addColumn<int>("exchange");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("expected");

    struct Row {
        const char *name;
        Exchange exchange;
        QStringList faults;
        QStringList expected;
    };
    // "drop" rows: the gateway reads the request after the last answered one and closes
    // the link without answering it.
    const QString lost = QStringLiteral("connection lost");
    const QString timedOut = QStringLiteral("timed out");
    const QString completed = QStringLiteral("completed");
    const QStringList none;
    const Row rows[] = {
        { "send configuration, no fault", Exchange::SendConfig, none, { completed } },
        { "send configuration, link dropped", Exchange::SendConfig,
            { "--stall-after", "3", "--drop-after", "4" }, { lost } },
        { "send configuration, device stalls", Exchange::SendConfig, { "--stall-after", "4" }, { timedOut } },
        { "send configuration, bad header", Exchange::SendConfig, { "--garbage-header" }, { completed } },
        // The CRC of a Command is not compared on receipt, so a wrong one does no harm.
        { "send configuration, wrong CRC", Exchange::SendConfig, { "--corrupt-crc", "command" },
            { completed } },
        { "send configuration, rejected", Exchange::SendConfig, { "--reject", "0x1117:20" },
            { "error: Fatal error: err_flash_cfg_crc_err 4375 0" } },
        // Every acknowledgement moves a transfer on, so a repeated one sends a block again
        // or skips ahead: the device refuses what it gets, the transfer ends with its error.
        { "send configuration, replies twice", Exchange::SendConfig, { "--duplicate" },
            { "error: Fatal error: err_flash_cfg_size_mismatch 4377 1" } },
        { "send configuration, trickled", Exchange::SendConfig, { "--trickle" }, { completed } },

        { "retrieve configuration, no fault", Exchange::RetrieveConfig, none, { completed } },
        { "retrieve configuration, link dropped", Exchange::RetrieveConfig,
            { "--stall-after", "3", "--drop-after", "4" }, { lost } },
        { "retrieve configuration, device stalls", Exchange::RetrieveConfig, { "--stall-after", "3" },
            { timedOut } },
        { "retrieve configuration, bad header", Exchange::RetrieveConfig, { "--garbage-header" },
            { completed } },
        { "retrieve configuration, wrong CRC", Exchange::RetrieveConfig, { "--corrupt-crc", "data" },
            { timedOut } },
        { "retrieve configuration, rejected", Exchange::RetrieveConfig, { "--reject", "0x111A:36" },
            { "error: Fatal error: err_devcfg_no_raw_config 4378 0" } },
        // A repeated packet is taken as the next one; the CRC check refuses the result.
        { "retrieve configuration, replies twice", Exchange::RetrieveConfig, { "--duplicate" },
            { "completed: Device configuration is corrupt, will not attemp to load." } },
        { "retrieve configuration, trickled", Exchange::RetrieveConfig, { "--trickle" }, { completed } },

        { "log unload, no fault", Exchange::LogUnload, none, { completed } },
        { "log unload, link dropped", Exchange::LogUnload, { "--stall-after", "2", "--drop-after", "3" },
            { lost } },
        { "log unload, device stalls", Exchange::LogUnload, { "--stall-after", "2" }, { timedOut } },
        { "log unload, bad header", Exchange::LogUnload, { "--garbage-header" }, { completed } },
        { "log unload, wrong CRC", Exchange::LogUnload, { "--corrupt-crc", "data" }, { timedOut } },
        { "log unload, rejected", Exchange::LogUnload, { "--reject", "0x1120:52" },
            { "error: Error retreiving logging: 00000034 00001120 00000000" } },
        // A packet repeated once is taken, but the repeated begin acknowledgement asks for
        // the first packets again, and they come after later ones.
        { "log unload, replies twice", Exchange::LogUnload, { "--duplicate" },
            { "error: Unexpected data packet." } },
        { "log unload, trickled", Exchange::LogUnload, { "--trickle" }, { completed } },

        { "firmware update, no fault", Exchange::Firmware, none, { completed } },
        { "firmware update, link dropped", Exchange::Firmware, { "--stall-after", "3", "--drop-after", "4" },
            { lost } },
        { "firmware update, device stalls", Exchange::Firmware, { "--stall-after", "3" }, { timedOut } },
        { "firmware update, bad header", Exchange::Firmware, { "--garbage-header" }, { completed } },
        { "firmware update, wrong CRC", Exchange::Firmware, { "--corrupt-crc", "command" }, { completed } },
        { "firmware update, rejected", Exchange::Firmware, { "--reject", "0x2222:26" },
            { "error: Fatal error: err_flash_fw_too_large 8738 0" } },
        { "firmware update, replies twice", Exchange::Firmware, { "--duplicate" },
            { "error: Data size mismatch." } },
        { "firmware update, trickled", Exchange::Firmware, { "--trickle" }, { completed } },

        { "capture start, no fault", Exchange::CaptureStart, none, { completed } },
        { "capture start, link dropped", Exchange::CaptureStart,
            { "--stall-after", "0", "--drop-after", "1" }, { lost } },
        { "capture start, device stalls", Exchange::CaptureStart, { "--stall-after", "0" }, { "no answer" } },
        { "capture start, bad header", Exchange::CaptureStart, { "--garbage-header" }, { completed } },
        { "capture start, wrong CRC", Exchange::CaptureStart, { "--corrupt-crc", "command" }, { completed } },
        { "capture start, rejected", Exchange::CaptureStart, { "--reject", "0x1113:61" },
            { "error: Failed to execute can capture command." } },
        { "capture start, replies twice", Exchange::CaptureStart, { "--duplicate" }, { completed } },
        { "capture start, trickled", Exchange::CaptureStart, { "--trickle" }, { completed } },

        { "capabilities, no fault", Exchange::Capabilities, none, { completed } },
        { "capabilities, link dropped", Exchange::Capabilities, { "--stall-after", "0", "--drop-after", "1" },
            { lost } },
        { "capabilities, device stalls", Exchange::Capabilities, { "--stall-after", "0" }, { timedOut } },
        { "capabilities, bad header", Exchange::Capabilities, { "--garbage-header" }, { completed } },
        { "capabilities, wrong CRC", Exchange::Capabilities, { "--corrupt-crc", "capabilities" },
            { timedOut } },
        // The query takes no rejection: only its time-out tells.
        { "capabilities, rejected", Exchange::Capabilities, { "--reject", "0x1111:59" }, { timedOut } },
        { "capabilities, replies twice", Exchange::Capabilities, { "--duplicate" }, { completed } },
        { "capabilities, trickled", Exchange::Capabilities, { "--trickle" }, { completed } },

        // The keep-alive rows also erase the configuration: its answer comes first.
        { "keep-alive, no fault", Exchange::KeepAlive, none, { "kept alive" } },
        { "keep-alive, link dropped", Exchange::KeepAlive, { "--stall-after", "2", "--drop-after", "3" },
            { lost } },
        { "keep-alive, device stalls", Exchange::KeepAlive, { "--stall-after", "2" }, { timedOut } },
        { "keep-alive, bad header", Exchange::KeepAlive, { "--garbage-header" }, { "kept alive" } },
        { "keep-alive, wrong CRC", Exchange::KeepAlive, { "--corrupt-crc", "keepalive" }, { timedOut } },
        // A keep-alive cannot be rejected; a rejected request of the same activity leaves
        // it running.
        { "keep-alive, rejected", Exchange::KeepAlive, { "--reject", "0x111E:24" },
            { "error: Failed to erase configuration: err_flash_cfg_none.", "kept alive" } },
        { "keep-alive, replies twice", Exchange::KeepAlive, { "--duplicate" }, { "kept alive" } },
        { "keep-alive, trickled", Exchange::KeepAlive, { "--trickle" }, { "kept alive" } },
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << int(row.exchange) << row.faults << row.expected;
}

void TestFaultMatrix::exchange()
{
    QFETCH(int, exchange);
    QFETCH(QStringList, faults);
    QFETCH(QStringList, expected);

    const int liveAtStart = IActivity::liveCount();
    QStringList arguments { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("-v") };
    if (Exchange(exchange) == Exchange::RetrieveConfig)
        arguments << QStringLiteral("--config") << m_material.storedConfigPath;
    SimProcess sim(arguments + faults);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    TCPClient client;
    QStringList failures;
    connect(&client, &TCPClient::connectionFailed, this, [&](const QString &e) { failures << e; });
    {
        Owner owner(client);
        QSignalSpy connected(&client, &TCPClient::connected);
        QSignalSpy disconnected(&client, &TCPClient::disconnected);
        QVERIFY(client.connectToDevice(endpointOf(sim), QString()));
        QTRY_COMPARE(connected.size(), 1);

        const std::function<QString()> poll
            = startExchange(Exchange(exchange), client, owner, sim, m_material);
        auto settled = [&] {
            if (poll && !owner.outcomes.contains(QStringLiteral("connection lost"))) {
                const QString seen = poll();
                if (!seen.isEmpty() && !owner.outcomes.contains(seen))
                    owner.outcomes << seen;
            }
            return owner.outcomes.size() >= expected.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), SettleLimitMs);
        QCOMPARE(owner.outcomes.join(QLatin1String(" | ")), expected.join(QLatin1String(" | ")));

        // Ends the connection (the keep-alive and an unanswered capture run end with it).
        if (!owner.outcomes.contains(QStringLiteral("connection lost")))
            client.stop();
        QTRY_COMPARE(disconnected.size(), 1);
    }
    QTRY_COMPARE(IActivity::liveCount(), liveAtStart);
    QVERIFY2(sim.isRunning(), qPrintable(sim.output()));

    checkReusable(client);
    QVERIFY(failures.isEmpty());
    QTRY_COMPARE(IActivity::liveCount(), liveAtStart);
}

void TestFaultMatrix::checkReusable(TCPClient &client)
{
    const int before = int(m_cleanSim->output().size());
    QSignalSpy connected(&client, &TCPClient::connected);
    QVERIFY(client.connectToDevice(endpointOf(*m_cleanSim), QString()));
    QTRY_COMPARE(connected.size(), 1);
    {
        auto query = makeActivity<act::Capabilities>(&client, QueryTimeoutMs);
        QSignalSpy completed(query.data(), &IActivity::completed);
        client.addActivity(query);
        query->request();
        QTRY_COMPARE(completed.size(), 1);
        query->stopTimer();
        client.removeActivity(query);
    }
    QSignalSpy disconnected(&client, &TCPClient::disconnected);
    client.stop();
    QTRY_COMPARE(disconnected.size(), 1);

    // The gateway's log reaches us through a pipe, maybe after the reply did.
    QString heard;
    QTRY_VERIFY((heard = m_cleanSim->output().mid(before)).contains(QLatin1String("recv Command 0x1111 ")));
    QVERIFY2(
        heard.mid(heard.indexOf(QLatin1String("recv "))).startsWith(QLatin1String("recv Command 0x1111 ")),
        qPrintable(heard));
}

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
