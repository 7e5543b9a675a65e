/*
 * Drives a simulator Session directly with wire bytes, without sockets, and checks what it sends
 * back by cutting the output with the program's own MessageReader. Each test builds a GatewayState
 * and a FaultPlan, hands both to a Session, then feeds requests through receive(), which returns
 * the reply bytes for the messages that call completed. The FaultPlan settings (drop after n
 * messages, stall after n, a spoiled CRC by message kind, a garbage header before each reply) are
 * set before the Session is built. The tests check how each setting shapes the reply stream and
 * closeRequested(), and a last test checks the text given to the verbose line callback.
 */
#include "link/commandcodes.h"
#include "link/messagereader.h"
#include "link/msg_capabilities.h"
#include "link/msg_command.h"
#include "link/msg_keepalive.h"
#include "sim/faultplan.h"
#include "sim/gatewaystate.h"
#include "sim/session.h"
#include "support/devicemessages.h"

#include "app/trace.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx;
using vx::sim::FaultPlan;
using vx::sim::GatewayIdentity;
using vx::sim::GatewayState;
using vx::sim::Session;

namespace {

// A GetCapabilities command on the capabilities route; the session answers it with one
// Capabilities message, 68 bytes as garbageHeaderPrecedesEveryReply counts them.
QByteArray capabilitiesRequest()
{
    return test::commandBytes(route::Capabilities, cmd::GetCapabilities);
}

// What the program's reader makes of the simulator's bytes: the message kinds in order,
// and whether each passes its integrity check.
struct Received {
    QStringList kinds;
    QList<bool> valid;
    std::vector<std::unique_ptr<INetworkMessage>> messages;
};

// All bytes go to one fresh MessageReader in a single call, so only whole messages come back; the
// three lists stay index-aligned, and the messages are kept so a test can cast one and read its
// fields.
Received readBack(const QByteArray &bytes)
{
    Received r;
    MessageReader reader;
    for (auto &m : reader.feed(bytes.constData(), bytes.size())) {
        r.kinds << m->typeName();
        r.valid << m->isValid();
        r.messages.push_back(std::move(m));
    }
    return r;
}

// One receive call with the whole buffer; returns what the session answers to it.
QByteArray feedWhole(Session &session, const QByteArray &bytes)
{
    return session.receive(bytes.constData(), bytes.size());
}

} // namespace

class TestSimSession : public QObject
{
    Q_OBJECT

private slots:
    // Chunk 0 stands for the whole input in one call; 1 and 7 split messages across calls, so the
    // session must carry partial messages over from one receive to the next.
    void streamCutting_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("all at once") << 0;
        QTest::newRow("one byte at a time") << 1;
        QTest::newRow("seven bytes at a time") << 7;
    }

    void streamCutting()
    {
        QFETCH(int, chunk);
        GatewayState state { GatewayIdentity() };
        FaultPlan faults;
        Session session(state, faults);
        const QByteArray in = test::keepAliveBytes(5) + capabilitiesRequest() + test::keepAliveBytes(6);
        QByteArray out;
        // With chunk 0 the step is the whole length, so the loop runs once.
        const int step = chunk ? chunk : int(in.size());
        for (int i = 0; i < in.size(); i += step)
            out += session.receive(in.constData() + i, std::min<qsizetype>(step, in.size() - i));
        const Received r = readBack(out);
        QCOMPARE(r.kinds,
            (QStringList { QStringLiteral("vx::msg::KeepAlive"), QStringLiteral("vx::msg::Capabilities"),
                QStringLiteral("vx::msg::KeepAlive") }));
        QCOMPARE(r.valid, (QList<bool> { true, true, true }));
        // The third reply carries sequence number 6 from the second keep-alive, so replies stay
        // matched to their requests whatever the cutting.
        QCOMPARE(static_cast<msg::KeepAlive *>(r.messages[2].get())->sequenceNumber(), 6u);
        // Three requests counted however the input was cut.
        QCOMPARE(session.receivedCount(), 3);
        QVERIFY(!session.closeRequested());
    }

    void messageWithBadCrcIsDropped()
    {
        GatewayState state { GatewayIdentity() };
        FaultPlan faults;
        Session session(state, faults);
        QByteArray bad = test::keepAliveBytes(1);
        // Flipping the low bit of byte 20 changes the first keep-alive without updating its CRC.
        bad[20] = char(bad[20] ^ 0x01);
        // Only the intact second keep-alive is answered, and a keep-alive's reply is byte for byte
        // its request.
        QVERIFY(feedWhole(session, bad + test::keepAliveBytes(2)) == test::keepAliveBytes(2));
    }

    // dropAfter 0 asks to close as soon as the session exists; n above zero answers n messages and
    // then asks to close.
    void dropAfter_data()
    {
        QTest::addColumn<int>("dropAfter");
        QTest::addColumn<int>("answered");
        QTest::addColumn<bool>("closedAtOnce");
        QTest::newRow("0: closed on connect") << 0 << 0 << true;
        QTest::newRow("1: first message answered, then closed") << 1 << 1 << false;
        QTest::newRow("2: two answered") << 2 << 2 << false;
    }

    void dropAfter()
    {
        QFETCH(int, dropAfter);
        QFETCH(int, answered);
        QFETCH(bool, closedAtOnce);
        GatewayState state { GatewayIdentity() };
        FaultPlan faults;
        faults.setDropAfter(dropAfter);
        Session session(state, faults);
        // Already true at construction only when dropAfter is 0.
        QCOMPARE(session.closeRequested(), closedAtOnce);
        const QByteArray out
            = feedWhole(session, test::keepAliveBytes(1) + test::keepAliveBytes(2) + test::keepAliveBytes(3));
        QCOMPARE(readBack(out).kinds.size(), answered);
        QVERIFY(session.closeRequested());
        // Once closing, further input draws no reply at all.
        QVERIFY(feedWhole(session, test::keepAliveBytes(4)).isEmpty());
    }

    // After one answered message the session takes input but answers nothing more, and unlike
    // dropAfter it does not ask to close.
    void stallAfter()
    {
        GatewayState state { GatewayIdentity() };
        FaultPlan faults;
        faults.setStallAfter(1);
        Session session(state, faults);
        QCOMPARE(
            feedWhole(session, test::keepAliveBytes(1) + test::keepAliveBytes(2)), test::keepAliveBytes(1));
        QVERIFY(feedWhole(session, capabilitiesRequest()).isEmpty());
        QVERIFY(!session.closeRequested());
    }

    // A kind named in the plan gets its reply's CRC spoiled: the program's reader marks such
    // capabilities and keep-alive replies invalid yet still accepts a command reply, and a reply
    // of a kind not named stays valid.
    void corruptCrc_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("replyKind");
        QTest::addColumn<bool>("validForTheProgram");
        QTest::newRow("capabilities: refused") << QStringLiteral("capabilities") << capabilitiesRequest()
                                               << QStringLiteral("vx::msg::Capabilities") << false;
        QTest::newRow("keepalive: refused") << QStringLiteral("keepalive") << test::keepAliveBytes(9)
                                            << QStringLiteral("vx::msg::KeepAlive") << false;
        QTest::newRow("command: still accepted") << QStringLiteral("command") << [] {
            msg::Command c;
            c.setCode(0x4242);
            return test::wire(c);
        }() << QStringLiteral("vx::msg::Command") << true;
        QTest::newRow("other kind untouched") << QStringLiteral("command") << capabilitiesRequest()
                                              << QStringLiteral("vx::msg::Capabilities") << true;
    }

    void corruptCrc()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, request);
        QFETCH(QString, replyKind);
        QFETCH(bool, validForTheProgram);
        GatewayState state { GatewayIdentity() };
        FaultPlan faults;
        QVERIFY(faults.addCorruptKind(kind));
        Session session(state, faults);
        const Received r = readBack(feedWhole(session, request));
        QCOMPARE(r.kinds, QStringList { replyKind });
        // Each request here draws exactly one reply, so the first validity flag is the one that
        // matters.
        QCOMPARE(r.valid.constFirst(), validForTheProgram);
    }

    void garbageHeaderPrecedesEveryReply()
    {
        GatewayState state { GatewayIdentity() };
        FaultPlan faults;
        faults.setGarbageHeader(true);
        Session session(state, faults);
        const QByteArray out = feedWhole(session, test::keepAliveBytes(1) + capabilitiesRequest());
        // 20 bytes of garbage, the 24-byte keep-alive reply, 20 more bytes of garbage, then the
        // 68-byte capabilities reply.
        QCOMPARE(out.size(), 20 + 24 + 20 + 68);
        QCOMPARE(out.left(20), FaultPlan::garbage());
        // The second garbage block starts at 44 = 20 + 24, right after the first reply.
        QCOMPARE(out.mid(44, 20), FaultPlan::garbage());
        // The reader gets past both garbage blocks and still recovers both replies with good CRCs.
        const Received r = readBack(out);
        QCOMPARE(r.kinds,
            (QStringList { QStringLiteral("vx::msg::KeepAlive"), QStringLiteral("vx::msg::Capabilities") }));
        QCOMPARE(r.valid, (QList<bool> { true, true }));
    }

    void garbageIsABadHeader()
    {
        const QByteArray g = FaultPlan::garbage();
        QCOMPARE(g.size(), 20);
        QCOMPARE(g.left(4), QByteArray::fromHex("deadbeef"));
        const MessageHeader header = MessageHeader::fromBytes(g.constData());
        // The spy is set up before createMessage so its single debug trace is caught.
        QSignalSpy trace(TraceSink::instance(), &TraceSink::do_debug);
        QVERIFY(!QScopedPointer<INetworkMessage>(header.createMessage()));
        QCOMPARE(trace.size(), 1);
        // The first four bytes de ad be ef read little-endian show up in the trace as efbeadde.
        QCOMPARE(trace.at(0).at(0).toString(), QStringLiteral("Bad header: efbeadde"));
        QCOMPARE(header.skippablePayload(), -1);
    }

    // Names match in any case, "data" covers kinds 18 through 255, decimal and 0x numbers are
    // accepted from 1 to 255, and 0, 256 or an unknown name is refused.
    void corruptKindNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("kind");
        QTest::newRow("keepalive") << QStringLiteral("keepalive") << true << 1;
        QTest::newRow("Command, any case") << QStringLiteral("Command") << true << 2;
        QTest::newRow("capabilities") << QStringLiteral("capabilities") << true << 3;
        QTest::newRow("data covers 18") << QStringLiteral("data") << true << 18;
        QTest::newRow("data covers 255") << QStringLiteral("data") << true << 255;
        QTest::newRow("number") << QStringLiteral("19") << true << 19;
        QTest::newRow("hex number") << QStringLiteral("0x14") << true << 20;
        QTest::newRow("zero") << QStringLiteral("0") << false << 0;
        QTest::newRow("too big") << QStringLiteral("256") << false << 0;
        QTest::newRow("unknown name") << QStringLiteral("stats") << false << 0;
    }

    void corruptKindNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, kind);
        FaultPlan faults;
        QCOMPARE(faults.addCorruptKind(text), accepted);
        if (accepted)
            QVERIFY(faults.corrupts(quint8(kind)));
        // A kind not asked for stays untouched: kind 1 is checked, or kind 2 when kind 1 was the
        // one added.
        QVERIFY(!faults.corrupts(accepted && kind == 1 ? 2 : 1));
    }

    // The callback gets one recv and one send line per message, in order; keepAliveBytes(7, 0)
    // puts route 0 in the keep-alive, hence route 0x00000000.
    void verboseLines()
    {
        GatewayState state { GatewayIdentity() };
        FaultPlan faults;
        QStringList lines;
        Session session(state, faults, [&](const QString &l) { lines << l; });
        feedWhole(session, test::keepAliveBytes(7, 0) + capabilitiesRequest());
        QCOMPARE(lines,
            (QStringList { QStringLiteral("recv KeepAlive seq 7 route 0x00000000"),
                QStringLiteral("send KeepAlive seq 7 route 0x00000000"),
                QStringLiteral("recv Command 0x1111 word0 0x0 route 0x02000000"),
                QStringLiteral("send Capabilities route 0x02000000") }));
    }
};

QTEST_GUILESS_MAIN(TestSimSession)
#include "tst_simsession.moc"
