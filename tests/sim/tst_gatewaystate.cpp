/*
 * Checks the simulated gateway's reply logic without a network. A GatewayState built from an
 * identity is handed one message and returns the replies it would send. The tests pin the byte
 * layout of the capabilities reply and decode it back. They also confirm that routing ids are
 * echoed and that keep-alives come back with their sequence number. Configured and unknown
 * commands must be rejected, and an incoming capabilities message must get no reply.
 */
#include "link/commandcodes.h"
#include "link/msg_capabilities.h"
#include "link/msg_command.h"
#include "link/msg_keepalive.h"
#include "sim/gatewaystate.h"
#include "support/devicemessages.h"

#include <QTest>

using namespace vx;
// Registers the identity type so it can serve as a column in the data-driven test.
Q_DECLARE_METATYPE(vx::sim::GatewayIdentity)

using vx::sim::GatewayIdentity;
using vx::sim::GatewayState;

namespace {

// Baseline identity used by most tests. Rows that need other values start from a copy of it.
GatewayIdentity varo()
{
    GatewayIdentity identity;
    identity.serial = 1234;
    identity.version = { 2, 4, 1, 317 };
    identity.buses = 8;
    identity.maxTx = 256;
    identity.maxRx = 200;
    identity.maxSignals = 4096;
    identity.logging = true;
    return identity;
}

} // namespace

class TestGatewayState : public QObject
{
    Q_OBJECT

private slots:
    void capabilitiesPayload_data()
    {
        QTest::addColumn<GatewayIdentity>("identity");
        QTest::addColumn<QByteArray>("payload");

        QTest::newRow("Varo with logging")
            << varo()
            << QByteArray::fromHex("02000000 04000000 01000000 3d010000"
                                   "08 01 0000 0001 c800 0010 0000"
                                   "00 01 000000000000000000000000000000000000");
        // Starts from the baseline and pushes fields to extremes, such as all-ones version parts
        // and maxRx. It also sets the NoSerial marker, so the decoded reply must report not
        // provisioned.
        GatewayIdentity lumo = varo();
        lumo.version = { 0x01020304, 0, 0xFFFFFFFF, 7 };
        lumo.buses = 3;
        lumo.maxTx = 0x1234;
        lumo.maxRx = 0xFFFF;
        lumo.maxSignals = 1;
        lumo.logging = false;
        lumo.serial = GatewayIdentity::NoSerial;
        QTest::newRow("Lumo without serial: not provisioned")
            << lumo
            << QByteArray::fromHex("04030201 00000000 ffffffff 07000000"
                                   "03 00 0000 3412 ffff 0100 0000"
                                   "00 00 000000000000000000000000000000000000");
    }

    void capabilitiesPayload()
    {
        QFETCH(GatewayIdentity, identity);
        QFETCH(QByteArray, payload);
        GatewayState state(identity);
        const auto ask = test::command(route::Capabilities, cmd::GetCapabilities);
        const GatewayState::Replies replies = state.receive(*ask);
        QCOMPARE(replies.size(), size_t(1));
        auto *reply = qobject_cast<msg::Capabilities *>(replies.front().data());
        QVERIFY(reply);
        // Compares the raw payload to the expected bytes first. Then it checks the total message
        // length and that the reply kept the capabilities route.
        QCOMPARE(QByteArray(reply->payload(), msg::Capabilities::PayloadLength), payload);
        QCOMPARE(reply->length(), 68);
        QCOMPARE(quint32(reply->header().routingId), quint32(route::Capabilities));

        // Decoding the same payload back checks the layout from the reader's side. provisioned
        // must be true exactly when the identity has a serial.
        const DeviceCapabilities decoded = DeviceCapabilities::decode(reply->payload());
        QCOMPARE(decoded.version, identity.version);
        QCOMPARE(decoded.busCount, identity.buses);
        QCOMPARE(decoded.maxRx, identity.maxRx);
        QCOMPARE(decoded.provisioned, identity.serial != GatewayIdentity::NoSerial);
    }

    void repliesEchoTheRoutingId_data()
    {
        QTest::addColumn<quint32>("routingId");
        QTest::newRow("class base") << 0x02000000u;
        // The low bytes are nonzero here, so the reply must keep all four bytes of the id, not
        // only the high one.
        QTest::newRow("low bytes set") << 0x02ABCDEFu;
        QTest::newRow("another class") << 0x05000000u;
    }

    void repliesEchoTheRoutingId()
    {
        QFETCH(quint32, routingId);
        GatewayState state(varo());
        const auto ask = test::command(routingId, cmd::GetCapabilities);
        const GatewayState::Replies replies = state.receive(*ask);
        QCOMPARE(replies.size(), size_t(1));
        QCOMPARE(replies.front()->routingId(), routingId);
    }

    void keepAliveIsEchoed()
    {
        GatewayState state(varo());
        msg::KeepAlive ping;
        ping.setSequenceNumber(0xDEADBEEF);
        const GatewayState::Replies replies = state.receive(ping);
        QCOMPARE(replies.size(), size_t(1));
        auto *echo = qobject_cast<msg::KeepAlive *>(replies.front().data());
        QVERIFY(echo);
        QCOMPARE(echo->sequenceNumber(), 0xDEADBEEFu);
        // The echo carries routing id 0; the ping never had one set.
        QCOMPARE(echo->routingId(), 0u);
    }

    void rejections_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<quint32>("rejectCode");
        QTest::addColumn<qint32>("rejectError");
        QTest::addColumn<qint32>("status");

        QTest::newRow("configured rejection of the capabilities query")
            << quint32(cmd::GetCapabilities) << quint32(cmd::GetCapabilities) << 20 << 20;
        QTest::newRow("negative device error")
            << quint32(cmd::GetCapabilities) << quint32(cmd::GetCapabilities) << -7 << -7;
        // No rejection is configured in this row, so the command code 0x4242 takes the
        // unknown-command path with status 59.
        QTest::newRow("unknown command: err_nw_unknown_cmd") << 0x4242u << 0u << 0 << 59;
    }

    void rejections()
    {
        QFETCH(quint32, code);
        QFETCH(quint32, rejectCode);
        QFETCH(qint32, rejectError);
        QFETCH(qint32, status);
        GatewayState state(varo());
        // A zero rejectCode means no rejection is configured.
        if (rejectCode)
            state.setRejection(rejectCode, vx::DeviceError(rejectError));
        const auto ask = test::command(0x03000000, code);
        const GatewayState::Replies replies = state.receive(*ask);
        QCOMPARE(replies.size(), size_t(1));
        auto *reply = qobject_cast<msg::Command *>(replies.front().data());
        QVERIFY(reply);
        QCOMPARE(reply->code(), quint32(cmd::Reject));
        QCOMPARE(reply->status(), status);
        // The reject reply names the refused code in its first parameter, has 0 in its second, and
        // keeps the request's routing id.
        QCOMPARE(reply->param<quint32>(0), code);
        QCOMPARE(reply->param<quint32>(1), 0u);
        QCOMPARE(reply->routingId(), 0x03000000u);
    }

    void capabilitiesRepliesAreNeverAnswered()
    {
        GatewayState state(varo());
        msg::Capabilities stray;
        // A capabilities message coming in yields an empty reply list, not a rejection.
        QVERIFY(state.receive(stray).empty());
    }
};

QTEST_GUILESS_MAIN(TestGatewayState)
#include "tst_gatewaystate.moc"
