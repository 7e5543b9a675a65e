/*
 * Tests act::System on the System route. Calls to tick drive keep-alives and the log-status
 * time-out, and each request method queues one command on a TCPClient. handle, ack and rejected
 * turn incoming data packets and commands into signals and stored values; tests that only feed
 * messages in construct the activity without a client. The second constructor argument is the
 * first keep-alive sequence number, and ManualTicks leaves only explicit tick calls to advance
 * time. The last tests check the SystemStats text helpers.
 */
#include "support/devicemessages.h"

#include "link/system.h"
#include "link/tcpclient.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx;
using vx::test::acknowledge;
using vx::test::command;
using vx::test::commands;
using vx::test::data;
using vx::test::keepAlive;
using vx::test::rejection;

namespace {
// Long enough that the timer never ticks on its own during a test that calls tick().
constexpr int ManualTicks = 3600 * 1000;

// Returns keep-alive sequence numbers in queue order; a keep-alive off the System route makes it
// return an empty list so the comparison fails.
QList<quint32> keepAliveSequences(const QList<NetworkMessagePtr> &queued)
{
    QList<quint32> out;
    for (const NetworkMessagePtr &m : queued) {
        if (auto *k = qobject_cast<msg::KeepAlive *>(m.data())) {
            out << k->sequenceNumber();
            if (k->routingId() != route::System)
                return {};
        }
    }
    return out;
}

// A known encoding that is fed back as the 204-byte stats payload.
QByteArray statsPayload()
{
    SystemStats stats;
    stats.cpuLoad = 12.5f;
    stats.temperature = 41;
    stats.uptime = 3661;
    stats.ramUsed = 65536;
    stats.ramTotal = 131072;
    stats.buses[7].rxFrames = 99;
    return stats.encode();
}
} // namespace

class TestSystem : public QObject
{
    Q_OBJECT
private slots:
    void keepAliveEveryFourthTickAndOneTimeOut();
    void echoOfTheCurrentSequenceResetsTheCount();
    void keepAliveAcceptedWhateverItsRoute();
    void requests_data();
    void requests();
    void busSetting_data();
    void busSetting();
    void systemStats_data();
    void systemStats();
    void messagePreview_data();
    void messagePreview();
    void busStatsEntriesAndRemainder();
    void busStatsListIsBounded();
    void logStatusReplyBeforeTheTimeOut();
    void logStatusTimesOutOnce();
    void acknowledgements();
    void rejections_data();
    void rejections();
    void statsTexts_data();
    void statsTexts();
};

// A keep-alive goes out on every fourth tick, here ticks 4 and 8, and both carry the starting
// sequence 7 because neither is answered. Tick 12 sends the third keep-alive and reports the
// time-out, which is reported only once however long ticks continue.
void TestSystem::keepAliveEveryFourthTickAndOneTimeOut()
{
    TCPClient client;
    act::System system(&client, 7, ManualTicks);
    QSignalSpy timedOut(&system, &act::System::timedOut);
    for (int tick = 1; tick <= 11; ++tick)
        system.tick();
    QCOMPARE(keepAliveSequences(client.takeQueued()), (QList<quint32> { 7, 7 }));
    QCOMPARE(timedOut.count(), 0);
    system.tick();
    QCOMPARE(keepAliveSequences(client.takeQueued()), QList<quint32> { 7 });
    QCOMPARE(timedOut.count(), 1);
    for (int tick = 13; tick <= 40; ++tick)
        system.tick();
    QCOMPARE(timedOut.count(), 1);
}

// The keep-alive at tick 4 carries 0, and its echo resets the count and moves the sequence to 1.
// The next 11 ticks therefore send two keep-alives carrying 1 and no time-out, and the 12th tick
// times out.
void TestSystem::echoOfTheCurrentSequenceResetsTheCount()
{
    TCPClient client;
    act::System system(&client, 0, ManualTicks);
    QSignalSpy timedOut(&system, &act::System::timedOut);
    for (int tick = 0; tick < 4; ++tick)
        system.tick();
    QCOMPARE(keepAliveSequences(client.takeQueued()), QList<quint32> { 0 });
    system.handle(*keepAlive(route::System, 0));
    // An old sequence number is no echo of the current request.
    system.handle(*keepAlive(route::System, 0));
    for (int tick = 0; tick < 11; ++tick)
        system.tick();
    QCOMPARE(keepAliveSequences(client.takeQueued()), (QList<quint32> { 1, 1 }));
    QCOMPARE(timedOut.count(), 0);
    system.tick();
    QCOMPARE(timedOut.count(), 1);
}

// Keep-alives and LogStatus commands are accepted on any routing id; an acknowledgement, or a
// stats-sized data packet on another route, is not.
void TestSystem::keepAliveAcceptedWhateverItsRoute()
{
    act::System system(nullptr, 0, ManualTicks);
    QVERIFY(system.accepts(*keepAlive(0, 1)));
    QVERIFY(system.accepts(*command(0x05ABCDEF, cmd::LogStatus)));
    QVERIFY(!system.accepts(*command(route::Capabilities, cmd::Acknowledge)));
    QVERIFY(!system.accepts(*data(route::Logging, 18, QByteArray(204, 0))));
}

using Request = std::function<void(act::System &)>;

// Each row names a request, its command code, word 0 and the four byte parameters. The bytes are
// read apart from word 0, as the LED row shows: word 0 holds 2 while the bytes hold 10, 20, 30 and
// 255.
void TestSystem::requests_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<quint32>("word0");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray none(4, '\0');
    QTest::newRow("system stats") << Request([](act::System &s) { s.requestSystemStats(); })
                                  << quint32(cmd::GetSystemStats) << 0u << none;
    QTest::newRow("erase configuration")
        << Request([](act::System &s) { s.eraseConfiguration(); }) << quint32(cmd::ConfigErase) << 0u << none;
    QTest::newRow("log status") << Request([](act::System &s) { s.requestLogStatus(); })
                                << quint32(cmd::LogStatus) << 0u << none;
    QTest::newRow("erase log") << Request([](act::System &s) { s.eraseLog(); }) << quint32(cmd::LogErase)
                               << 0u << none;
    QTest::newRow("LED colour") << Request([](act::System &s) { s.setLedColour(2, 10, 20, 30, 255); })
                                << quint32(cmd::SetLedColour) << 2u << QByteArray("\x0a\x14\x1e\xff", 4);
    QTest::newRow("preview an extended transmit message on bus 3")
        << Request([](act::System &s) { s.previewMessage(3, 0x18FF0001, true, true); })
        << quint32(cmd::MessagePreview) << 0x18FF0001u << QByteArray("\x01\x01\x01\x03", 4);
    QTest::newRow("preview off") << Request([](act::System &s) { s.disablePreview(); })
                                 << quint32(cmd::MessagePreview) << 0u << none;
    QTest::newRow("bus statistics of bus 5") << Request([](act::System &s) { s.enableBusStats(5); })
                                             << quint32(cmd::BusStats) << 0u << QByteArray("\x05\0\0\0", 4);
    QTest::newRow("bus statistics off") << Request([](act::System &s) { s.disableBusStats(); })
                                        << quint32(cmd::BusStats) << 0u << QByteArray("\xff\0\0\0", 4);
    QTest::newRow("restart") << Request([](act::System &s) { s.restartDevice(); }) << quint32(cmd::Restart)
                             << 0u << none;
    QTest::newRow("apply") << Request([](act::System &s) { s.applyConfiguration(); })
                           << quint32(cmd::ApplyConfig) << 0u << none;
}

void TestSystem::requests()
{
    QFETCH(Request, request);
    QFETCH(quint32, code);
    QFETCH(quint32, word0);
    QFETCH(QByteArray, bytes);
    TCPClient client;
    act::System system(&client, 0, ManualTicks);
    request(system);
    const QList<NetworkMessagePtr> queued = client.takeQueued();
    QCOMPARE(queued.size(), 1);
    const auto sent = commands(queued);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0]->code(), code);
    QCOMPARE(sent[0]->routingId(), quint32(route::System));
    QCOMPARE(sent[0]->param<quint32>(0), word0);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sent[0]->param<quint8>(i), quint8(bytes.at(i)));
}

// Every row targets bus 6. Setting 2 takes an unsigned id up to 2047 in half-word 0 and discards
// 2048 or a signed QVariant. Settings 1, 3 and 4 take a bool in byte 2, and setting 5 discards a
// number. Setting 0 sends nothing, and setting 6 is sent without a value.
void TestSystem::busSetting_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<quint16>("halfWord0");
    QTest::addColumn<quint8>("byte2");
    QTest::newRow("setting 0 sends nothing") << 0 << QVariant(true) << false << quint16(0) << quint8(0);
    QTest::newRow("statistics id 2047") << 2 << QVariant(2047u) << true << quint16(2047) << quint8(0);
    QTest::newRow("statistics id 2048 is discarded")
        << 2 << QVariant(2048u) << false << quint16(0) << quint8(0);
    QTest::newRow("statistics id as a signed number is discarded")
        << 2 << QVariant(100) << false << quint16(0) << quint8(0);
    QTest::newRow("transmit enable on") << 1 << QVariant(true) << true << quint16(0) << quint8(1);
    QTest::newRow("send statistics off") << 3 << QVariant(false) << true << quint16(0) << quint8(0);
    QTest::newRow("termination on") << 4 << QVariant(true) << true << quint16(0) << quint8(1);
    QTest::newRow("bus load as a number is discarded")
        << 5 << QVariant(1u) << false << quint16(0) << quint8(0);
    QTest::newRow("setting 6 goes without a value") << 6 << QVariant(true) << true << quint16(0) << quint8(0);
}

void TestSystem::busSetting()
{
    QFETCH(int, setting);
    QFETCH(QVariant, value);
    QFETCH(bool, sent);
    QFETCH(quint16, halfWord0);
    QFETCH(quint8, byte2);
    TCPClient client;
    act::System system(&client, 0, ManualTicks);
    // The return value tells whether a command was queued.
    QCOMPARE(system.setBusSetting(6, quint8(setting), value), sent);
    const auto queued = commands(client.takeQueued());
    QCOMPARE(queued.size(), sent ? 1 : 0);
    if (!sent)
        return;
    QCOMPARE(queued[0]->code(), quint32(cmd::BusSetting));
    QCOMPARE(queued[0]->param<quint8>(0), quint8(6));
    QCOMPARE(queued[0]->param<quint8>(1), quint8(setting));
    QCOMPARE(queued[0]->param<quint16>(0), halfWord0);
    QCOMPARE(queued[0]->param<quint8>(2), byte2);
}

// Only exactly 204 bytes decode; a payload one byte short or one byte over is an error.
void TestSystem::systemStats_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");
    QTest::newRow("204 bytes") << statsPayload() << QString();
    QTest::newRow("203 bytes") << statsPayload().left(203) << "Invalid device response recieved.";
    QTest::newRow("205 bytes") << statsPayload() + '\0' << "Invalid device response recieved.";
}

void TestSystem::systemStats()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    act::System system(nullptr, 0, ManualTicks);
    QSignalSpy received(&system, &act::System::sysStatsReceived);
    QSignalSpy errors(&system, &act::System::error);
    system.handle(*data(route::System, msg::Data::KindSystemStats, payload));
    QCOMPARE(received.count(), error.isEmpty() ? 1 : 0);
    QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
    const SystemStats stats = system.lastSystemStats();
    if (!error.isEmpty()) {
        QCOMPARE(errors.at(0).at(0).toString(), error);
        // A rejected payload leaves the stored stats at their defaults, so uptime stays 0.
        QCOMPARE(stats.uptime, 0u);
        return;
    }
    QCOMPARE(stats.cpuLoad, 12.5f);
    QCOMPARE(stats.temperature, 41);
    QCOMPARE(stats.uptime, 3661u);
    QCOMPARE(stats.buses[7].rxFrames, 99u);
}

// 80 bytes is accepted; 79 is an error and leaves the stored preview empty.
void TestSystem::messagePreview_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("error");
    QTest::newRow("80 bytes") << 80 << QString();
    QTest::newRow("79 bytes") << 79 << "Invalid data length received in message preview.";
}

void TestSystem::messagePreview()
{
    QFETCH(int, size);
    QFETCH(QString, error);
    act::System system(nullptr, 0, ManualTicks);
    QSignalSpy received(&system, &act::System::msgPrevReceived);
    QSignalSpy errors(&system, &act::System::error);
    QByteArray payload(size, '\x11');
    // The length code is read back from this offset, and data() still returns 64 bytes here.
    payload[MessagePreview::LengthCodeOffset] = 9;
    system.handle(*data(route::System, msg::Data::KindMessagePreview, payload));
    if (!error.isEmpty()) {
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), error);
        QVERIFY(system.lastMessagePreview().isEmpty());
        return;
    }
    QCOMPARE(received.count(), 1);
    QCOMPARE(system.lastMessagePreview().lengthCode(), quint8(9));
    QCOMPARE(system.lastMessagePreview().data(), QByteArray(64, '\x11'));
}

// Entries are encoded 8 bytes apart, so 20 bytes hold two entries plus a 4-byte remainder that
// yields no entry. takeBusStats hands the list over and leaves it empty.
void TestSystem::busStatsEntriesAndRemainder()
{
    act::System system(nullptr, 0, ManualTicks);
    QSignalSpy received(&system, &act::System::busStatsReceived);
    QByteArray payload(20, '\0');
    BusStatsEntry { 0x123, 4, 8 }.encode(payload.data());
    BusStatsEntry { 0x80000100u, 1, 15 }.encode(payload.data() + 8);
    system.handle(*data(route::System, msg::Data::KindBusStats, payload));
    QCOMPARE(received.count(), 1);
    const QList<BusStatsEntry> entries = system.takeBusStats();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].rawId, 0x123u);
    QCOMPARE(entries[0].count, quint8(4));
    QCOMPARE(entries[1].rawId, 0x80000100u);
    QCOMPARE(entries[1].lengthCode, quint8(15));
    QVERIFY(system.takeBusStats().isEmpty());
}

// Feeds full packets, with ids counting up from 0, until MaxBusStatsEntries plus three packets'
// worth of ids have gone in. Only the newest MaxBusStatsEntries remain: the list ends with the
// last id and starts MaxBusStatsEntries ids before it.
void TestSystem::busStatsListIsBounded()
{
    act::System system(nullptr, 0, ManualTicks);
    constexpr int PerMessage = msg::Data::MaxPayload / BusStatsEntry::Size;
    quint32 id = 0;
    while (id < quint32(act::System::MaxBusStatsEntries + 3 * PerMessage)) {
        QByteArray payload(PerMessage * BusStatsEntry::Size, '\0');
        for (int i = 0; i < PerMessage; ++i)
            BusStatsEntry { id++, 1, 8 }.encode(payload.data() + i * BusStatsEntry::Size);
        system.handle(*data(route::System, msg::Data::KindBusStats, payload));
    }
    const QList<BusStatsEntry> entries = system.takeBusStats();
    QCOMPARE(entries.size(), act::System::MaxBusStatsEntries);
    QCOMPARE(entries.last().rawId, id - 1);
    QCOMPARE(entries.first().rawId, id - act::System::MaxBusStatsEntries);
}

// A LogStatus reply with byte 0 = 1, byte 1 = 0 and word 0 = 123456 is reported as (false, true,
// false, 123456); the time-out case reports true in the first place instead.
void TestSystem::logStatusReplyBeforeTheTimeOut()
{
    TCPClient client;
    act::System system(&client, 0, ManualTicks);
    QSignalSpy status(&system, &act::System::logStatus);
    system.requestLogStatus();
    msg::Command reply;
    reply.setRoutingId(route::System);
    reply.setCode(cmd::LogStatus);
    reply.setByte(0, 1);
    reply.setByte(1, 0);
    reply.setWord(0, 123456);
    system.handle(*test::received(reply));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0), (QVariantList { false, true, false, 123456u }));
    // Well past the time-out: the answered request never times out.
    for (int i = 0; i < 4 * act::System::LogStatusTimeoutTicks; ++i)
        system.tick();
    QCOMPARE(status.count(), 1);
}

void TestSystem::logStatusTimesOutOnce()
{
    TCPClient client;
    act::System system(&client, 0, ManualTicks);
    QSignalSpy status(&system, &act::System::logStatus);
    system.requestLogStatus();
    // The whole time-out passes before it is reported: the first tick may come at once.
    for (int i = 0; i < act::System::LogStatusTimeoutTicks; ++i)
        system.tick();
    QCOMPARE(status.count(), 0);
    system.tick();
    QCOMPARE(status.count(), 1);
    // A timed-out request reports true first and zeros elsewhere.
    QCOMPARE(status.at(0), (QVariantList { true, false, false, 0u }));
    for (int i = 0; i < 4 * act::System::LogStatusTimeoutTicks; ++i)
        system.tick();
    QCOMPARE(status.count(), 1);
    // A new request starts a new count.
    system.requestLogStatus();
    for (int i = 0; i < act::System::LogStatusTimeoutTicks; ++i)
        system.tick();
    QCOMPARE(status.count(), 1);
    system.tick();
    QCOMPARE(status.count(), 2);
}

// Acknowledged erases become signals, with logErase carrying true; an acknowledgement of
// GetSystemStats emits neither.
void TestSystem::acknowledgements()
{
    act::System system(nullptr, 0, ManualTicks);
    QSignalSpy erased(&system, &act::System::configErased);
    QSignalSpy logErased(&system, &act::System::logErase);
    system.ack(*acknowledge(route::System, cmd::ConfigErase));
    system.ack(*acknowledge(route::System, cmd::LogErase));
    system.ack(*acknowledge(route::System, cmd::GetSystemStats));
    QCOMPARE(erased.count(), 1);
    QCOMPARE(logErased.count(), 1);
    QCOMPARE(logErased.at(0).at(0).toBool(), true);
}

// Status 5 is named in the message, while the unknown status 500 leaves the name empty. A rejected
// log erase emits logErase(false) and no error, and rejections of other codes are ignored.
void TestSystem::rejections_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<qint32>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("logErased");
    QTest::newRow("configuration erase")
        << quint32(cmd::ConfigErase) << 5 << "Failed to erase configuration: err_flash_busy." << 0;
    QTest::newRow("configuration erase, unnamed error")
        << quint32(cmd::ConfigErase) << 500 << "Failed to erase configuration: ." << 0;
    QTest::newRow("log erase") << quint32(cmd::LogErase) << 55 << QString() << 1;
    QTest::newRow("other code") << quint32(cmd::BusSetting) << 59 << QString() << 0;
}

void TestSystem::rejections()
{
    QFETCH(quint32, code);
    QFETCH(qint32, status);
    QFETCH(QString, error);
    QFETCH(int, logErased);
    act::System system(nullptr, 0, ManualTicks);
    QSignalSpy errors(&system, &act::System::error);
    QSignalSpy logErase(&system, &act::System::logErase);
    system.rejected(*rejection(route::System, code, status));
    QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(errors.at(0).at(0).toString(), error);
    QCOMPARE(logErase.count(), logErased);
    if (logErased)
        QCOMPARE(logErase.at(0).at(0).toBool(), false);
}

// Fahrenheit is not rounded up: 37 °C is 98.6 °F, shown as 98, and -40 is the same on both scales.
// CPU load is rounded to two decimals. Sizes step by 1024 per unit, so 131072 is 128.0 kB;
// usageText's third argument sets the decimals of the used value, and a zero total gives 0.0%. A
// bus load of 1234 is shown in hundredths as 12.34.
void TestSystem::statsTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    SystemStats s;
    s.uptime = 3661;
    QTest::newRow("3661 s") << s.uptimeText() << "1 h 1 m 1 s";
    s.uptime = 3600;
    QTest::newRow("3600 s") << s.uptimeText() << "0 h 60 m 0 s";
    s.uptime = 60;
    QTest::newRow("60 s") << s.uptimeText() << "0 h 0 m 60 s";
    s.temperature = -40;
    QTest::newRow("-40 C") << s.temperatureText() << "-40 °C [-40 °F]";
    s.temperature = 37;
    QTest::newRow("37 C") << s.temperatureText() << "37 °C [98 °F]";
    s.cpuLoad = 7.256f;
    QTest::newRow("CPU") << s.cpuLoadText() << "7.26%";
    QTest::newRow("128 kB") << SystemStats::sizeText(131072) << "128.0 kB";
    QTest::newRow("bytes") << SystemStats::sizeText(1023) << "1023.0 bytes";
    QTest::newRow("mB") << SystemStats::sizeText(3 * 1024 * 1024) << "3.0 mB";
    QTest::newRow("RAM usage") << SystemStats::usageText(65536, 131072, 3) << "64.000 kB / 128.0 kB [50.0%]";
    QTest::newRow("no total") << SystemStats::usageText(0, 0) << "0.0 bytes / 0.0 bytes [0.0%]";
    QTest::newRow("bus load") << SystemStats::busLoadText(1234) << "12.34";
}

void TestSystem::statsTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

QTEST_GUILESS_MAIN(TestSystem)
#include "tst_system.moc"
