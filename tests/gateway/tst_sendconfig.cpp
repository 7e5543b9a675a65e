/*
 * Drives act::SendConfig against a TCPClient whose outgoing queue the tests drain with takeQueued.
 * The tests check the order of commands and data packets, the bytes and announcement words that
 * reach the gateway, and the progress, error, completion and time-out signals. The Gateway helper
 * answers each queued message with the acknowledgement the activity waits for, so a single run
 * call carries a whole transfer. Other tests feed single acks, rejections or commands by hand to
 * stop the activity at a chosen step. ConfigBlock's padding and CRC are checked on their own.
 */
#include "support/devicemessages.h"

#include "app/crc32.h"
#include "app/trace.h"
#include "link/msg_data.h"
#include "link/tcpclient.h"
#include "ops/sendconfig.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx;
using vx::test::acknowledge;
using vx::test::command;
using vx::test::LongTimeout;
using vx::test::rejection;

namespace {

// What the activity queued, one word each: "open", "announce", "begin 1", "data 1416",
// "sent", "end".
QStringList describe(const QList<NetworkMessagePtr> &queued)
{
    // Unknown command codes fall back to their hex code, so an unexpected command shows up in a
    // failed comparison instead of vanishing.
    return test::describe(
        queued, route::SendConfig,
        [](const msg::Command &c) {
            switch (c.code()) {
            case cmd::ConfigOpen:
                return QStringLiteral("open");
            case cmd::ConfigAnnounce:
                return QStringLiteral("announce");
            case cmd::ConfigBlockBegin:
                // The block index is the first byte parameter of the begin command.
                return QStringLiteral("begin %1").arg(c.param<quint8>(0));
            case cmd::ConfigBlocksSent:
                return QStringLiteral("sent");
            case cmd::ConfigEnd:
                return QStringLiteral("end");
            default:
                return QString::number(c.code(), 16);
            }
        },
        [](const msg::Data &d) { return QStringLiteral("data %1").arg(d.payloadLength()); });
}

// Plays a gateway that acknowledges everything as it should until the activity stops
// sending; returns what was sent and keeps the data bytes per block.
struct Gateway {
    TCPClient client;
    QStringList sent;
    // Indexed by the number in the latest ConfigBlockBegin; index 0 only collects data that
    // arrives before any begin.
    QByteArray blocks[3];
    int block = 0;
    // Announcements are kept so tests can read their words after the run.
    QList<msg::Command *> announcements;
    // Holds every queued message so the Command pointers in announcements stay usable after the
    // batch they arrived in is dropped.
    QList<NetworkMessagePtr> keep;

    void run(act::SendConfig &activity)
    {
        // Each ack may queue the next step, so the queue is drained again until an ack leads to
        // nothing new; once the activity stops sending, the loop ends.
        for (QList<NetworkMessagePtr> queued = client.takeQueued(); !queued.isEmpty();
             queued = client.takeQueued()) {
            sent += describe(queued);
            keep += queued;
            for (const NetworkMessagePtr &m : std::as_const(queued)) {
                if (auto *d = qobject_cast<msg::Data *>(m.data())) {
                    blocks[block].append(d->payload(), d->payloadLength());
                    // Data is acknowledged with code 0 and the payload length as a word, which the
                    // activity compares against the length it sent.
                    activity.ack(*acknowledge(route::SendConfig, 0, { quint32(d->payloadLength()) }));
                    continue;
                }
                auto *c = qobject_cast<msg::Command *>(m.data());
                if (c->code() == cmd::ConfigAnnounce)
                    announcements << c;
                if (c->code() == cmd::ConfigBlockBegin)
                    block = c->param<quint8>(0);
                // Every command gets a plain acknowledgement of its own code, including codes this
                // helper does not otherwise look at.
                activity.ack(*acknowledge(route::SendConfig, c->code()));
            }
        }
    }
};

// Collects the debug trace written while action runs.
QString traced(const std::function<void()> &action)
{
    QString out;
    QObject context;
    QObject::connect(
        TraceSink::instance(), &TraceSink::do_debug, &context, [&](const QString &line) { out += line; },
        Qt::DirectConnection);
    action();
    return out;
}

} // namespace

class TestSendConfig : public QObject
{
    Q_OBJECT
private slots:
    void blocksArePaddedWithAA();
    void bothBlocksInOrder();
    void withoutBlock1();
    void block2832GoesInTwoPackets();
    void preparationProgressThenSending();
    void sizeMismatchAborts();
    void unknownAcknowledgementAborts();
    void rejectionAborts();
    void nothingToSend();
    void stopSendsEndOnce();
    void lateAcknowledgementAfterStopSendsNothing();
    void timeOutOnlyWhileNotEnded();
};

// Worked example: 5 bytes pad to 8 with 0xAA, and the CRC covers the padded bytes; an empty block
// gets no padding, no packets to speak of and a CRC of 0.
void TestSendConfig::blocksArePaddedWithAA()
{
    const ConfigBlock block(QByteArray("12345"));
    QCOMPARE(block.size, 5u);
    QCOMPARE(block.paddedSize, 8u);
    QCOMPARE(block.data, QByteArray("12345\xAA\xAA\xAA"));
    QCOMPARE(block.crc, crc32(QByteArray("12345\xAA\xAA\xAA")));
    QCOMPARE(block.packetCount, 1u);
    const ConfigBlock empty { QByteArray() };
    QCOMPARE(empty.paddedSize, 0u);
    QCOMPARE(empty.crc, 0u);
    QVERIFY(empty.data.isEmpty());
}

// 1500 user bytes are already a multiple of 4 and split into packets of 1416 + 84; the 5-byte
// image pads to 8 and fits one packet. Announcement words 0-2 describe block 1 (size, padded size,
// CRC) and words 3-5 describe block 2. Progress runs from 0 to 1500 + 8 = 1508.
void TestSendConfig::bothBlocksInOrder()
{
    Gateway gw;
    const QByteArray user(1500, 'u');
    const QByteArray image("12345");
    act::SendConfig activity(user, image, &gw.client, LongTimeout);
    QSignalSpy completed(&activity, &act::SendConfig::completed);
    QSignalSpy progress(&activity, &act::SendConfig::progress);
    activity.start();
    gw.run(activity);
    QCOMPARE(gw.sent,
        (QStringList { "open", "announce", "begin 1", "data 1416", "data 84", "begin 2", "data 8", "sent" }));
    QCOMPARE(gw.blocks[1], user);
    QCOMPARE(gw.blocks[2], QByteArray("12345\xAA\xAA\xAA"));
    msg::Command *announce = gw.announcements.first();
    QCOMPARE(announce->param<quint32>(0), 1500u);
    QCOMPARE(announce->param<quint32>(1), 1500u);
    QCOMPARE(announce->param<quint32>(2), crc32(user));
    QCOMPARE(announce->param<quint32>(3), 5u);
    QCOMPARE(announce->param<quint32>(4), 8u);
    QCOMPARE(announce->param<quint32>(5), crc32(QByteArray("12345\xAA\xAA\xAA")));
    QCOMPARE(completed.count(), 1);
    QVERIFY(activity.ended());
    QCOMPARE(progress.first(), (QVariantList { 0, "Sending..." }));
    QCOMPARE(progress.last(), (QVariantList { 1508, "" }));
    // Once the transfer has ended, stop queues no end command.
    activity.stop();
    QVERIFY(gw.client.takeQueued().isEmpty());
}

// An empty user block is skipped entirely: no "begin 1", and zeros in its announcement words. The
// 10-byte image pads to 12.
void TestSendConfig::withoutBlock1()
{
    Gateway gw;
    act::SendConfig activity(QByteArray(), QByteArray(10, 'i'), &gw.client, LongTimeout);
    activity.start();
    gw.run(activity);
    QCOMPARE(gw.sent, (QStringList { "open", "announce", "begin 2", "data 12", "sent" }));
    msg::Command *announce = gw.announcements.first();
    QCOMPARE(announce->param<quint32>(0), 0u);
    QCOMPARE(announce->param<quint32>(1), 0u);
    QCOMPARE(announce->param<quint32>(2), 0u);
    QCOMPARE(announce->param<quint32>(3), 10u);
}

// 2832 is exactly two full packets of 1416 bytes. The trace must describe both blocks, the packet
// size and the acknowledged code, written in decimal.
void TestSendConfig::block2832GoesInTwoPackets()
{
    Gateway gw;
    const QString trace = traced([&] {
        act::SendConfig activity(
            QByteArray(2 * msg::Data::MaxPayload, 'a'), QByteArray(), &gw.client, LongTimeout);
        activity.start();
        gw.run(activity);
    });
    QCOMPARE(gw.sent, (QStringList { "open", "announce", "begin 1", "data 1416", "data 1416", "sent" }));
    QVERIFY2(trace.contains("User Config:\n  Size: 2832\n  Req Size: 2832\n  Chunks: 2\n  CRC: "),
        qPrintable(trace));
    QVERIFY(trace.contains("Dev Config:\n  Size: 0\n  Req Size: 0\n  Chunks: 0\n  CRC: 00000000\n"));
    QVERIFY(trace.contains("Packet size: 1416"));
    QVERIFY(trace.contains("vx::act::SendConfig::ack: 4375"));
}

// After the open is acknowledged, the activity waits for the announcement ack. A ConfigProgress
// command in between reports its first word as progress with an empty text and stores its second
// word as the device maximum. The announcement ack ends preparation and restarts progress at 0
// with "Sending...".
void TestSendConfig::preparationProgressThenSending()
{
    TCPClient client;
    act::SendConfig activity(QByteArray(), QByteArray(100, 'i'), &client, LongTimeout);
    QSignalSpy progress(&activity, &act::SendConfig::progress);
    activity.start();
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigOpen));
    QVERIFY(activity.preparing());
    activity.handle(*command(route::SendConfig, cmd::ConfigProgress, { 3, 40 }));
    QCOMPARE(activity.deviceMaximum(), 40u);
    QCOMPARE(progress.takeFirst(), (QVariantList { 3, "" }));
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigAnnounce));
    QVERIFY(!activity.preparing());
    QCOMPARE(progress.takeFirst(), (QVariantList { 0, "Sending..." }));
    QCOMPARE(activity.devicePaddedSize(), 100u);
    QCOMPARE(activity.userPaddedSize(), 0u);
}

// The ack for the 100-byte packet claims 99 bytes, so the activity gives up with an error and
// sends end itself. The earlier takeQueued discards the data packet.
void TestSendConfig::sizeMismatchAborts()
{
    TCPClient client;
    act::SendConfig activity(QByteArray(), QByteArray(100, 'i'), &client, LongTimeout);
    QSignalSpy errors(&activity, &act::SendConfig::error);
    activity.start();
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigOpen));
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigAnnounce));
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigBlockBegin));
    // Drops open, announce and the 100-byte data packet so only what follows the bad ack is
    // checked.
    client.takeQueued();
    activity.ack(*acknowledge(route::SendConfig, 0, { 99 }));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), "Size mismatch while sending data.");
    QCOMPARE(describe(client.takeQueued()), QStringList { "end" });
    QVERIFY(activity.ended());
}

// An acknowledgement for a code outside the transfer ends it with an error and an end command.
void TestSendConfig::unknownAcknowledgementAborts()
{
    TCPClient client;
    act::SendConfig activity(QByteArray("x"), QByteArray(), &client, LongTimeout);
    QSignalSpy errors(&activity, &act::SendConfig::error);
    activity.start();
    client.takeQueued();
    activity.ack(*acknowledge(route::SendConfig, cmd::GetSystemStats));
    QCOMPARE(errors.at(0).at(0).toString(), "Unknown command.");
    QCOMPARE(describe(client.takeQueued()), QStringList { "end" });
}

// Rejection status 20 is shown by name, followed by the rejected code in decimal and the detail
// word. The end command goes out once; the later stop adds nothing.
void TestSendConfig::rejectionAborts()
{
    TCPClient client;
    act::SendConfig activity(QByteArray("x"), QByteArray(), &client, LongTimeout);
    QSignalSpy errors(&activity, &act::SendConfig::error);
    activity.start();
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigOpen));
    client.takeQueued();
    activity.rejected(*rejection(route::SendConfig, cmd::ConfigAnnounce, 20, 7));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), "Fatal error: err_flash_cfg_crc_err 4375 7");
    QCOMPARE(describe(client.takeQueued()), QStringList { "end" });
    activity.stop();
    QVERIFY(client.takeQueued().isEmpty());
}

// With both blocks empty, the activity reports an error after the announcement ack but neither
// ends nor sends end; that is left to stop.
void TestSendConfig::nothingToSend()
{
    TCPClient client;
    act::SendConfig activity(QByteArray(), QByteArray(), &client, LongTimeout);
    QSignalSpy errors(&activity, &act::SendConfig::error);
    activity.start();
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigOpen));
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigAnnounce));
    QCOMPARE(errors.at(0).at(0).toString(), "Nothing to send?");
    QCOMPARE(describe(client.takeQueued()), (QStringList { "open", "announce" }));
    QVERIFY(!activity.ended());
    activity.stop();
    QCOMPARE(describe(client.takeQueued()), QStringList { "end" });
}

// Only open was queued before stop; a second stop must not queue a second end.
void TestSendConfig::stopSendsEndOnce()
{
    TCPClient client;
    act::SendConfig activity(QByteArray(5000, 'u'), QByteArray(), &client, LongTimeout);
    activity.start();
    activity.stop();
    activity.stop();
    QCOMPARE(describe(client.takeQueued()), (QStringList { "open", "end" }));
}

// A data ack arriving after stop is ignored: it produces no further data packet and no progress.
void TestSendConfig::lateAcknowledgementAfterStopSendsNothing()
{
    TCPClient client;
    act::SendConfig activity(QByteArray(5000, 'u'), QByteArray(), &client, LongTimeout);
    QSignalSpy progress(&activity, &act::SendConfig::progress);
    activity.start();
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigOpen));
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigAnnounce));
    activity.ack(*acknowledge(route::SendConfig, cmd::ConfigBlockBegin));
    client.takeQueued();
    progress.clear();
    activity.stop();
    activity.ack(*acknowledge(route::SendConfig, 0, { msg::Data::MaxPayload }));
    QCOMPARE(describe(client.takeQueued()), QStringList { "end" });
    QCOMPARE(progress.count(), 0);
}

// With a 50 ms time-out, the activity times out while waiting for the open ack. After the gateway
// completes the transfer, restartTimer must not arm a time-out for an ended activity.
void TestSendConfig::timeOutOnlyWhileNotEnded()
{
    Gateway gw;
    act::SendConfig activity(QByteArray("x"), QByteArray(), &gw.client, 50);
    QSignalSpy timedOut(&activity, &act::SendConfig::timedOut);
    activity.start();
    QTRY_COMPARE(timedOut.count(), 1);
    gw.run(activity);
    QVERIFY(activity.ended());
    activity.restartTimer();
    QTest::qWait(200);
    QCOMPARE(timedOut.count(), 1);
}

QTEST_GUILESS_MAIN(TestSendConfig)
#include "tst_sendconfig.moc"
