/*
 * Tests TCPClient against a scripted gateway on the IPv6 loopback. ScriptedGateway accepts the
 * client's connection, writes hand-built byte streams and decodes whatever the client sends with a
 * MessageReader. ScriptedActivity registers for one routing class and records, under its own
 * recursive lock, the messages, acks and rejections the connection thread hands to it. Recorder
 * collects the client's signals, activity errors and trace lines on the test thread. Gate lets the
 * test thread and the connection thread wait for each other, so the ordering tests can pause
 * dispatch at a known point.
 */
#include "app/crc32.h"
#include "app/trace.h"
#include "link/commandcodes.h"
#include "link/iactivity.h"
#include "link/messagereader.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/msg_keepalive.h"
#include "link/tcpclient.h"
#include "support/devicemessages.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vx;
using vx::test::commandBytes;
using vx::test::keepAliveBytes;
using vx::test::rawFrame;

namespace {

// A one-shot hand-over between threads that ThreadSanitizer can see.
class Gate
{
public:
    // Sets the flag under the mutex and wakes every waiter. The flag is never cleared, so any
    // later wait returns at once.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Returns false if the gate is not opened within 10 s, so a QVERIFY on it fails instead of
    // hanging. The predicate also covers spurious wakeups and an open that happened before the
    // wait began.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Used both for the gateway's real listening port and for ports where nobody listens.
DeviceEndpoint loopback(quint16 port)
{
    DeviceEndpoint device;
    device.address = QHostAddress::LocalHostIPv6;
    device.port = port;
    return device;
}

// Gives the short strings the tests compare. Command codes are printed in hex without padding, so
// code 0xAAA1 reads "Command aaa1". Data shows kind and payload length in decimal, as in "Data 20
// 1416". Any other type falls back to typeName.
QString describe(const INetworkMessage &message)
{
    if (auto *keepAlive = qobject_cast<const msg::KeepAlive *>(&message))
        return QStringLiteral("KeepAlive %1").arg(keepAlive->sequenceNumber());
    if (auto *command = qobject_cast<const msg::Command *>(&message))
        return QStringLiteral("Command %1").arg(command->code(), 0, 16);
    if (auto *data = qobject_cast<const msg::Data *>(&message))
        return QStringLiteral("Data %1 %2").arg(data->kind()).arg(data->payloadLength());
    return message.typeName();
}

// Accepts every message of its routing class and records what reaches it.
class ScriptedActivity : public IActivity
{
    Q_OBJECT
public:
    ScriptedActivity(TCPClient *connection, quint32 routeClass)
        : IActivity(connection)
        , m_routeClass(routeClass)
    {
    }

    // Hooks run on the connection thread; set them before the connection starts.
    std::function<void()> onAccepts;
    // onAccepts runs without the activity lock; onHandle runs while handle holds it.
    std::function<void()> onHandle;

    // Runs onAccepts before anything else, so a test learns that dispatch has reached this
    // activity before handle blocks on the lock.
    bool accepts(const INetworkMessage &message) override
    {
        if (onAccepts)
            onAccepts();
        return route::belongsTo(message.routingId(), m_routeClass);
    }
    // Because the mutex is recursive, onHandle may call request, which takes the same lock again
    // on this thread. While the test thread holds guard(), this call waits.
    void handle(const INetworkMessage &message) override
    {
        std::lock_guard lock(mutex());
        m_seen << describe(message);
        if (onHandle)
            onHandle();
    }
    // Records the acknowledgement's first parameter in hex; replyKinds expects the acknowledged
    // code there.
    void ack(const msg::Command &command) override
    {
        std::lock_guard lock(mutex());
        m_seen << QStringLiteral("ack %1").arg(command.param<quint32>(0), 0, 16);
    }
    // The record is made under the lock, but the error signal is emitted after the lock is
    // released; Recorder::watch collects its text.
    void rejected(const msg::Command &command) override
    {
        {
            std::lock_guard lock(mutex());
            m_seen << QStringLiteral("rejected");
        }
        emit error(rejectionText(command));
    }

    // A request operation as activities write them: built and sent under the lock.
    void request(quint32 code)
    {
        // The lock is held across send, as the deadlock check in
        // sendFromGuiWhileDispatchWaitsForActivity requires. The command is handed to send as a
        // raw pointer.
        std::lock_guard lock(mutex());
        auto *command = new msg::Command;
        command->setCode(code);
        command->setRoutingId(m_routeClass);
        send(command);
    }

    // Returns a copy made under the lock, so the test thread never reads the list while the
    // connection thread appends to it.
    QStringList seen()
    {
        std::lock_guard lock(mutex());
        return m_seen;
    }
    // Lets a test hold the activity's lock from outside, as a running request operation would.
    std::recursive_mutex &guard() { return mutex(); }

private:
    const quint32 m_routeClass;
    QStringList m_seen;
};

// Builds a System-class command in a shared pointer, the form TCPClient::send takes.
NetworkMessagePtr outgoing(quint32 code)
{
    auto message = QSharedPointer<msg::Command>::create();
    message->setCode(code);
    message->setRoutingId(route::System);
    return message;
}

// The gateway's side of the connection on ::1, driven by the test.
class ScriptedGateway
{
public:
    // Port 0 lets the system pick a free port; endpoint() reads it back.
    bool listen() { return m_server.listen(QHostAddress::LocalHostIPv6, 0); }
    DeviceEndpoint endpoint() const { return loopback(m_server.serverPort()); }
    // Waits up to 10 s for the client to dial in and takes ownership of the accepted socket.
    bool accept()
    {
        if (!m_server.waitForNewConnection(10000))
            return false;
        m_socket.reset(m_server.nextPendingConnection());
        return bool(m_socket);
    }
    // No event loop serves this socket, so the write is flushed by blocking until nothing is
    // pending or a wait times out.
    void write(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        while (m_socket->bytesToWrite() > 0 && m_socket->waitForBytesWritten(10000)) { }
    }
    // The next count messages the program sends (fewer if it stops sending).
    QStringList read(int count)
    {
        // feed keeps partial frames between reads, so a message split across segments still
        // decodes. One read may hold several messages, and all are appended, so the result can
        // exceed count. A message that fails validation is listed as "invalid".
        QStringList messages;
        QDeadlineTimer deadline(10000);
        while (messages.size() < count && !deadline.hasExpired()) {
            if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(100))
                continue;
            const QByteArray bytes = m_socket->readAll();
            for (const auto &message : m_reader.feed(bytes.constData(), bytes.size()))
                messages << (message->isValid() ? describe(*message) : QStringLiteral("invalid"));
        }
        return messages;
    }
    // True once the program has closed its side.
    bool closedByPeer()
    {
        // Keeps reading and discarding data, which lets the socket notice the peer's close.
        // Returns false if still connected after 10 s.
        QDeadlineTimer deadline(10000);
        while (m_socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket->waitForReadyRead(100);
            m_socket->readAll();
        }
        return m_socket->state() != QAbstractSocket::ConnectedState;
    }
    void close() { m_socket->close(); }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_socket;
    MessageReader m_reader;
};

// Signals of the client and trace lines, collected on the test thread.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Each lambda uses this object as its context. Signals emitted on another thread are queued
    // and only show up once the test thread processes events, which is why the tests poll with
    // QTRY.
    explicit Recorder(TCPClient &client)
    {
        connect(&client, &TCPClient::connected, this, [this] { events << QStringLiteral("connected"); });
        connect(&client, &TCPClient::connectionFailed, this,
            [this](const QString &error) { events << QStringLiteral("failed: ") + error; });
        connect(&client, &TCPClient::connectionLost, this, [this] { events << QStringLiteral("lost"); });
        connect(
            &client, &TCPClient::disconnected, this, [this] { events << QStringLiteral("disconnected"); });
        connect(TraceSink::instance(), &TraceSink::do_debug, this,
            [this](const QString &line) { debug << line; });
    }
    void watch(IActivity *activity)
    {
        connect(activity, &IActivity::error, this, [this](const QString &text) { errors << text; });
    }
    QStringList events;
    QStringList debug;
    QStringList errors;
};

} // namespace

class TestTCPClient : public QObject
{
    Q_OBJECT
private slots:
    void connectFailures_data();
    void connectFailures();
    void connectWhileRunningIsRefused();
    void receivedStream_data();
    void receivedStream();
    void replyKinds();
    void firstRegisteredActivityWins();
    void sentMessagesAreWholeWithTheirCrc();
    void messageFromHandleGoesBehindQueued();
    void sendFromGuiWhileDispatchWaitsForActivity();
    void requestsWhileRepliesStream();
    void peerCloseGivesLostThenDisconnected();
    void addActivityOnStoppedClient();
    void stopSendsWhatIsQueued();
    void stopWhenIdleDoesNothing();
    void stopEndsWithoutReset();
    void connectFailureReason();
    void destructorEndsTheConnection();

private:
    // Connects client to gateway and registers the activity.
    bool open(TCPClient &client, ScriptedGateway &gateway, const QSharedPointer<IActivity> &activity = {});
};

// The order matters. The gateway listens before the client dials. The activity is added before the
// connection is accepted, so it is in place before any data arrives. Returns false at the first
// step that fails, or if the client does not report a connection within 10 s.
bool TestTCPClient::open(
    TCPClient &client, ScriptedGateway &gateway, const QSharedPointer<IActivity> &activity)
{
    if (!gateway.listen() || !client.connectToDevice(gateway.endpoint(), QStringLiteral("::1")))
        return false;
    if (activity)
        client.addActivity(activity);
    if (!gateway.accept())
        return false;
    return QTest::qWaitFor([&] { return client.isConnected(); }, 10000);
}

// Each row gives the local address to bind, whether the server keeps listening, and the expected
// failure text.
void TestTCPClient::connectFailures_data()
{
    QTest::addColumn<QString>("localAddress");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("error");
    QTest::newRow("IPv4 local address") << "127.0.0.1" << true << "Not an IPv6 interface address.";
    QTest::newRow("not an address") << "gateway" << true << "Not an IPv6 interface address.";
    QTest::newRow("address of another host") << "2001:db8::7" << true << "Could not bind to interface.";
    QTest::newRow("nobody listening") << "::1" << false << "Could not connect to device.";
}

void TestTCPClient::connectFailures()
{
    QFETCH(QString, localAddress);
    QFETCH(bool, listening);
    QFETCH(QString, error);

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHostIPv6, 0));
    const DeviceEndpoint device = loopback(server.serverPort());
    // Closing the server after reading its port leaves a loopback port that refuses the
    // connection.
    if (!listening)
        server.close();

    TCPClient client;
    Recorder recorder(client);
    QVERIFY(client.connectToDevice(device, localAddress));
    QTRY_COMPARE(recorder.events, QStringList { QStringLiteral("failed: ") + error });
    // The connection thread must have finished before the second attempt, which proves the client
    // is idle again and accepts a new connect; its failure makes the second event.
    QVERIFY(client.wait(10000));
    QVERIFY(!client.isConnected());
    // Idle again: a new attempt is taken.
    QVERIFY(client.connectToDevice(device, localAddress));
    QTRY_COMPARE(recorder.events.size(), 2);
}

void TestTCPClient::connectWhileRunningIsRefused()
{
    ScriptedGateway gateway;
    TCPClient client;
    QVERIFY(open(client, gateway));
    // The client is refused while connected and still reports the first endpoint.
    QVERIFY(!client.connectToDevice(gateway.endpoint(), QStringLiteral("::1")));
    QCOMPARE(client.device().port, gateway.endpoint().port);
}

// Each row gives the raw bytes the gateway writes, what the System activity must see, and trace
// lines that must appear among the client's debug output.
void TestTCPClient::receivedStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QStringList>("debug");

    QTest::newRow("two messages in one segment")
        << keepAliveBytes(1) + commandBytes(route::System, cmd::LogStatus)
        << QStringList { "KeepAlive 1", "Command 111f" } << QStringList();
    // Twenty zero bytes fail the header check, and the keep-alive after them is still found and
    // delivered.
    QTest::newRow("garbage header, then a message")
        << QByteArray(20, '\0') + keepAliveBytes(2) << QStringList { "KeepAlive 2" }
        << QStringList { "Bad header: 00000000", "Failed ID" };
    // 250 garbage headers in a row; only "Failed ID" is required, so the test does not depend on
    // how many passes the reader takes.
    QTest::newRow("a flood of garbage headers over several passes") << QByteArray(20 * 250, '\0')
            + keepAliveBytes(8) << QStringList { "KeepAlive 8" } << QStringList { "Failed ID" };
    QByteArray corrupt = keepAliveBytes(3);
    // Changing one byte of the first keep-alive makes its CRC check fail. That message is dropped
    // as invalid and the next one is still delivered.
    corrupt[22] = 'x';
    QTest::newRow("bad crc") << corrupt + keepAliveBytes(4) << QStringList { "KeepAlive 4" }
                             << QStringList {
                                    "vx::TCPClient::readFromDevice -> vx::msg::KeepAlive is invalid."
                                };
    // The Logging-class keep-alive has no registered activity and is dropped with "No activity";
    // the System one that follows goes through.
    QTest::newRow("no activity for the class")
        << keepAliveBytes(5, route::Logging) + keepAliveBytes(6) << QStringList { "KeepAlive 6" }
        << QStringList { "No activity" };
    // The first frame fills exactly MessageHeader::MaxLength, which is rejected as an invalid Data
    // message; the 204-byte block after it is accepted.
    QTest::newRow("oversized data block")
        << rawFrame(18, QByteArray(MessageHeader::MaxLength - MessageHeader::Size, 's'))
            + rawFrame(18, QByteArray(204, 's'))
        << QStringList { "Data 18 204" }
        << QStringList { "vx::TCPClient::readFromDevice -> vx::msg::Data is invalid." };
    // A payload of MaxPayload bytes shows as 1416 in the expected text. Both blocks and the
    // keep-alive must arrive in order.
    QTest::newRow("long payloads over several passes")
        << rawFrame(20, QByteArray(msg::Data::MaxPayload, 'b')) + rawFrame(20, QByteArray(1000, 'b'))
            + keepAliveBytes(7)
        << QStringList { "Data 20 1416", "Data 20 1000", "KeepAlive 7" } << QStringList();
}

void TestTCPClient::receivedStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, seen);
    QFETCH(QStringList, debug);

    ScriptedGateway gateway;
    TCPClient client;
    Recorder recorder(client);
    auto activity = makeActivity<ScriptedActivity>(&client, route::System);
    QVERIFY(open(client, gateway, activity));
    gateway.write(stream);
    QTRY_COMPARE(activity->seen(), seen);
    // Checks only that each expected line appears, not that no other lines do. The connection must
    // survive every row.
    for (const QString &line : debug)
        QTRY_VERIFY2(recorder.debug.contains(line), qPrintable(line));
    QVERIFY(client.isConnected());
}

void TestTCPClient::replyKinds()
{
    ScriptedGateway gateway;
    TCPClient client;
    Recorder recorder(client);
    auto activity = makeActivity<ScriptedActivity>(&client, route::SendConfig);
    recorder.watch(activity.data());
    QVERIFY(open(client, gateway, activity));

    // An Acknowledge goes to ack, a Reject to rejected together with an error signal, and any
    // other command to handle.
    gateway.write(commandBytes(route::SendConfig, cmd::Acknowledge, { cmd::ConfigOpen })
        + commandBytes(route::SendConfig, cmd::Reject, { cmd::ConfigAnnounce, 7 }, 20)
        + commandBytes(route::SendConfig, cmd::ConfigProgress));
    QTRY_COMPARE(activity->seen(), (QStringList { "ack 1116", "rejected", "Command 111d" }));
    QTRY_COMPARE(recorder.errors, QStringList { "Fatal error: err_flash_cfg_crc_err 4375 7" });
}

// Two activities share one class. The first one registered gets the message; once it is removed,
// the second one does.
void TestTCPClient::firstRegisteredActivityWins()
{
    ScriptedGateway gateway;
    TCPClient client;
    auto first = makeActivity<ScriptedActivity>(&client, route::Capabilities);
    auto second = makeActivity<ScriptedActivity>(&client, route::Capabilities);
    QVERIFY(open(client, gateway, first));
    client.addActivity(second);
    gateway.write(keepAliveBytes(1, route::Capabilities));
    QTRY_COMPARE(first->seen(), QStringList { "KeepAlive 1" });

    client.removeActivity(first);
    gateway.write(keepAliveBytes(2, route::Capabilities));
    QTRY_COMPARE(second->seen(), QStringList { "KeepAlive 2" });
    QCOMPARE(first->seen(), QStringList { "KeepAlive 1" });
}

// The gateway's reader checks framing and CRC, so each of the three messages must arrive whole and
// valid, including a block of maximum payload.
void TestTCPClient::sentMessagesAreWholeWithTheirCrc()
{
    ScriptedGateway gateway;
    TCPClient client;
    QVERIFY(open(client, gateway));
    auto block = QSharedPointer<msg::Data>::create(msg::Data::Block::Firmware);
    const QByteArray payload(msg::Data::MaxPayload, 'f');
    QVERIFY(block->setPayload(payload.constData(), int(payload.size())));
    client.send(outgoing(cmd::FirmwareBegin));
    client.send(block);
    client.sendRestart();
    QCOMPARE(gateway.read(3), (QStringList { "Command 2222", "Data 16 1416", "Command 2225" }));
}

void TestTCPClient::messageFromHandleGoesBehindQueued()
{
    ScriptedGateway gateway;
    TCPClient client;
    auto activity = makeActivity<ScriptedActivity>(&client, route::System);
    Gate inHandle;
    Gate queued;
    ScriptedActivity *handler = activity.data();
    // Runs on the connection thread inside dispatch. It waits until the test has queued two
    // commands, then sends its own, which must leave after them.
    handler->onHandle = [&] {
        inHandle.open();
        queued.wait();
        handler->request(0xBBBB);
    };
    QVERIFY(open(client, gateway, activity));

    gateway.write(keepAliveBytes(1));
    QVERIFY(inHandle.wait());
    // The connection thread is inside dispatch now; these are queued before the handler sends.
    client.send(outgoing(0xAAA1));
    client.send(outgoing(0xAAA2));
    queued.open();
    QCOMPARE(gateway.read(3), (QStringList { "Command aaa1", "Command aaa2", "Command bbbb" }));
}

// The test thread holds the activity's lock while dispatch on the connection thread blocks in
// handle waiting for it. A request sent from the test thread in that state must still go out, or
// the two threads deadlock.
void TestTCPClient::sendFromGuiWhileDispatchWaitsForActivity()
{
    ScriptedGateway gateway;
    TCPClient client;
    auto activity = makeActivity<ScriptedActivity>(&client, route::System);
    Gate dispatching;
    activity->onAccepts = [&] { dispatching.open(); };
    QVERIFY(open(client, gateway, activity));

    {
        // A request operation holds its activity's lock while it sends; meanwhile the
        // connection thread dispatches a reply to the same activity and waits for that lock.
        std::lock_guard lock(activity->guard());
        gateway.write(keepAliveBytes(1));
        // The gate opens in accepts, which runs before handle tries to take the lock.
        QVERIFY(dispatching.wait());
        activity->request(cmd::GetSystemStats);
    }
    QTRY_COMPARE(activity->seen(), QStringList { "KeepAlive 1" });
    QCOMPARE(gateway.read(1), QStringList { "Command 1115" });
}

// 300 replies arrive while 300 requests go out, and both directions must deliver every message.
void TestTCPClient::requestsWhileRepliesStream()
{
    constexpr int count = 300;
    ScriptedGateway gateway;
    TCPClient client;
    auto activity = makeActivity<ScriptedActivity>(&client, route::System);
    QVERIFY(open(client, gateway, activity));

    QByteArray replies;
    for (int i = 0; i < count; ++i)
        replies += keepAliveBytes(quint32(i));
    gateway.write(replies);
    for (int i = 0; i < count; ++i)
        activity->request(cmd::GetSystemStats);
    QCOMPARE(gateway.read(count).size(), count);
    QTRY_COMPARE(activity->seen().size(), count);
}

void TestTCPClient::peerCloseGivesLostThenDisconnected()
{
    ScriptedGateway gateway;
    TCPClient client;
    Recorder recorder(client);
    auto activity = makeActivity<ScriptedActivity>(&client, route::System);
    QVERIFY(open(client, gateway, activity));
    gateway.close();
    // A close by the peer gives "lost" before "disconnected".
    QTRY_COMPARE(recorder.events, (QStringList { "connected", "lost", "disconnected" }));
    QVERIFY(!client.isConnected());
    QVERIFY(client.wait(10000));

    // The registered activities went with the connection.
    ScriptedGateway next;
    // After reconnecting, a System keep-alive finds no activity, so the registrations did not
    // outlive the connection.
    QVERIFY(open(client, next));
    next.write(keepAliveBytes(9));
    QTRY_VERIFY(recorder.debug.contains(QStringLiteral("No activity")));
    QVERIFY(activity->seen().isEmpty());
}

void TestTCPClient::addActivityOnStoppedClient()
{
    TCPClient client;
    auto activity = makeActivity<ScriptedActivity>(&client, route::System);
    // The QPointer turns null once the activity is destroyed, which shows the stopped client kept
    // no reference to it.
    QPointer<ScriptedActivity> watch(activity.data());
    client.addActivity(activity);
    activity.reset();
    // Nobody else holds it, so it goes at the next event loop pass.
    QTRY_VERIFY(!watch);
}

void TestTCPClient::stopSendsWhatIsQueued()
{
    ScriptedGateway gateway;
    TCPClient client;
    Recorder recorder(client);
    QVERIFY(open(client, gateway));
    client.send(outgoing(cmd::ApplyConfig));
    client.sendRestart();
    // stop sends what is queued before closing. There is no "lost" event, and the queue is left
    // empty.
    client.stop();
    QVERIFY(!client.isConnected());
    QCOMPARE(gateway.read(2), (QStringList { "Command 2226", "Command 2225" }));
    QVERIFY(gateway.closedByPeer());
    QTRY_COMPARE(recorder.events, (QStringList { "connected", "disconnected" }));
    QVERIFY(client.takeQueued().isEmpty());
}

// Stopping an idle client emits nothing, and the queued message stays for takeQueued.
void TestTCPClient::stopWhenIdleDoesNothing()
{
    TCPClient client;
    Recorder recorder(client);
    client.send(outgoing(cmd::Restart));
    client.stop();
    QCoreApplication::processEvents();
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(client.takeQueued().size(), 1);
}

void TestTCPClient::stopEndsWithoutReset()
{
    // A gateway that answers the last request only after the program has stopped: a
    // program that closed at once would get the answer on a closed socket and reset the
    // link, and a small TCP stack drops what it has not processed on a reset. The answer
    // is read instead, and the gateway sees a plain end of stream.
    const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // getsockname reads and updates this length.
    socklen_t length = sizeof address;
    // The zeroed port lets the kernel choose one, which getsockname then reads back.
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 1) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);

    Gate stopped;
    QString received;
    int state = -1;
    // Reads until end of stream (recv returns 0) or an error, and only then sends an
    // acknowledgement.
    std::thread gateway([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0)
            return;
        char bytes[4096];
        qsizetype total = 0;
        ssize_t n = 0;
        while ((n = ::recv(peer, bytes, sizeof bytes, 0)) > 0)
            total += n;
        received = n == 0 ? QStringLiteral("%1 bytes, then the end").arg(total) : QStringLiteral("an error");
        const QByteArray answer = commandBytes(route::System, cmd::Acknowledge, { cmd::ApplyConfig });
        ::send(peer, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
        // Waits until stop has returned before reading the socket's TCP state.
        stopped.wait();
        tcp_info info {};
        socklen_t size = sizeof info;
        if (::getsockopt(peer, IPPROTO_TCP, TCP_INFO, &info, &size) == 0)
            state = info.tcpi_state;
        ::close(peer);
    });

    TCPClient client;
    Recorder recorder(client);
    // sin6_port is in network byte order.
    QVERIFY(client.connectToDevice(loopback(ntohs(address.sin6_port)), QStringLiteral("::1")));
    QVERIFY(QTest::qWaitFor([&] { return client.isConnected(); }, 10000));
    client.send(outgoing(cmd::ApplyConfig));
    client.stop();
    stopped.open();
    gateway.join();
    ::close(listener);
    // Exactly one command's bytes arrived, followed by a plain end of stream.
    QCOMPARE(received, QStringLiteral("%1 bytes, then the end").arg(msg::Command::Length));
    // Closed by the program after it read everything: our side waits for our own close.
    QCOMPARE(state, int(TCP_CLOSE_WAIT));
    QTRY_COMPARE(recorder.events, (QStringList { "connected", "disconnected" }));
}

void TestTCPClient::connectFailureReason()
{
    TCPClient client;
    Recorder recorder(client);
    // Nobody listens on port 1 of ::1.
    QVERIFY(client.connectToDevice(loopback(1), QStringLiteral("::1")));
    QTRY_COMPARE(recorder.events, QStringList { "failed: Could not connect to device." });
    // failureReason carries the socket's error text, separate from the message in the signal.
    QCOMPARE(client.failureReason(), QStringLiteral("Connection refused"));
}

// Destroying a connected client still sends the queued restart and then closes the socket.
void TestTCPClient::destructorEndsTheConnection()
{
    ScriptedGateway gateway;
    auto client = std::make_unique<TCPClient>();
    QVERIFY(open(*client, gateway));
    client->send(outgoing(cmd::Restart));
    client.reset();
    QCOMPARE(gateway.read(1), QStringList { "Command 2225" });
    QVERIFY(gateway.closedByPeer());
}

// No GUI, but QTRY and queued signals need the QCoreApplication event loop.
QTEST_GUILESS_MAIN(TestTCPClient)
#include "tst_tcpclient.moc"
