/*
 * Tests the Capabilities activity end to end with the simulator: the request the activity queues
 * on a TCPClient is encoded, parsed back, answered by a fresh GatewayState, and the answer parsed
 * again before the activity handles it. The resulting 68-byte message then feeds a Gateway whose
 * version, bus counts and limits must match the identity handed to the simulator. Other cases
 * cover which messages the activity accepts, its trace text, time-out handling, and that only the
 * first outcome is reported.
 */
#include "app/trace.h"
#include "link/capabilities.h"
#include "link/commandcodes.h"
#include "link/gateway.h"
#include "link/messagereader.h"
#include "link/msg_capabilities.h"
#include "link/msg_command.h"
#include "link/msg_keepalive.h"
#include "link/tcpclient.h"
#include "sim/gatewaystate.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace {

// What the program's connection thread would make of a message the simulator sends.
std::unique_ptr<INetworkMessage> overTheWire(INetworkMessage &message)
{
    // finalize runs before data() and length() are read, so the reader gets the complete encoded
    // bytes.
    message.finalize();
    MessageReader reader;
    auto messages = reader.feed(message.data(), message.length());
    // Anything but exactly one valid message yields null, so a test fails at its QVERIFY on the
    // result rather than at a later comparison.
    if (messages.size() != 1 || !messages.front()->isValid())
        return nullptr;
    return std::move(messages.front());
}

sim::GatewayIdentity identity(quint8 buses)
{
    sim::GatewayIdentity id;
    // The tests expect this version as the text "2.4.1b317", the fourth number following the b.
    id.version = { 2, 4, 1, 317 };
    id.buses = buses;
    id.maxTx = 100;
    id.maxRx = 200;
    id.maxSignals = 3000;
    id.logging = true;
    return id;
}

// The simulator's answer to the request the activity queued.
std::unique_ptr<INetworkMessage> answer(TCPClient &client, const sim::GatewayIdentity &id)
{
    // The activity must have queued exactly one message; none or more yields null.
    const QList<NetworkMessagePtr> queued = client.takeQueued();
    if (queued.size() != 1)
        return nullptr;
    auto request = overTheWire(*queued.front());
    if (!request)
        return nullptr;
    // A new GatewayState per call, so nothing from an earlier answer carries over.
    sim::GatewayState gateway(id);
    const sim::GatewayState::Replies replies = gateway.receive(*request);
    // The Capabilities request must produce exactly one reply.
    if (replies.size() != 1)
        return nullptr;
    return overTheWire(*replies.front());
}

} // namespace

class TestCapabilities : public QObject
{
    Q_OBJECT

private slots:
    void requestIsCommand1111OnRoute2()
    {
        TCPClient client;
        act::Capabilities query(&client);
        query.request();
        const QList<NetworkMessagePtr> queued = client.takeQueued();
        QCOMPARE(queued.size(), 1);
        auto *command = qobject_cast<msg::Command *>(queued.front().data());
        QVERIFY(command);
        QCOMPARE(command->code(), 0x1111u);
        QCOMPARE(command->routingId(), 0x02000000u);
        query.stopTimer();
    }

    void accepts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("routingId");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Capabilities, class 2") << 3 << 0x02000000u << true;
        // Only the top byte of the routing id selects the class; the low 24 bits are ignored.
        QTest::newRow("Capabilities, class 2 with low bytes") << 3 << 0x02FFFFFFu << true;
        QTest::newRow("Capabilities, class 3") << 3 << 0x03000000u << false;
        QTest::newRow("Capabilities, routing id 0") << 3 << 0u << false;
        // Class 2 alone is not enough: a Command or KeepAlive there is refused, only a
        // Capabilities message is accepted.
        QTest::newRow("Command, class 2") << 2 << 0x02000000u << false;
        QTest::newRow("KeepAlive, class 2") << 1 << 0x02000000u << false;
    }

    void accepts()
    {
        QFETCH(int, kind);
        QFETCH(quint32, routingId);
        QFETCH(bool, accepted);
        TCPClient client;
        act::Capabilities query(&client);
        QScopedPointer<INetworkMessage> message;
        if (kind == 3)
            message.reset(new msg::Capabilities);
        else if (kind == 2)
            message.reset(new msg::Command);
        else
            message.reset(new msg::KeepAlive);
        message->setRoutingId(routingId);
        QCOMPARE(query.accepts(*message), accepted);
    }

    void simulatorAnswerCompletesTheQuery_data()
    {
        QTest::addColumn<int>("buses");
        QTest::addColumn<int>("recordedBuses");
        QTest::newRow("Varo") << 8 << 8;
        QTest::newRow("Lumo") << 3 << 3;
        QTest::newRow("no buses") << 0 << 0;
        // The recorded bus count is capped at 8 while busCount reports the full number, up to 255.
        QTest::newRow("more buses than statistics records") << 9 << 8;
        QTest::newRow("255 buses") << 255 << 8;
    }

    void simulatorAnswerCompletesTheQuery()
    {
        QFETCH(int, buses);
        QFETCH(int, recordedBuses);
        TCPClient client;
        act::Capabilities query(&client);
        QSignalSpy completed(&query, &IActivity::completed);
        QSignalSpy timedOut(&query, &IActivity::timedOut);
        query.request();
        const auto reply = answer(client, identity(quint8(buses)));
        QVERIFY(reply);
        QVERIFY(query.accepts(*reply));
        query.handle(*reply);
        QCOMPARE(completed.size(), 1);
        query.stopTimer();

        // The activity keeps the reply's first 68 bytes, which setCapabilities then takes as a
        // whole.
        QCOMPARE(query.message(), QByteArray(reply->data(), 68));
        Gateway gateway { Device() };
        QVERIFY(!gateway.hasCapabilities());
        QVERIFY(gateway.setCapabilities(query.message()));
        QVERIFY(gateway.hasCapabilities());
        QCOMPARE(gateway.version().toString(), QStringLiteral("2.4.1b317"));
        QCOMPARE(gateway.busCount(), buses);
        QCOMPARE(gateway.recordedBusCount(), recordedBuses);
        QCOMPARE(gateway.capabilities().maxTx, quint16(100));
        QCOMPARE(gateway.capabilities().maxRx, quint16(200));
        QCOMPARE(gateway.capabilities().maxSignals, quint16(3000));
        QVERIFY(gateway.capabilities().hasLogging);
        // The identity never sets a config, so hasConfig stays false; provisioned is true here but
        // false in traceDescription, where the serial is NoSerial.
        QVERIFY(!gateway.capabilities().hasConfig);
        QVERIFY(gateway.capabilities().provisioned);
        QCOMPARE(timedOut.size(), 0);
    }

    void gatewayRefusesAMessageOfTheWrongSize()
    {
        Gateway gateway { Device() };
        // 67 bytes, one short of the 68 a capabilities message has, are refused and leave the
        // gateway without capabilities and with zero buses.
        QVERIFY(!gateway.setCapabilities(QByteArray(67, '\1')));
        QVERIFY(!gateway.hasCapabilities());
        QCOMPARE(gateway.busCount(), 0);
    }

    void traceDescription()
    {
        TCPClient client;
        act::Capabilities query(&client);
        query.request();
        sim::GatewayIdentity id = identity(3);
        id.serial = sim::GatewayIdentity::NoSerial;
        id.logging = false;
        const auto reply = answer(client, id);
        QVERIFY(reply);
        query.handle(*reply);
        query.stopTimer();
        QSignalSpy info(TraceSink::instance(), &TraceSink::do_log);
        query.traceDescription();
        QCOMPARE(info.size(), 1);
        // The expected text includes "Bus :3" with the space before the colon, exactly as the
        // description produces it.
        QCOMPARE(info.at(0).at(0).toString(),
            QStringLiteral("Capabilities: \n  Version: 2.4.1b317\n  Bus :3\n  Max TX: 100\n  Max RX: 200\n"
                           "  Has Logging: no\n  Has Config: no\n  Provisioned: no\n"));
    }

    void descriptionShowsVersionsUnsigned()
    {
        DeviceCapabilities c;
        // Version parts are printed unsigned, so 0xFFFFFFFF appears as 4294967295 and 0x80000000
        // as 2147483648, not as negative numbers.
        c.version = { 0xFFFFFFFF, 0x80000000, 0, 1 };
        c.busCount = 200;
        c.maxTx = 65535;
        c.hasConfig = true;
        QVERIFY(c.description().startsWith(QStringLiteral(
            "Capabilities: \n  Version: 4294967295.2147483648.0b1\n  Bus :200\n  Max TX: 65535\n")));
        QVERIFY(c.description().endsWith(QStringLiteral("  Has Config: yes\n  Provisioned: no\n")));
    }

    void noAnswerTimesOut()
    {
        TCPClient client;
        // A 20 ms time-out lets QTRY_COMPARE see the timedOut signal quickly.
        act::Capabilities query(&client, 20);
        QSignalSpy completed(&query, &IActivity::completed);
        QSignalSpy timedOut(&query, &IActivity::timedOut);
        query.request();
        QTRY_COMPARE(timedOut.size(), 1);
        // A reply that comes after the owner gave up changes nothing.
        const auto reply = answer(client, identity(8));
        QVERIFY(reply);
        query.handle(*reply);
        QCOMPARE(completed.size(), 0);
        // After the time-out the late reply neither completes the query nor stores its message.
        QVERIFY(query.message().isEmpty());
    }

    void onlyTheFirstOutcomeCounts()
    {
        TCPClient client;
        // The time-out is due at the next event loop pass, after the reply has arrived.
        act::Capabilities query(&client, 0);
        QSignalSpy completed(&query, &IActivity::completed);
        QSignalSpy timedOut(&query, &IActivity::timedOut);
        query.request();
        const auto reply = answer(client, identity(8));
        QVERIFY(reply);
        query.handle(*reply);
        // Handling the same reply a second time must not emit completed again.
        query.handle(*reply);
        // Two event loop passes give the zero-length time-out its chance to fire; it must stay
        // silent because the reply came first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(completed.size(), 1);
        QCOMPARE(timedOut.size(), 0);
    }

    void ackAndRejectionAreIgnored()
    {
        TCPClient client;
        act::Capabilities query(&client);
        QSignalSpy completed(&query, &IActivity::completed);
        QSignalSpy error(&query, &IActivity::error);
        msg::Command reply;
        reply.setCode(cmd::Reject);
        reply.setWord(0, cmd::GetCapabilities);
        // The rejection names GetCapabilities in word 0, yet neither it nor the acknowledgement
        // completes the query or raises an error.
        query.rejected(reply);
        reply.setCode(cmd::Acknowledge);
        query.ack(reply);
        QCOMPARE(completed.size(), 0);
        QCOMPARE(error.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCapabilities)
#include "tst_capabilities.moc"
