/*
 * Drives act::Logging by hand: its TCPClient's queued outgoing messages are taken and decoded with
 * test::commands, while the test feeds it acknowledgements, rejections and unload data packets
 * built by the test helpers. An unload starts with LogBegin, whose acknowledgement gives the
 * packet count; packets are then requested with LogPackets, each request covering two indexes, and
 * LogEnd goes out after the last packet, an error or cancel. completed is emitted only after
 * LogEnd is acknowledged at the end of a full unload. The timer tests pass a third constructor
 * argument of 20 and check against QTest waits of 60 ms.
 */
#include "link/tcpclient.h"
#include "logpackets.h"
#include "ops/logging.h"
#include "ops/logimage.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace vx;
using vx::test::acknowledge;
using vx::test::unloadPacket;

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void fivePackets();
    void repeatedPacketIsFetchedOnce();
    void unexpectedPacket_data();
    void unexpectedPacket();
    void rejection_data();
    void rejection();
    void dataAfterTheEndIsIgnored();
    void emptyLogEndsAtOnce();
    void timeOut();
    void timeOutWhileTheEndIsUnanswered();
    void noTimeOutAfterCompletion();
    void cancelEndsTheUnloadSilently();
    void hugeSizeReservesLittle();
    void accepts_data();
    void accepts();

private:
    // The unload packets' requested indexes (0x1121) and whether the end (0x1122) was sent.
    static QList<quint32> requests(TCPClient &client, bool *ended = nullptr);
    static QByteArray payload(int index) { return QByteArray(8, char('a' + index)); }
};

// Drains the client's queue, so each call sees only what was sent since the previous call; *ended
// is reset first, so it reflects only the commands taken now. A routing id other than 0x06000000
// only logs a warning.
QList<quint32> TestLogging::requests(TCPClient &client, bool *ended)
{
    QList<quint32> indexes;
    if (ended)
        *ended = false;
    for (const QSharedPointer<msg::Command> &command : test::commands(client.takeQueued())) {
        if (command->code() == cmd::LogPackets)
            indexes << command->param<quint32>(0);
        if (command->code() == cmd::LogEnd && ended)
            *ended = true;
        if (command->routingId() != 0x06000000u)
            qWarning("request with routing id %08x", command->routingId());
    }
    return indexes;
}

void TestLogging::fivePackets()
{
    TCPClient client;
    // Five packets of eight bytes, 40 in all.
    act::Logging logging(5 * 8, &client);
    QSignalSpy progress(&logging, &IActivity::progress);
    QSignalSpy completed(&logging, &IActivity::completed);
    logging.start();
    const auto begin = test::commands(client.takeQueued());
    QCOMPARE(begin.size(), 1);
    QCOMPARE(begin.first()->code(), quint32(cmd::LogBegin));
    QCOMPARE(begin.first()->routingId(), 0x06000000u);

    // The unload's own clock runs inside this one, so its rate is at least the rate
    // this one gives.
    QElapsedTimer around;
    around.start();
    // The acknowledgement's word, 5, is the packet count that expected() then reports.
    logging.ack(*acknowledge(route::Logging, cmd::LogBegin, { 5 }));
    QCOMPARE(logging.expected(), 5u);
    // Requests go out in steps of two, one per pair of packets, so five packets need only the
    // indexes 0, 2 and 4.
    QList<quint32> indexes = requests(client);
    bool ended = false;
    for (quint32 i = 0; i < 5; ++i) {
        QVERIFY2(!ended, "the end came before the last packet");
        logging.handle(*unloadPacket(i, payload(int(i))));
        indexes += requests(client, &ended);
    }
    const qint64 aroundNs = around.nsecsElapsed();
    QCOMPARE(indexes, QList<quint32>({ 0, 2, 4 }));
    QVERIFY2(ended, "the end command follows the fifth packet");
    QCOMPARE(logging.received(), 5u);
    // Four progress signals for five packets, the last carrying 32 bytes, 4 × 8, and an empty
    // string.
    QCOMPARE(progress.size(), 4);
    QCOMPARE(progress.last().at(0).toInt(), 4 * 8);
    QCOMPARE(progress.last().at(1).toString(), QString());
    // Receiving every packet is not enough: completed waits for LogEnd's acknowledgement.
    QCOMPARE(completed.size(), 0);
    logging.ack(*acknowledge(route::Logging, cmd::LogEnd));
    QCOMPARE(completed.size(), 1);
    QCOMPARE(logging.buffer(), payload(0) + payload(1) + payload(2) + payload(3) + payload(4));
    // The rate is in KB/s from the outer timing; for example, 40 bytes over 2 ms give 40 / 0.002 /
    // 1024 ≈ 19.5, and the activity's own clock spans less time, so its rate must be at least
    // that.
    const double atLeast = double(logging.buffer().size()) / (double(aroundNs) / 1e9) / 1024;
    QVERIFY2(logging.transferRate() >= atLeast,
        qPrintable(QStringLiteral("%1 KB/s, at least %2 expected").arg(logging.transferRate()).arg(atLeast)));
}

void TestLogging::repeatedPacketIsFetchedOnce()
{
    QList<QByteArray> packets;
    for (quint32 i = 0; i < 5; ++i)
        packets << test::logPacket(100 + i, QByteArray("line ") + char('a' + i) + "\n\n");
    TCPClient client;
    act::Logging logging(5 * 24, &client);
    QSignalSpy errors(&logging, &IActivity::error);
    logging.start();
    logging.ack(*acknowledge(route::Logging, cmd::LogBegin, { 5 }));
    QList<quint32> indexes = requests(client);
    bool ended = false;
    // Index 2 arrives twice in a row; the repeat raises no error and adds no extra request.
    for (quint32 index : { 0u, 1u, 2u, 2u, 3u, 4u }) {
        logging.handle(*unloadPacket(index, packets.at(int(index))));
        indexes += requests(client, &ended);
    }
    QCOMPARE(errors.size(), 0);
    QCOMPARE(indexes, QList<quint32>({ 0, 2, 4 }));
    QVERIFY2(ended, "all five packets were fetched");
    QCOMPARE(logging.received(), 5u);
    const QByteArray image = logging.buffer();
    // The buffer keeps the repeated packet twice, exactly as unloaded.
    QCOMPARE(
        image, packets.at(0) + packets.at(1) + packets.at(2) + packets.at(2) + packets.at(3) + packets.at(4));
    QCOMPARE(
        LogImage::text(LogImage::packets(image)), QByteArray("line a\nline b\nline c\nline d\nline e\n"));
}

void TestLogging::unexpectedPacket_data()
{
    QTest::addColumn<QList<quint32>>("indexes");
    // Rows of unload indexes that break the order: a gap, a step back further than a single
    // repeat, 0xFFFFFFFF before anything was received, and a first packet other than 0.
    QTest::newRow("skipping ahead") << QList<quint32> { 0, 2 };
    QTest::newRow("two back") << QList<quint32> { 0, 1, 2, 0 };
    QTest::newRow("a repeat before the first") << QList<quint32> { 0xFFFFFFFFu };
    QTest::newRow("first packet missing") << QList<quint32> { 1 };
}

void TestLogging::unexpectedPacket()
{
    QFETCH(QList<quint32>, indexes);
    TCPClient client;
    act::Logging logging(100, &client);
    QSignalSpy errors(&logging, &IActivity::error);
    QSignalSpy completed(&logging, &IActivity::completed);
    logging.start();
    logging.ack(*acknowledge(route::Logging, cmd::LogBegin, { 10 }));
    for (quint32 index : indexes)
        logging.handle(*unloadPacket(index, payload(1)));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Unexpected data packet."));
    bool ended = false;
    requests(client, &ended);
    QVERIFY2(ended, "the device is told to end the unload");
    logging.ack(*acknowledge(route::Logging, cmd::LogEnd));
    // After the error and the end's acknowledgement, one more packet neither completes the unload
    // nor adds a second error.
    logging.handle(*unloadPacket(quint32(indexes.size()), payload(2)));
    QCOMPARE(completed.size(), 0);
    QCOMPARE(errors.size(), 1);
}

void TestLogging::rejection_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<quint32>("detail");
    QTest::addColumn<QString>("text");
    // The message prints status, command code and detail as eight lowercase hex digits; -10
    // becomes fffffff6 in two's complement.
    QTest::newRow("begin on a busy log")
        << quint32(cmd::LogBegin) << 53 << 0u << "Error retreiving logging: 00000035 00001120 00000000";
    QTest::newRow("packets out of bounds")
        << quint32(cmd::LogPackets) << 57 << 3u << "Error retreiving logging: 00000039 00001121 00000003";
    QTest::newRow("negative status") << quint32(cmd::LogPackets) << -10 << 0xABCDEF01u
                                     << "Error retreiving logging: fffffff6 00001121 abcdef01";
}

void TestLogging::rejection()
{
    QFETCH(quint32, code);
    QFETCH(int, status);
    QFETCH(quint32, detail);
    QFETCH(QString, text);
    TCPClient client;
    act::Logging logging(100, &client);
    QSignalSpy errors(&logging, &IActivity::error);
    QSignalSpy completed(&logging, &IActivity::completed);
    logging.start();
    // Discards the LogBegin sent by start, so requests sees only what the rejection causes.
    client.takeQueued();
    logging.rejected(*test::rejection(route::Logging, code, status, detail));
    bool ended = false;
    requests(client, &ended);
    // A rejection still tells the device to end the unload.
    QVERIFY(ended);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toString(), text);
    // The end's acknowledgement does not turn the failure into a success.
    logging.ack(*acknowledge(route::Logging, cmd::LogEnd));
    QCOMPARE(completed.size(), 0);
}

void TestLogging::dataAfterTheEndIsIgnored()
{
    TCPClient client;
    act::Logging logging(16, &client);
    QSignalSpy errors(&logging, &IActivity::error);
    QSignalSpy progress(&logging, &IActivity::progress);
    logging.start();
    // Two packets of eight bytes, 16 in all.
    logging.ack(*acknowledge(route::Logging, cmd::LogBegin, { 2 }));
    logging.handle(*unloadPacket(0, payload(0)));
    logging.handle(*unloadPacket(1, payload(1)));
    bool ended = false;
    requests(client, &ended);
    // LogEnd went out after the second packet, which is the last.
    QVERIFY(ended);
    // Index 2 lies past the count and index 1 is a repeat; once the end is sent both are dropped
    // with no error, progress or new command.
    logging.handle(*unloadPacket(2, payload(2)));
    logging.handle(*unloadPacket(1, payload(1)));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(progress.size(), 1);
    QCOMPARE(logging.buffer(), payload(0) + payload(1));
    QVERIFY(test::commands(client.takeQueued()).isEmpty());
}

void TestLogging::emptyLogEndsAtOnce()
{
    TCPClient client;
    // Size 0 and a packet count of 0: the end follows the begin's acknowledgement without any
    // LogPackets request.
    act::Logging logging(0, &client);
    QSignalSpy completed(&logging, &IActivity::completed);
    logging.start();
    client.takeQueued();
    logging.ack(*acknowledge(route::Logging, cmd::LogBegin, { 0 }));
    bool ended = false;
    QCOMPARE(requests(client, &ended), QList<quint32>());
    QVERIFY(ended);
    logging.ack(*acknowledge(route::Logging, cmd::LogEnd));
    QCOMPARE(completed.size(), 1);
    QVERIFY(logging.buffer().isEmpty());
    // With nothing received the rate is reported as exactly zero.
    QCOMPARE(logging.transferRate(), 0.0);
}

void TestLogging::timeOut()
{
    TCPClient client;
    act::Logging logging(100, &client, 20);
    QSignalSpy timedOut(&logging, &IActivity::timedOut);
    logging.start();
    QTRY_COMPARE(timedOut.size(), 1);
    // Once the activity has timed out, restarting the timer brings no second timeout within 60 ms.
    logging.restartTimer();
    QTest::qWait(60);
    QCOMPARE(timedOut.size(), 1);
}

void TestLogging::timeOutWhileTheEndIsUnanswered()
{
    TCPClient client;
    act::Logging logging(8, &client, 20);
    QSignalSpy timedOut(&logging, &IActivity::timedOut);
    logging.start();
    logging.ack(*acknowledge(route::Logging, cmd::LogBegin, { 1 }));
    // One packet is the whole log, so LogEnd goes out; with no acknowledgement for it, the timer
    // still fires.
    logging.handle(*unloadPacket(0, payload(0)));
    QTRY_COMPARE(timedOut.size(), 1);
}

void TestLogging::noTimeOutAfterCompletion()
{
    TCPClient client;
    act::Logging logging(8, &client, 20);
    QSignalSpy timedOut(&logging, &IActivity::timedOut);
    QSignalSpy completed(&logging, &IActivity::completed);
    logging.start();
    logging.ack(*acknowledge(route::Logging, cmd::LogBegin, { 0 }));
    // A zero-packet unload completes on LogEnd's acknowledgement, and the timer must not fire
    // afterwards.
    logging.ack(*acknowledge(route::Logging, cmd::LogEnd));
    QCOMPARE(completed.size(), 1);
    QTest::qWait(60);
    QCOMPARE(timedOut.size(), 0);
}

void TestLogging::cancelEndsTheUnloadSilently()
{
    TCPClient client;
    act::Logging logging(5 * 8, &client, 20);
    QSignalSpy completed(&logging, &IActivity::completed);
    QSignalSpy errors(&logging, &IActivity::error);
    QSignalSpy timedOut(&logging, &IActivity::timedOut);
    QSignalSpy progress(&logging, &IActivity::progress);
    logging.start();
    logging.ack(*acknowledge(route::Logging, cmd::LogBegin, { 5 }));
    logging.handle(*unloadPacket(0, payload(0)));
    client.takeQueued();
    // cancel after one packet sends LogEnd and no further LogPackets.
    logging.cancel();
    bool ended = false;
    QCOMPARE(requests(client, &ended), QList<quint32>());
    QVERIFY(ended);
    // What the device still sends changes nothing, and the end goes out once.
    logging.handle(*unloadPacket(1, payload(1)));
    logging.cancel();
    logging.ack(*acknowledge(route::Logging, cmd::LogEnd));
    QTest::qWait(60);
    QVERIFY(test::commands(client.takeQueued()).isEmpty());
    QCOMPARE(progress.size(), 1);
    // No outcome signal of any kind: a cancelled unload ends silently, even after the end is
    // acknowledged.
    QCOMPARE(completed.size() + errors.size() + timedOut.size(), 0);
}

void TestLogging::hugeSizeReservesLittle()
{
    // A null client is enough since nothing is started; a stated size of 0xFFFFFFFF must not be
    // reserved up front, so capacity stays within MaxReserve.
    act::Logging logging(0xFFFFFFFFu, nullptr);
    QVERIFY(logging.buffer().capacity() <= act::Logging::MaxReserve);
}

void TestLogging::accepts_data()
{
    QTest::addColumn<quint32>("routingId");
    QTest::addColumn<bool>("accepted");
    // In these rows ids whose top byte is 0x06 are accepted whatever the lower bytes hold, while
    // 0x05 and 0x07 are not.
    QTest::newRow("its class") << 0x06000000u << true;
    QTest::newRow("low bytes set") << 0x06123456u << true;
    QTest::newRow("system class") << 0x05000000u << false;
    QTest::newRow("firmware class") << 0x07000000u << false;
}

void TestLogging::accepts()
{
    QFETCH(quint32, routingId);
    QFETCH(bool, accepted);
    act::Logging logging(0, nullptr);
    // The same routing id gives the same answer for an acknowledgement and for a data message.
    QCOMPARE(logging.accepts(*acknowledge(routingId, cmd::LogBegin)), accepted);
    QCOMPARE(logging.accepts(*test::data(routingId, 17, QByteArray(4, 'x'))), accepted);
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
