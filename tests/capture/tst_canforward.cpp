/*
 * Checks CANForward, the activity that starts and stops CAN capture on the device. It covers the
 * command it queues on a TCPClient, the replies it claims by routing id and command code, and the
 * completed or error signal each reply raises. Queued commands are read back by draining the
 * client with takeQueued and decoding them with test::commands. The last test runs two activities
 * on one client, so that each reply is claimed only by the activity whose command is still
 * waiting.
 */
#include "link/tcpclient.h"
#include "ops/canforward.h"
#include "support/devicemessages.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx;

class TestCANForward : public QObject
{
    Q_OBJECT
private slots:
    void startSendsTheBus_data();
    void startSendsTheBus();
    void stopSendsTheStopCommand();
    void replies_data();
    void replies();
    void accepts_data();
    void accepts();
    void eachReplyReachesTheActivityThatAsked();
};

void TestCANForward::startSendsTheBus_data()
{
    QTest::addColumn<int>("bus");
    QTest::addColumn<bool>("sent");
    QTest::newRow("first bus") << 0 << true;
    QTest::newRow("last bus of a Varo") << 7 << true;
    // Buses 0 to 7 are sent; 8 and above are refused, nothing is queued, and the activity stays
    // not capturing.
    QTest::newRow("no ninth bus") << 8 << false;
    QTest::newRow("largest value") << 255 << false;
}

void TestCANForward::startSendsTheBus()
{
    QFETCH(int, bus);
    QFETCH(bool, sent);
    TCPClient client;
    act::CANForward forward(&client);
    QCOMPARE(forward.startCapture(quint8(bus)), sent);
    const auto queued = test::commands(client.takeQueued());
    QCOMPARE(queued.size(), sent ? 1 : 0);
    QCOMPARE(forward.isCapturing(), sent);
    if (!sent)
        return;
    QCOMPARE(queued.first()->code(), quint32(cmd::CaptureStart));
    // Both start and stop go to routing id 0x01000000, the class that accepts() is checked against
    // below.
    QCOMPARE(queued.first()->routingId(), 0x01000000u);
    // The bus travels as the first parameter, a single byte.
    QCOMPARE(queued.first()->param<quint8>(0), quint8(bus));
    QCOMPARE(forward.bus(), quint8(bus));
}

void TestCANForward::stopSendsTheStopCommand()
{
    TCPClient client;
    act::CANForward forward(&client);
    QVERIFY(forward.startCapture(2));
    forward.stopCapture();
    const auto queued = test::commands(client.takeQueued());
    // There are two commands: the start from above, then the stop.
    QCOMPARE(queued.size(), 2);
    QCOMPARE(queued.at(1)->code(), quint32(cmd::CaptureStop));
    QCOMPARE(queued.at(1)->routingId(), 0x01000000u);
    QVERIFY(!forward.isCapturing());
}

void TestCANForward::replies_data()
{
    QTest::addColumn<bool>("acknowledged");
    QTest::addColumn<quint32>("code");
    QTest::newRow("start acknowledged") << true << quint32(cmd::CaptureStart);
    QTest::newRow("stop acknowledged") << true << quint32(cmd::CaptureStop);
    QTest::newRow("start rejected") << false << quint32(cmd::CaptureStart);
    QTest::newRow("stop rejected") << false << quint32(cmd::CaptureStop);
}

void TestCANForward::replies()
{
    QFETCH(bool, acknowledged);
    QFETCH(quint32, code);
    // Replies are handled here without any client, since only the signals are checked.
    act::CANForward forward(nullptr);
    QSignalSpy completed(&forward, &IActivity::completed);
    QSignalSpy error(&forward, &IActivity::error);
    // An ack raises completed alone; a rejection raises error alone, with the message checked
    // below.
    if (acknowledged)
        forward.ack(*test::acknowledge(route::CANForward, code));
    else
        forward.rejected(*test::rejection(route::CANForward, code, 61 /* err_canfw_invalid_bus */));
    QCOMPARE(completed.size(), acknowledged ? 1 : 0);
    QCOMPARE(error.size(), acknowledged ? 0 : 1);
    if (!acknowledged)
        QCOMPARE(error.first().first().toString(), QStringLiteral("Failed to execute can capture command."));
}

void TestCANForward::accepts_data()
{
    QTest::addColumn<quint32>("routingId");
    QTest::addColumn<bool>("command");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("command of its class") << 0x01000000u << true << true;
    // The rows expect only the top byte of the routing id to choose the class, with the low three
    // bytes ignored.
    QTest::newRow("low bytes set") << 0x01ABCDEFu << true << true;
    // A data message of the same class is not claimed; only command replies are.
    QTest::newRow("data of its class") << 0x01000000u << false << false;
    QTest::newRow("command of the capabilities class") << 0x02000000u << true << false;
    QTest::newRow("routing id 0") << 0u << true << false;
}

void TestCANForward::accepts()
{
    QFETCH(quint32, routingId);
    QFETCH(bool, command);
    QFETCH(bool, accepted);
    TCPClient client;
    act::CANForward forward(&client);
    // A start is first left waiting, because accepts claims a reply only while a command of that
    // code waits for one.
    QVERIFY(forward.startCapture(0));
    if (command)
        QCOMPARE(forward.accepts(*test::acknowledge(routingId, cmd::CaptureStart)), accepted);
    else
        QCOMPARE(forward.accepts(*test::data(routingId, 17, QByteArray(8, 'x'))), accepted);
}

void TestCANForward::eachReplyReachesTheActivityThatAsked()
{
    // The stop of one capture run and the start of the next, back to back.
    TCPClient client;
    act::CANForward stop(&client);
    act::CANForward start(&client);
    // Before stop has sent anything, it claims no reply, even one that matches its class and code.
    QVERIFY(!stop.accepts(*test::acknowledge(route::CANForward, cmd::CaptureStop)));
    stop.stopCapture();
    QVERIFY(start.startCapture(1));
    const auto stopReply = test::acknowledge(route::CANForward, cmd::CaptureStop);
    QVERIFY(stop.accepts(*stopReply));
    stop.ack(*stopReply);
    const auto startReply = test::rejection(route::CANForward, cmd::CaptureStart, 61);
    // stop has already been answered and refuses the start's reply, while start claims it by its
    // command code.
    QVERIFY(!stop.accepts(*startReply));
    QVERIFY(start.accepts(*startReply));
    QSignalSpy error(&start, &IActivity::error);
    start.rejected(*startReply);
    QCOMPARE(error.size(), 1);
    // Once rejected, the start no longer waits, so the same reply is not claimed a second time.
    QVERIFY(!start.accepts(*startReply));
}

QTEST_GUILESS_MAIN(TestCANForward)
#include "tst_canforward.moc"
