#include "link/tcpclient.h"

#include "app/trace.h"
#include "link/commandcodes.h"
#include "link/iactivity.h"
#include "link/ipv6address.h"
#include "link/msg_command.h"

#include <QDeadlineTimer>
#include <QNetworkInterface>

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vx {

namespace {

constexpr int WaitSliceMs = 10;
// Refused headers read in one pass at most, so that a peer sending garbage cannot keep
// the loop from seeing stop().
constexpr int MaxHeadersPerPass = 100;
// Bounds how long stop() spends closing: sending what is queued, then reading what the
// gateway still sends until it closes its side.
constexpr int CloseLimitMs = 1000;
// A gateway that sends nothing for this long after our side closed counts as done.
constexpr int QuietMs = 250;

// An IPv6 address of this host to connect from: one on the device's interface
// when it is known, of the same scope as the device's address if there is one,
// else the first non-loopback IPv6 address of the host.
QHostAddress chooseLocalAddress(const DeviceEndpoint &device)
{
    if (device.address.isLoopback())
        return QHostAddress::LocalHostIPv6;
    QNetworkInterface interface;
    if (device.interfaceIndex > 0)
        interface = QNetworkInterface::interfaceFromIndex(device.interfaceIndex);
    else if (!device.interfaceName.isEmpty())
        interface = QNetworkInterface::interfaceFromName(device.interfaceName);
    QList<QHostAddress> onInterface;
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
        if (isIPv6(entry.ip()) && !entry.ip().isLoopback())
            onInterface << entry.ip();
    }
    for (const QHostAddress &address : onInterface) {
        if (address.isLinkLocal() == device.address.isLinkLocal())
            return address;
    }
    if (!onInterface.isEmpty())
        return onInterface.first();
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (isIPv6(address) && !address.isLoopback())
            return address;
    }
    return QHostAddress();
}

} // namespace

TCPClient::TCPClient(QObject *parent)
    : QThread(parent)
    , m_wakeUp(net::createWakeUp())
{
    m_receiveBuffer.fill(char(0xFF));
}

TCPClient::~TCPClient()
{
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    wait();
    resetState();
    net::closeWakeUp(m_wakeUp);
}

bool TCPClient::connectToDevice(const DeviceEndpoint &device, const QString &localAddress)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return false;
    }
    // A connection that ended on its own may still be leaving run(); it never blocks.
    wait();
    // What was queued after the last connection ended (an owner ending its activities on
    // disconnected()) belongs to no connection and must not reach the next device.
    const qsizetype stale = takeQueued().size();
    if (stale > 0)
        traceLog(1, "vx::TCPClient::connectToDevice: %d stale messages dropped", int(stale));
    {
        std::lock_guard lock(m_mutex);
        m_device = device;
        m_localAddress = localAddress;
        m_failureReason.clear();
        m_running = true;
        ++m_session;
    }
    start(QThread::InheritPriority);
    return true;
}

void TCPClient::stop()
{
    Q_ASSERT(QThread::currentThread() != this);
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || !m_connected)
            return;
        m_running = false;
    }
    wait();
    resetState();
}

QString TCPClient::failureReason() const
{
    std::lock_guard lock(m_mutex);
    return m_failureReason;
}

void TCPClient::setFailureReason(const QString &reason)
{
    std::lock_guard lock(m_mutex);
    m_failureReason = reason;
}

bool TCPClient::isConnected() const
{
    return m_running && m_connected;
}

DeviceEndpoint TCPClient::device() const
{
    std::lock_guard lock(m_mutex);
    return m_device;
}

void TCPClient::addActivity(const QSharedPointer<IActivity> &activity)
{
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return;
    activity->bindSession(m_session);
    m_activities.append(activity);
}

void TCPClient::removeActivity(QObject *activity)
{
    QSharedPointer<IActivity> removed;
    std::lock_guard lock(m_mutex);
    for (qsizetype i = 0; i < m_activities.size(); ++i) {
        if (static_cast<QObject *>(m_activities.at(i).data()) == activity) {
            removed = m_activities.takeAt(i);
            break;
        }
    }
}

void TCPClient::removeActivity(const QSharedPointer<IActivity> &activity)
{
    removeActivity(static_cast<QObject *>(activity.data()));
}

void TCPClient::send(const NetworkMessagePtr &message)
{
    if (!message)
        return;
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.append(message);
    }
    if (QThread::currentThread() != this)
        net::signalWakeUp(m_wakeUp);
}

void TCPClient::send(const NetworkMessagePtr &message, quint64 session)
{
    if (session != m_session) {
        traceLog(1, "vx::TCPClient::send: message of an ended connection dropped");
        return;
    }
    send(message);
}

void TCPClient::sendRestart()
{
    auto restart = QSharedPointer<msg::Command>::create();
    restart->setCode(cmd::Restart);
    restart->setRoutingId(route::System);
    send(restart);
}

QList<NetworkMessagePtr> TCPClient::takeQueued()
{
    std::lock_guard lock(m_queueMutex);
    return std::exchange(m_queue, {});
}

void TCPClient::run()
{
    qsizetype activities;
    {
        std::lock_guard lock(m_mutex);
        activities = m_activities.size();
    }
    traceLog(1, QStringLiteral("vx::TCPClient::run -> activities %1").arg(activities));

    QString error;
    if (!openConnection(&error)) {
        net::closeSocket(m_socket);
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        emit connectionFailed(error);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_connected = true;
    }
    emit connected();

    m_lost = false;
    while (m_running && !m_lost) {
        const net::Wait wait = net::waitReadable(m_socket, m_wakeUp, WaitSliceMs);
        if (wait == net::Wait::Failed) {
            connectionBroken();
            break;
        }
        if (wait == net::Wait::Ready)
            readFromDevice();
        if (!m_lost && (m_sending || takeNextMessage()))
            writeToDevice();
    }
    if (!m_lost) {
        const QDeadlineTimer deadline(CloseLimitMs);
        flushQueue(deadline);
        closeSending(deadline);
    }

    traceLog(1, "vx::TCPClient::run: exiting");
    net::closeSocket(m_socket);
    {
        std::lock_guard lock(m_mutex);
        m_connected = false;
        m_running = false;
    }
    resetState();
    emit disconnected();
}

bool TCPClient::openConnection(QString *error)
{
    DeviceEndpoint device;
    QString localText;
    {
        std::lock_guard lock(m_mutex);
        device = m_device;
        localText = m_localAddress;
    }

    m_socket = net::createSocket(SOCK_STREAM);
    if (m_socket == net::InvalidSocket) {
        *error = QStringLiteral("Could not setup socket.");
        return false;
    }

    QHostAddress local;
    if (!localText.isEmpty()) {
        if (!local.setAddress(localText) || !isIPv6(local)) {
            *error = QStringLiteral("Not an IPv6 interface address.");
            return false;
        }
    } else {
        local = chooseLocalAddress(device);
        if (local.isNull()) {
            *error = QStringLiteral("No IPv6 host address.");
            return false;
        }
    }

    // Linux needs the interface of a link-local address for bind and connect alike.
    const quint32 deviceScope = net::scopeIdFor(device.address, device.interfaceName, device.interfaceIndex);
    quint32 localScope = net::scopeIdFor(local, device.interfaceName, device.interfaceIndex);
    if (local.isLinkLocal() && localScope == 0)
        localScope = deviceScope;
    if (!net::bindTo(m_socket, local, 0, localScope)) {
        setFailureReason(net::errorText(net::lastError()));
        traceLog(
            1, QStringLiteral("vx::TCPClient::run: bind to %1: %2").arg(local.toString(), failureReason()));
        *error = QStringLiteral("Could not bind to interface.");
        return false;
    }

    // Non-blocking from the start, so that the connect can be given up.
    if (!net::setNonBlocking(m_socket)) {
        *error = QStringLiteral("Could not setup socket.");
        return false;
    }
    const quint32 connectScope = device.address.isLinkLocal() && deviceScope == 0 ? localScope : deviceScope;
    const net::Connect started = net::connectTo(m_socket, device.address, device.port, connectScope);
    if (started == net::Connect::Failed)
        setFailureReason(net::errorText(net::lastError()));
    if (started == net::Connect::Failed || (started == net::Connect::InProgress && !waitForConnect())) {
        traceLog(1,
            QStringLiteral("vx::TCPClient::run: connect to [%1]:%2 failed")
                .arg(device.address.toString())
                .arg(device.port));
        *error = QStringLiteral("Could not connect to device.");
        return false;
    }

    // Linux has no SO_DONTLINGER; its default is already the graceful close we want.
    if (!net::setOption(m_socket, IPPROTO_TCP, TCP_NODELAY, 1)) {
        *error = QStringLiteral("Could not set NODELAY.");
        return false;
    }
    return true;
}

bool TCPClient::waitForConnect()
{
    while (m_running) {
        const net::Wait wait = net::waitWritable(m_socket, WaitSliceMs);
        if (wait == net::Wait::Failed)
            return false;
        if (wait == net::Wait::Ready) {
            const int result = net::connectResult(m_socket);
            if (result != 0) {
                setFailureReason(net::errorText(result));
                traceLog(1, QStringLiteral("vx::TCPClient::run: %1").arg(failureReason()));
            }
            return result == 0;
        }
    }
    return false;
}

void TCPClient::readFromDevice()
{
    int count = 0;
    // Reads what the reader wants next; false when this pass ends (nothing to read, or the
    // link closed, which is reported).
    auto receive = [&] {
        const net::Io io = net::receive(m_socket, m_receiveBuffer.data(), m_reader.wanted(), &count);
        if (io == net::Io::Closed)
            connectionBroken();
        return io == net::Io::Done;
    };
    for (int headers = 0; m_reader.readingHeader(); ++headers) {
        if (headers == MaxHeadersPerPass || !receive())
            return;
        m_reader.consume(m_receiveBuffer.data(), count);
        // A header still short of bytes waits for the next pass; a refused one is
        // followed by the next header at once.
        if (m_reader.readingHeader() && !m_reader.atHeaderStart())
            return;
    }

    // One payload step per readable event; a long payload arrives over later passes.
    if (!receive())
        return;
    if (auto message = m_reader.consume(m_receiveBuffer.data(), count))
        received(std::move(message));
}

void TCPClient::received(std::unique_ptr<INetworkMessage> message)
{
    if (!message->isValid()) {
        traceLog(1,
            QStringLiteral("vx::TCPClient::readFromDevice -> ") + message->typeName()
                + QStringLiteral(" is invalid."));
        return;
    }
    dispatch(*message);
}

void TCPClient::dispatch(INetworkMessage &message)
{
    std::lock_guard lock(m_mutex);
    IActivity *target = nullptr;
    for (const QSharedPointer<IActivity> &activity : std::as_const(m_activities)) {
        if (activity->accepts(message)) {
            target = activity.data();
            break;
        }
    }
    if (!target) {
        traceLog(1, "No activity");
        return;
    }
    const auto *command = qobject_cast<const msg::Command *>(&message);
    if (command && command->code() == cmd::Acknowledge)
        target->ack(*command);
    else if (command && command->code() == cmd::Reject)
        target->rejected(*command);
    else
        target->handle(message);
}

void TCPClient::writeToDevice()
{
    while (m_sending) {
        if (m_bytesToSend == 0) {
            m_bytesToSend = m_sending->length();
            m_bytesSent = 0;
        }
        while (m_bytesToSend > 0) {
            int count = 0;
            const net::Io io = net::send(m_socket, m_sending->data() + m_bytesSent, m_bytesToSend, &count);
            if (io == net::Io::WouldBlock)
                return;
            if (io == net::Io::Closed) {
                connectionBroken();
                return;
            }
            m_bytesSent += count;
            m_bytesToSend -= count;
        }
        if (m_sending->awaitsReply()) {
            std::lock_guard lock(m_mutex);
            m_sending->onSent();
            m_sentList.append(m_sending);
        }
        m_sending.reset();
        takeNextMessage();
    }
}

bool TCPClient::takeNextMessage()
{
    {
        std::lock_guard lock(m_queueMutex);
        if (m_queue.isEmpty())
            return false;
        m_sending = m_queue.takeFirst();
    }
    m_sending->finalize();
    m_bytesSent = 0;
    m_bytesToSend = m_sending->length();
    return true;
}

void TCPClient::flushQueue(const QDeadlineTimer &deadline)
{
    while (!m_lost && (m_sending || takeNextMessage()) && !deadline.hasExpired()) {
        if (net::waitWritable(m_socket, WaitSliceMs) == net::Wait::Failed)
            return;
        writeToDevice();
    }
}

void TCPClient::closeSending(const QDeadlineTimer &deadline)
{
    // Closing a socket that still holds unread bytes makes the kernel reset the link, and
    // a gateway with a small TCP stack then throws away what it has not processed yet
    // (the reset request just sent). So only our sending side closes here, and whatever
    // the gateway still sends is read and dropped until it closes its side too or goes
    // quiet; the close that follows is then a graceful one.
    if (m_lost || !net::shutdownSend(m_socket))
        return;
    QDeadlineTimer quiet(QuietMs);
    qint64 dropped = 0;
    while (!deadline.hasExpired() && !quiet.hasExpired()) {
        const qint64 slice = std::min(deadline.remainingTime(), quiet.remainingTime());
        const net::Wait wait = net::waitReadable(m_socket, int(std::max<qint64>(slice, 1)));
        if (wait == net::Wait::Failed)
            break;
        if (wait == net::Wait::TimedOut)
            continue;
        int count = 0;
        const net::Io io
            = net::receive(m_socket, m_receiveBuffer.data(), int(m_receiveBuffer.size()), &count);
        if (io == net::Io::Closed)
            break;
        dropped += count;
        quiet = QDeadlineTimer(QuietMs);
    }
    if (dropped > 0)
        traceLog(1, QStringLiteral("vx::TCPClient::run: %1 bytes after the close dropped").arg(dropped));
}

void TCPClient::connectionBroken()
{
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    m_lost = true;
    emit connectionLost();
}

void TCPClient::resetState()
{
    // Taken out under the locks and released after them: an activity's last
    // reference may go here.
    QList<QSharedPointer<IActivity>> activities;
    QList<NetworkMessagePtr> messages;
    QList<NetworkMessagePtr> sent;
    {
        std::lock_guard lock(m_mutex);
        activities = std::exchange(m_activities, {});
        sent = std::exchange(m_sentList, {});
        m_sending.reset();
        m_bytesToSend = 0;
        m_bytesSent = 0;
        m_reader.reset();
        m_receiveBuffer.fill(char(0xFF));
    }
    std::lock_guard lock(m_queueMutex);
    messages = std::exchange(m_queue, {});
}

} // namespace vx
