/*
 * Runs the simulator as a separate process and talks to it over TCP through the real client. It
 * checks keep-alive echoes, routing, rejections and the faults selected by simulator options. Each
 * test starts a SimProcess, then opens a Link, which connects a TCPClient and registers a Probe
 * activity. Messages are sent through the probe. The probe turns every incoming message, ack or
 * rejection into a one-line note. The tests compare the list of notes, polling with QTRY macros
 * until the event loop has delivered the replies.
 */
#include "link/commandcodes.h"
#include "link/iactivity.h"
#include "link/msg_command.h"
#include "link/msg_keepalive.h"
#include "link/tcpclient.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

using namespace vx;
using vx::test::SimProcess;

namespace {

// Takes every message from the device and notes what it was; a rejection is reported with
// the shared rejection text, as the transfer activities do.
class Probe : public IActivity
{
    Q_OBJECT
public:
    using IActivity::IActivity;

    // Returns true for every message, so the probe records whatever it is offered.
    bool accepts(const INetworkMessage &) override { return true; }
    void handle(const INetworkMessage &message) override
    {
        // A note is the type name, then the sequence number for a keep-alive or the hex code for a
        // command, then the routing id as eight zero-padded hex digits. An example is
        // "vx::msg::KeepAlive 41 route 0x05000000".
        QString note = message.typeName();
        if (const auto *keepAlive = qobject_cast<const msg::KeepAlive *>(&message))
            note += QStringLiteral(" %1").arg(keepAlive->sequenceNumber());
        if (const auto *command = qobject_cast<const msg::Command *>(&message))
            note += QStringLiteral(" 0x%1").arg(command->code(), 0, 16);
        record(note + QStringLiteral(" route 0x%1").arg(message.routingId(), 8, 16, QLatin1Char('0')));
    }
    void ack(const msg::Command &command) override
    {
        // Notes the first parameter of the acknowledging command in hex.
        record(QStringLiteral("ack 0x%1").arg(command.param<quint32>(0), 0, 16));
    }
    void rejected(const msg::Command &command) override
    {
        record(QStringLiteral("rejected route 0x%1").arg(command.routingId(), 8, 16, QLatin1Char('0')));
        // The error text comes from the shared rejectionText, so tests compare the same wording
        // the transfer activities report.
        emit error(rejectionText(command));
    }

    // Returns a copy taken under the activity's mutex, the same lock that record holds while
    // appending.
    QStringList notes()
    {
        std::lock_guard lock(mutex());
        return m_notes;
    }

    // Each send builds a fresh message on the heap and hands it to the activity's send.
    void sendKeepAlive(quint32 sequence)
    {
        auto *keepAlive = new msg::KeepAlive;
        keepAlive->setRoutingId(route::System);
        keepAlive->setSequenceNumber(sequence);
        send(keepAlive);
    }

    void sendCommand(quint32 code, quint32 routingId)
    {
        auto *command = new msg::Command;
        command->setCode(code);
        command->setRoutingId(routingId);
        send(command);
    }

private:
    void record(const QString &note)
    {
        std::lock_guard lock(mutex());
        m_notes << note;
    }

    QStringList m_notes;
};

// A connection to the simulator with a probe registered.
struct Link {
    // Declared before probe, so the probe is destroyed first when a Link goes away, while the
    // client it was built with still exists.
    TCPClient client;
    QSharedPointer<Probe> probe;

    // Set by open when it fails, for the test's failure message.
    QString error;

    bool open(const SimProcess &sim)
    {
        // The spies are attached before connecting, so a connection that completes at once is
        // still seen.
        QSignalSpy connected(&client, &TCPClient::connected);
        QSignalSpy failed(&client, &TCPClient::connectionFailed);
        DeviceEndpoint endpoint;
        endpoint.address = QHostAddress(sim.address());
        endpoint.port = sim.port();
        if (!client.connectToDevice(endpoint, QString())) {
            error = QStringLiteral("already connecting");
            return false;
        }
        const QDeadlineTimer deadline(5000);
        // Polls every 10 ms, letting the event loop run, until either signal arrives or five
        // seconds pass.
        while (connected.isEmpty() && failed.isEmpty() && !deadline.hasExpired())
            QTest::qWait(10);
        if (connected.isEmpty()) {
            // With no failure signal the text is "no answer". Otherwise the first argument of the
            // failure signal is used.
            error = failed.isEmpty() ? QStringLiteral("no answer") : failed.at(0).at(0).toString();
            return false;
        }
        // The probe is created and registered only after the connection is up.
        probe = makeActivity<Probe>(&client);
        client.addActivity(probe);
        return true;
    }
};

} // namespace

class TestSimLink : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function.
    void init() { VX_REQUIRE_NETNS(); }

    void keepAliveEchoAndRouting()
    {
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        Link link;
        QVERIFY2(link.open(sim), qPrintable(link.error));
        link.probe->sendKeepAlive(41);
        // The id has nonzero low bytes. The reply note must show it unchanged, in the lowercase
        // hex that QString::arg produces.
        link.probe->sendCommand(cmd::GetCapabilities, 0x02ABCDEF);
        QTRY_COMPARE(link.probe->notes(),
            (QStringList { QStringLiteral("vx::msg::KeepAlive 41 route 0x05000000"),
                QStringLiteral("vx::msg::Capabilities route 0x02abcdef") }));
    }

    void rejections_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("text");
        // The rejection text is "Fatal error:", the error's name, the rejected code in decimal and
        // 0. Here 0x1117 is 4375.
        QTest::newRow("rejection from the command line")
            << QStringList { QStringLiteral("--reject=0x1117:20") } << 0x1117u
            << QStringLiteral("Fatal error: err_flash_cfg_crc_err 4375 0");
        // Error 72 has no name, so the text holds two spaces where the name would go; 0x1116 is
        // 4374.
        QTest::newRow("unnamed error") << QStringList { QStringLiteral("--reject=0x1116:72") } << 0x1116u
                                       << QStringLiteral("Fatal error:  4374 0");
        QTest::newRow("unknown command")
            << QStringList {} << 0x4242u << QStringLiteral("Fatal error: err_nw_unknown_cmd 16962 0");
        QTest::newRow("corrupted CRC of a command reply: still accepted")
            << QStringList { QStringLiteral("--reject=0x1117:20"), QStringLiteral("--corrupt-crc=command") }
            << 0x1117u << QStringLiteral("Fatal error: err_flash_cfg_crc_err 4375 0");
        QTest::newRow("garbage before the reply: skipped")
            << QStringList { QStringLiteral("--reject=0x1117:-2"), QStringLiteral("--garbage-header") }
            << 0x1117u << QStringLiteral("Fatal error: E_INVALID 4375 0");
    }

    void rejections()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(quint32, code);
        QFETCH(QString, text);
        SimProcess sim(simOptions);
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        Link link;
        QVERIFY2(link.open(sim), qPrintable(link.error));
        QSignalSpy error(link.probe.data(), &IActivity::error);
        // Only the rejection is noted. No note from handle may appear, so the reject reply must
        // reach the probe through rejected alone.
        link.probe->sendCommand(code, route::SendConfig);
        QTRY_COMPARE(error.size(), 1);
        QCOMPARE(error.at(0).at(0).toString(), text);
        QCOMPARE(link.probe->notes(), QStringList { QStringLiteral("rejected route 0x03000000") });
    }

    void corruptedKeepAliveNeverArrives()
    {
        // -v turns on the simulator output that the last check searches.
        SimProcess sim({ QStringLiteral("--corrupt-crc=keepalive"), QStringLiteral("-v") });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        Link link;
        QVERIFY2(link.open(sim), qPrintable(link.error));
        link.probe->sendKeepAlive(1);
        link.probe->sendCommand(cmd::GetCapabilities, route::Capabilities);
        // The Capabilities reply was sent after the KeepAlive echo; once it is in, the echo
        // has been read and dropped.
        QTRY_COMPARE(
            link.probe->notes(), QStringList { QStringLiteral("vx::msg::Capabilities route 0x02000000") });
        // The simulator's line may reach its output after the reply reached us.
        QTRY_VERIFY(
            sim.output().contains(QLatin1String("send KeepAlive seq 1 route 0x05000000 (CRC corrupted)")));
    }

    void dropAfterLosesTheConnection()
    {
        // With a drop after two messages, only the first two keep-alives are echoed before the
        // link goes down.
        SimProcess sim({ QStringLiteral("--drop-after=2") });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        Link link;
        QVERIFY2(link.open(sim), qPrintable(link.error));
        QSignalSpy lost(&link.client, &TCPClient::connectionLost);
        QSignalSpy disconnected(&link.client, &TCPClient::disconnected);
        link.probe->sendKeepAlive(1);
        link.probe->sendKeepAlive(2);
        link.probe->sendKeepAlive(3);
        QTRY_COMPARE(disconnected.size(), 1);
        // The loss must be reported exactly once by each of the two signals.
        QCOMPARE(lost.size(), 1);
        QCOMPARE(link.probe->notes(),
            (QStringList { QStringLiteral("vx::msg::KeepAlive 1 route 0x05000000"),
                QStringLiteral("vx::msg::KeepAlive 2 route 0x05000000") }));
    }

    void stallAfterStopsAnswering()
    {
        SimProcess sim({ QStringLiteral("--stall-after=1"), QStringLiteral("-v") });
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        Link link;
        QVERIFY2(link.open(sim), qPrintable(link.error));
        link.probe->sendKeepAlive(1);
        link.probe->sendKeepAlive(2);
        // Blocks until the simulator logs that it received the second keep-alive and left it
        // unanswered. Only after that is the single note certain to be final.
        QVERIFY(sim.waitForOutput(
            QStringLiteral("recv KeepAlive seq 2 route 0x05000000\n  stalled, not answered")));
        QTRY_COMPARE(
            link.probe->notes(), QStringList { QStringLiteral("vx::msg::KeepAlive 1 route 0x05000000") });
        // A stall leaves the connection open, unlike a drop.
        QVERIFY(link.client.isConnected());
    }

    void oneConnectionAtATime()
    {
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        Link link;
        QVERIFY2(link.open(sim), qPrintable(link.error));
        QTcpSocket second;
        QSignalSpy closed(&second, &QTcpSocket::disconnected);
        second.connectToHost(QHostAddress(sim.address()), sim.port());
        // Either the simulator closes the second socket within five seconds or the socket never
        // left the unconnected state. Both show it was not served.
        QVERIFY(closed.wait(5000) || second.state() == QAbstractSocket::UnconnectedState);
        // The first connection must keep working after the second was turned away.
        link.probe->sendKeepAlive(7);
        QTRY_COMPARE(
            link.probe->notes(), QStringList { QStringLiteral("vx::msg::KeepAlive 7 route 0x05000000") });

        // Once the first program has gone, the next one is served.
        link.client.stop();
        // A fresh Link on the same simulator must be accepted once the first client has stopped.
        Link next;
        QVERIFY2(next.open(sim), qPrintable(next.error));
        next.probe->sendKeepAlive(8);
        QTRY_COMPARE(
            next.probe->notes(), QStringList { QStringLiteral("vx::msg::KeepAlive 8 route 0x05000000") });
    }
};

QTEST_GUILESS_MAIN(TestSimLink)
#include "tst_simlink.moc"
